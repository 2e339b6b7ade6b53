#pragma once
/// What the route database and the sensors ask of the ground link: the state that the outgoing modem messages report
/// about the timetable, the schedule issue and the GPS speed of the modem's input, and the events of the train-data
/// event server. Each takes the modem's or the server's own lock; any thread may call. Without a modem the setters do
/// nothing and the readers answer as a modem that has received nothing.
#include <cstdint>
#include <string_view>

namespace groundlink {

/// The first word of the radio timetable file "SchedEos.dat" that the ground link writes.
constexpr std::string_view kSchedEosVersion = "ver3.0";

/// The ground-link modem device exists (one was configured).
bool hasModem();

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
std::uint8_t getScheduleLoadFlag();

// The modem's incoming side.
std::uint8_t getScheduleIssueCode();
/// The GPS speed that the modem reports; 0 without a modem.
double gpsSpeed();

/// Passes an event number to every listener of the train-data event server, in registration order (31 after a
/// timetable was loaded from the database, 33 after a radio timetable was applied).
void informListeners(int event);

}  // namespace groundlink
