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

    void setSchedule(std::vector<SchedStation> schedule);
    std::vector<SchedStation> getSchedule() const;
    void setModemVersion(std::string version);
    std::string getModemVersion() const;
    void setArrivalFrame(const SchedFrame& frame);
    SchedFrame getArrivalFrame() const;
    void setDepartureFrame(const SchedFrame& frame);
    SchedFrame getDepartureFrame() const;
    void setDriverRecord(const SimListRecord& record);
    SimListRecord getDriverRecord() const;
    void setCoachRecord(const SimListRecord& record);
    SimListRecord getCoachRecord() const;
    void setLimitsRecord(const SimListRecord& record);
    SimListRecord getLimitsRecord() const;
    void setTrainInfo1(const Payload& message);
    Payload getTrainInfo1() const;
    void setTrainInfo2(const Payload& message);
    Payload getTrainInfo2() const;
    /// Keeps bytes 0 to 4 of the message.
    void setSvltrLoc(const Payload& message);
    SvltrLoc getSvltrLoc() const;
    /// Takes bytes 1, 2, 5 and 3 of the message.
    void setDataStates(const Payload& message);
    SimDataStates getDataStates() const;

private:
    CSimEventServer() = default;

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
