#pragma once
/// The registrator records the train's run: six steps a second it chooses a record kind, builds the 32-byte trip
/// record, frames it and hands it to the registration log and to the cartridge unit. The controller, the ground link,
/// the tail unit and distributed traction ask for event records; the speed sensor, the trains and the connection
/// between locomotives tell it of changes.
///
/// Its own thread runs the chooser, the builders and the framing, and alone uses the record buffer. The requests
/// come in their callers' threads: the request events are kernel events; "RM::mxSynchro" guards the tail unit's
/// request, the four series and the received lists they carry; "RM:RTCmds" guards the logs of distributed-traction
/// commands. The coordinate-set and coupling request flags are atomic.
///
/// A step's exception is logged and drops only that step's record. Switched off, the step waits for the "on" event;
/// a stop request ends that wait.
#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "facades/drivers.h"
#include "facades/integrator.h"
#include "facades/recorder.h"
#include "facades/sensors.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "recorder/trip_records/coupling_records.h"
#include "recorder/trip_records/kind_chooser.h"
#include "recorder/trip_records/registration_log.h"
#include "recorder/trip_records/series_records.h"
#include "rt/connection/sync_object.h"

namespace recorder {

class RM final : public DiscrProcess,
                 private ChooserInputs,
                 private sensors::ISensorListener,
                 private integrator::ITrainListener,
                 private driver::IDriverListener,
                 private rt::CRTSyncObject {
public:
    static constexpr double kPeriod = 1.0 / 6;  ///< s
    static constexpr std::size_t kRtCommandLog = 20;
    static constexpr double kStopSlice = 0.5;  ///< s, the longest wait before the stop request is looked at

    static RM& instance();
    RM();
    ~RM() override;

    void subscribeDriverMessages();
    void subscribeTrainChanges();
    /// Starts the registrator's thread, then the log's.
    void startAll();
    void setActive(bool on);
    bool isActive();
    /// Stops the registrator, then the log, which writes what it holds; removes the listeners.
    void stopAll();

    /// Back to the first record of the coach and dynamic-limit series, their sizes kept.
    void resetCounters();
    void requestScheduleRecord() { _scheduleRequest.set(); }
    void requestControllerRecord() { _stationRequest.set(); }
    void requestGroundDataRecord() { _driverRequest.set(); }
    void requestGroundCoachesRecord() { _groundCoachesRequest.set(); }
    void requestTailUnitRecord();
    void onRtCommandSent(const RtCommandId& id);
    void onRtCommandReceived(const RtCommandId& id, bool channel2);

    /// A command of code 0x00, 0x90-0x93, 0xD4-0xD9 or 0xE1-0xE3 is not logged.
    static bool isRecordedRtCommand(const RtCommandId& id);
    /// The logs of sent and received commands, oldest first, and the counts since construction.
    std::vector<RtCmdEntry> sentRtCommands();
    std::vector<RtCmdEntry> receivedRtCommands();
    std::int32_t sentRtCount();
    std::int32_t receivedRtCount();

    /// Makes one step's record into `record`. @return false when the step makes none
    bool registrateOnce(RegRecord& record);
    /// Builds the payload of a record of the kind into a zeroed record, as the step does once it has chosen it.
    /// @return false for a number without a kind
    bool build(RegState kind, RegRecord& record);
    RegistrationLog& log() { return _log; }

protected:
    void code() override;

private:
    // ChooserInputs
    bool precondition() override;
    bool isRtOff() override;
    bool isVirtualCoupling() override;
    bool takeTailUnitRequest() override;
    bool isCouplingRequested() override { return _couplingRequest.load(); }
    void clearCouplingRequest() override { _couplingRequest.store(false); }
    void restartCoachSeries() override;
    void restartLimitSeries() override;
    bool hasRecordsLeft(RegState series) override;
    bool isRequested(RegState kind) override;
    void clearRequest(RegState kind) override;
    bool hasUnrecordedObjects() override;
    // The listeners.
    void onSensorEvent(int code) override;
    void onTrainChanged(double mass) override;
    void evDriverCriticalError(int, std::string) override {}
    void reset(const rt::SRTPartner& partner) override;

    void _buildSchedule(RegRecord& record);
    void _buildGroundCoaches(RegRecord& record);
    void _buildDistributedTraction(RegRecord& record);
    void _buildCouplingState(RegRecord& record);
    /// Takes the oldest entry of a command log; the empty identifier when it has none. Under `_rtLock`.
    static RtCmdEntry _take(std::deque<RtCmdEntry>& log);
    os::CEvent* _requestEvent(RegState kind);
    void _logRtCommand(std::deque<RtCmdEntry>& log, std::int32_t& count, const RtCmdEntry& entry);

    os::CEvent _on{false, "RM::on"};
    os::CEvent _scheduleRequest{false, "RM::schedule"};
    os::CEvent _stationRequest{false, "RM::station"};
    os::CEvent _driverRequest{false, "RM::groundData"};
    os::CEvent _groundCoachesRequest{false, "RM::groundCoaches"};
    std::atomic<bool> _couplingRequest{false};
    std::atomic<bool> _coordinateSet{true};

    os::CMutex _synchro{"RM::mxSynchro"};
    bool _tailUnitRequest = false;  ///< guarded by _synchro
    Series _coaches = coachSeries();
    Series _limits = limitSeries();
    Series _schedule = scheduleSeries();
    Series _groundCoaches = groundCoachSeries();
    std::vector<ScheduleStation> _scheduleList;  ///< guarded by _synchro, the copy of the series
    std::vector<GroundCoach> _groundCoachList;   ///< guarded by _synchro

    os::CMutex _rtLock{"RM:RTCmds"};
    std::deque<RtCmdEntry> _sent, _received;  ///< guarded by _rtLock
    std::int32_t _sentCount = 0, _receivedCount = 0;

    KindChooser _chooser;  ///< the registrator's thread
    RegRecord _record{};   ///< the registrator's thread
    RegistrationLog _log;
};

}  // namespace recorder
