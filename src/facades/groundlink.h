#pragma once
/// What the route database, the train model and the sensors ask of the ground link: the state that the outgoing modem
/// messages report about the timetable, the schedule issue and the GPS speed of the modem's input, and the events of
/// the train-data event server. Each takes the modem's or the server's own lock; any thread may call. Without a modem
/// the setters do nothing and the readers answer as a modem that has received nothing.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/time/calendar.h"

namespace groundlink {

/// The first word of the radio timetable file "SchedEos.dat" that the ground link writes.
constexpr std::string_view kSchedEosVersion = "ver3.0";

/// The ground-link modem device exists (one was configured).
bool hasModem();

/// Takes the date and time that a safety device reports into the equipment clock and the program's time of day.
/// One per reporting unit; called on that unit's receive thread.
class IDeviceTimeSync {
public:
    virtual ~IDeviceTimeSync() = default;
    virtual void update(const datetime::CSDateTime& value) = 0;
};
/// Null while the ground link is not part of the system.
std::unique_ptr<IDeviceTimeSync> makeDeviceTimeSync();

/// Kinds of data whose load state the outgoing messages report.
enum class DataKind : int {
    Schedule = 1,   ///< "ID_SCHEDULE"
    Driver = 2,     ///< "ID_DRIVER"
    TrainInfo = 3,  ///< "ID_TRAIN_INFO"
    Train = 4,      ///< "ID_TRAIN"
    Limits = 5,     ///< "ID_LIMITS"
};

// The modem's outgoing side.
void setScheduleState(std::uint8_t state);
void setLastReceivedSchedule(std::uint8_t number);
void setLoadDataFlag(DataKind kind, std::uint8_t flag);
void setScheduleInfo(std::uint8_t source, std::uint8_t scheduleId, std::uint8_t routeId);
/// @param state  receives the schedule state  @return the number of the last received schedule
std::uint8_t getScheduleState(std::uint8_t& state);
/// The number of the timetable last received correctly ("ID_SCHEDULE"); 0 none.
std::uint8_t getScheduleLoadFlag();

// The modem's incoming side.
std::uint8_t getScheduleIssueCode();
/// The GPS speed that the modem reports; 0 without a modem.
double gpsSpeed();
/// The modem's incoming side as the cab display shows it: whether its link is alive, the signal value, its flag and
/// the modem state (4 registered). All zero without a modem.
struct ModemLinkState {
    bool alive = false;
    int signal = 0;
    bool flag = false;
    int state = 0;
};
ModemLinkState modemLinkState();
/// The modem's timetable request as the driving screen shows it: the number of a new timetable that the outgoing side
/// reports (0: none), whether the incoming side's timetable request runs, that request's state (4 not found on the
/// server, 6 and 7 searching) and the incoming side's status text. All empty without a modem.
struct ModemScheduleView {
    int newNumber = 0;
    bool requestRunning = false;
    int requestState = 0;
    std::string statusText;
};
ModemScheduleView modemScheduleView();

/// Reports a passed station to the ground: its schedule id (low 16 bits) and its ESR code divided by 100.
void reportStationPassed(std::uint16_t scheduleId, int esrCode);
/// Unless a distributed-traction slave, raises the modem input's request flag with the present time.
void raiseRequest();
/// The train number of the stored train record; 0 or -1 when there is none.
int storedTrainNumber();
/// The trip has started: the departure from the first station is recorded.
bool isTripStarted();
void setTripStarted(bool on);

/// The general train record received from the ground (-1: not given).
struct TrainSimInfo {
    std::int32_t Length = -1;  ///< train length, m
    std::int32_t Weight = -1;  ///< t
    std::int32_t TrainN = -1;  ///< train number
    std::int32_t LocN = -1;    ///< locomotive number
    std::int32_t Coach = -1;   ///< number of coaches
    std::int32_t CoachWithoutBrakes = -1;
    std::int32_t Axes = -1;
    std::int32_t Vmax = -1;     ///< the maximum speed as received
    std::uint8_t id = 0;        ///< train identifier of the delivering message; 0: no general data
    std::int16_t Loc_ser = -1;  ///< locomotive series code
    std::uint8_t Loc_sect = 2;  ///< 0 first section, 1 second, other values undefined
    datetime::STimeStamp time;  ///< local time of reception

    void set(std::uint8_t id, std::int32_t trainN, std::int32_t locN, std::int16_t locSer, std::int32_t length,
             std::int32_t weight, std::int32_t coach, std::int32_t coachWithoutBrakes, std::int32_t axes,
             std::int32_t vmax, const datetime::STimeStamp& time);
    /// A repeated message: the composition figures equal; id, train number and time take no part.
    bool operator==(const TrainSimInfo& other) const;
    /// Length, weight, coaches and axles are all given (non-zero).
    bool isValid() const;
    /// Against entered values: the coach count equal, the whole cars within 1, the weight within 500 kg per coach.
    /// @param length m  @param weight kg
    bool isEqual(int count, double length, double weight) const;
};

/// One coach of the per-coach loading record.
struct TrainSimCoach {
    std::uint16_t asoup = 0;    ///< the coach kind code as delivered
    std::int32_t W = 0;         ///< weight, t
    float L = 0.0f;             ///< length, conventional cars
    std::uint8_t E = 0;         ///< the coach is empty
    std::int32_t ozemb = 0;     ///< coach type 1..15 of the train model, derived from the kind code
    std::int32_t ax = 0;        ///< axles, derived from the coach type
    std::uint8_t overLoad = 0;  ///< axle load above 26 t
};

/// The per-coach loading record received from the ground.
struct TrainSimCoaches {
    std::vector<TrainSimCoach> coaches;  ///< in train order: a master's part first, a slave's part last
    std::uint8_t id = 0;                 ///< train identifier of the delivering message; 0: no per-coach loading
    std::int32_t Total_coaches = 0;
    std::int32_t Total_empty = 0;
    std::int32_t Total_loading = 0;  ///< t
    float Total_length = 0.0f;       ///< conventional cars
    std::int32_t Total_axes = 0;
    std::int32_t Train_type = 0;  ///< 0 no empty coach, 1 empty coaches, 2 also one of type 5, 7 or 11
    datetime::STimeStamp time;

    /// Empties the list and zeroes every field, the time included.
    void clear();
    /// The coach at an index, or null outside 0..size-1.
    const TrainSimCoach* coach(int index) const;
    void set(std::uint8_t id, std::int32_t totalCoaches, std::int32_t totalEmpty, std::int32_t totalLoading,
             float totalLength, std::int32_t totalAxes, std::int32_t trainType, const datetime::STimeStamp& time);
    /// A repeated message: the id and the totals equal; the list and the time take no part.
    bool operator==(const TrainSimCoaches& other) const;
    /// Derives each coach's type, axles and overload flag and the totals; Total_coaches, id and time stay.
    void calcTotals();
    /// The train model's coach type 1..15 of a kind code.
    static int coachType(std::uint16_t code);
    /// Axles of each coach type; index 0 is unused.
    static const std::array<int, 16>& axleTable();
    bool hasZeroLengthCoach() const;
    bool noOverload() const;
    /// Against entered values: the coach count equal, the whole cars within 1, the weight within 500 kg per coach.
    /// @param length m  @param weight kg
    bool isEqual(int count, double length, double weight) const;
};

namespace trainSim {
/// Copies of the stored train composition received from the ground.
TrainSimInfo info();
TrainSimCoaches coaches();
bool isInfoUpdatePending();
bool isCoachesUpdatePending();
/// Stores the status code of the stored data in "TrainSim.dat" (4 whole train taken, 3 slave part does not match, 8
/// slave updated).
void saveStatus(int code);
/// The store holds train data.
bool isDataExist();
/// The stored coaches fit the slave's part of the coupled train. @param wholeLength conventional cars, as the master
/// sent it  @param weight t
bool isSlavePartEqual(float wholeLength, int slaveCoaches, int weight);
}  // namespace trainSim

/// Passes an event number to every listener of the train-data event server, in registration order (30 departure
/// from the first station, 31 timetable loaded from the database, 32 station passed, 33 radio timetable applied).
void informListeners(int event);

/// The event of the train-data event server that tells that a timetable was received from the ground.
constexpr int kScheduleReceived = 5;
/// A listener of the train-data event server; called on the ground link's thread.
class ISimEventListener {
public:
    virtual ~ISimEventListener() = default;
    virtual void onSimEvent(int event) = 0;
};
void addListener(ISimEventListener* listener);
/// Removes a listener; when this returns, no notification of it is running.
void removeListener(ISimEventListener* listener);
/// One line of the timetable received from the ground.
struct ScheduleEntry {
    std::string station;         ///< the station's name, code page 1251
    std::int32_t arrival = 0;    ///< s of the day
    std::int32_t departure = 0;  ///< s of the day
    std::int32_t code = 0;       ///< the railway station code with its check digit
    std::int32_t number = 0;     ///< the station's number in the timetable
};
/// The timetable receiver exists (the modem driver has set it up).
bool hasScheduleReceiver();
/// A copy of the timetable last received from the ground; empty without one.
std::vector<ScheduleEntry> getSchedule();
/// The number of the last timetable request that the modem sent to the ground; 0 without a modem.
std::uint8_t lastScheduleRequestNumber();

/// The driver record received from the ground.
struct DriverRecord {
    std::uint32_t tableNumber = 0;
    std::string name;  ///< the driver's full name, code page 1251
};
/// Nothing while the ground-data receiver does not exist.
std::optional<DriverRecord> driverRecord();
/// The local date and time at which the last timetable was received.
datetime::STimeStamp scheduleReceiveTime();

}  // namespace groundlink

// The ground link's objects on the driver layer's main CAN link.
namespace canopen {
class ICanopen;
}
namespace driver {
class LayerPart;
}
namespace groundlink {
/// The timetable and train data of the ground link and its I/O device, built by the driver layer in their place;
/// null without them.
std::unique_ptr<driver::LayerPart> makeSimSchedule();
std::unique_ptr<driver::LayerPart> makeSimData();
std::unique_ptr<driver::LayerPart> makeLorkIoDevice(canopen::ICanopen& link);
}  // namespace groundlink
