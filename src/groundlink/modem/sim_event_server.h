#pragma once
/// The meeting point of the ground-link data. A part that receives a record from the ground stores it here and then
/// raises an event, an integer code that the server hands to every registered listener in the raiser's thread,
/// before the raising call returns; parts that change what the ground data depend on raise events without a record.
/// The listeners take what they need from the store with its getters.
///
/// Threads: any. `_lock` ("SimEventServer::mxSynchro") guards the store and is held only while a value is copied,
/// never while listeners run. The listener list keeps the order of registration, holds no lock while a listener runs
/// (so a listener may read the store, raise events and register listeners from inside its call), and `removeListener`
/// returns only once no notification is inside the removed listener.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "facades/groundlink.h"
#include "groundlink/modem/sched_records.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/util/listener_list.h"

namespace groundlink {

/// The event codes of the server.
enum SimEvent : int {
    evSchedArrivalFrame = 1,
    evSchedDepartureFrame = 2,
    evScheduleReceived = kScheduleReceived,
    evScheduleRejected = 6,
    evScheduleRouteMismatch = 7,
    evScheduleOppositeDir = 8,
    evAsoupDriver = 10,
    evAsoupTrainCoach = 12,
    evLimits = 13,
    evAsoupTrainInfo1 = 15,
    evAsoupTrainInfo2 = 16,
    evSvltrLoc = 18,
    evTrainCoachesChange = 20,
    evSchedCommStates = 21,
    evScheduleAutoUpdate = 22,
    evAutoLoadTrainEnable = 23,
    evLoadSimCoaches = 24,
    evCheckRestoreTrainSim = 25,
    evEnterMenuConfirmParamTrain = 26,
    evExitMenuConfirmParamTrain = 27,
    evCheckNewParamTrainAndTrainSim = 28,
    evStTimeChange = 30,
    evChangeRoute = 31,
    evTraveledSt = 32,
    evChangePerfSch = 33,
    evStationChange = 34,
    evkmpkChange = 35,
};

using Payload = std::array<std::uint8_t, 8>;

/// One message of a list kind ("ASOUP_DRIVER", "ASOUP_TRAIN_COACHES", "LIMITS"): its position in the list, from 0,
/// and the 7-byte record.
struct SimListRecord {
    std::uint8_t number = 0;
    std::array<std::uint8_t, 7> data{};

    static SimListRecord fromPayload(const Payload& bytes);
    Payload toPayload() const;
    friend bool operator==(const SimListRecord&, const SimListRecord&) = default;
};

/// The data states of a "DISP_SCHED_COMM_STATES_A" message.
struct SimDataStates {
    std::int32_t scheduleState = 0;  ///< byte 1
    std::int32_t driverState = 0;    ///< byte 2
    std::int32_t trainState = 0;     ///< byte 5
    std::int32_t limitsState = 0;    ///< byte 3
    friend bool operator==(const SimDataStates&, const SimDataStates&) = default;
};

class CSimEventServer {
public:
    using SvltrLoc = std::array<std::uint8_t, 5>;

    /// The one server; never null.
    static CSimEventServer* instance();

    /// Registers a listener once; a second registration of the same one changes nothing.
    void addListener(ISimEventListener* listener);
    /// Unregisters a listener; one that is not registered changes nothing.
    void removeListener(ISimEventListener* listener);
    /// Hands the event to every listener in registration order, in this thread. A listener that throws ends this
    /// event's delivery (logged to "sim"); the exception does not reach the raiser.
    void _informListeners(int event);

    void setSchedule(std::vector<SchedStation> schedule) { _put(_lastSchedule, std::move(schedule)); }
    std::vector<SchedStation> getSchedule() const { return _get(_lastSchedule); }
    void setModemVersion(std::string version) { _put(_modemVersion, std::move(version)); }
    std::string getModemVersion() const { return _get(_modemVersion); }
    void setArrivalFrame(const SchedFrame& frame) { _put(_lastArrivalFrame, frame); }
    SchedFrame getArrivalFrame() const { return _get(_lastArrivalFrame); }
    void setDepartureFrame(const SchedFrame& frame) { _put(_lastDepartureFrame, frame); }
    SchedFrame getDepartureFrame() const { return _get(_lastDepartureFrame); }
    void setDriverRecord(const SimListRecord& record) { _put(_lastDriverRecord, record); }
    SimListRecord getDriverRecord() const { return _get(_lastDriverRecord); }
    void setCoachRecord(const SimListRecord& record) { _put(_lastCoachRecord, record); }
    SimListRecord getCoachRecord() const { return _get(_lastCoachRecord); }
    void setLimitsRecord(const SimListRecord& record) { _put(_lastLimitsRecord, record); }
    SimListRecord getLimitsRecord() const { return _get(_lastLimitsRecord); }
    void setTrainInfo1(const Payload& message) { _put(_lastTrainInfo1, message); }
    Payload getTrainInfo1() const { return _get(_lastTrainInfo1); }
    void setTrainInfo2(const Payload& message) { _put(_lastTrainInfo2, message); }
    Payload getTrainInfo2() const { return _get(_lastTrainInfo2); }
    /// Keeps bytes 0 to 4 of the message.
    void setSvltrLoc(const Payload& message) {
        _put(_lastSvltrLoc, {message[0], message[1], message[2], message[3], message[4]});
    }
    SvltrLoc getSvltrLoc() const { return _get(_lastSvltrLoc); }
    /// Takes bytes 1, 2, 5 and 3 of the message.
    void setDataStates(const Payload& message) { _put(_dataStates, {message[1], message[2], message[5], message[3]}); }
    SimDataStates getDataStates() const { return _get(_dataStates); }

private:
    CSimEventServer() = default;
    // Each store operation holds the lock only while it copies.
    template <class T>
    T _get(const T& item) const {
        os::Lock guard(_lock);
        return item;
    }
    template <class T>
    void _put(T& item, T value) {
        os::Lock guard(_lock);
        item = std::move(value);
    }

    util::ListenerList<ISimEventListener> _listeners;
    mutable os::CMutex _lock{"SimEventServer::mxSynchro"};
    std::vector<SchedStation> _lastSchedule;
    std::string _modemVersion;
    SchedFrame _lastArrivalFrame;
    SchedFrame _lastDepartureFrame;
    SimListRecord _lastDriverRecord;
    SimListRecord _lastCoachRecord;
    SimListRecord _lastLimitsRecord;
    Payload _lastTrainInfo1{};
    Payload _lastTrainInfo2{};
    SvltrLoc _lastSvltrLoc{};
    SimDataStates _dataStates;
};

}  // namespace groundlink
