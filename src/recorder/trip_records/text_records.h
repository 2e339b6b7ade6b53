#pragma once
/// The text-layout records of stations, position and driver: the station passage (kind 11) and the station name
/// (kind 10) after the controller reports a station, the position every second (kind 13), and the driver data
/// received from the ground (kind 15). Numbers are whole bytes, least significant first; texts code page 1251.
#include <cstdint>
#include <optional>
#include <string>

#include "recorder/trip_records/trip_record.h"

namespace recorder {

/// The station behind the train as the records take it.
struct StationValues {
    bool valid = false;
    std::int32_t number = 0;  ///< the station's row in the database's station table
    std::int32_t esr = 0;
    double arrival = 0.0;    ///< s after the departure from the first station; 0: none
    double departure = 0.0;  ///< the same
    double stop = 0.0;       ///< the stop value of the timetable
    double x = 0.0;          ///< m
    std::string name;
};

/// @param firstDeparture  s of the day, the departure from the first station
void buildStationPassage(RegRecord& record, const StationValues& station, double firstDeparture);
void buildStationName(RegRecord& record, const StationValues& station);

struct PositionValues {
    std::int32_t stationNumber = 0;  ///< 0 without a valid station
    std::int32_t km = 0, pk = 0;     ///< 0 when the position is not valid
    double x = 0.0;
    double v = 0.0, speedLimit = 0.0, targetSpeed = 0.0;  ///< m/s
    std::int32_t gradient = 0;
    int directorState = 0, directorSubState = 0;
    int recuperationScheme = 0;
    int electroBrakeState = 0;
    bool pneumaticEnabled = false, electroEnabled = false;
};
void buildPosition(RegRecord& record, const PositionValues& values);

/// The driver record received from the ground.
struct DriverValues {
    std::string name;  ///< code page 1251
    std::uint32_t tableNumber = 0;
};
/// Without the data (no ground-data receiver) only the record code is written.
void buildDriver(RegRecord& record, const std::optional<DriverValues>& driver);

namespace position {
constexpr Field kSpeed{{13, 7, 6}, {14, 7, 0}};
constexpr Field kSpeedLimit{{13, 5, 4}, {15, 7, 0}};
constexpr Field kTargetSpeed{{13, 3, 2}, {16, 7, 0}};
constexpr Field kDirectorState{{19, 4, 0}};
constexpr Field kDirectorSubState{{19, 7, 5}};
constexpr Field kRecuperationScheme{{20, 1, 0}};
constexpr Field kElectroBrakeState{{20, 5, 2}};
constexpr Field kPneumaticEnabled = flagField(20, 6);
constexpr Field kElectroEnabled = flagField(20, 7);
}  // namespace position

}  // namespace recorder
