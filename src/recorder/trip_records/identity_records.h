#pragma once
/// The identity record (kind 1: date and time, train, driver, route database and route, consist and locomotive) and
/// the route name record (kind 12) that follows it. The builders take the values read by the registrator; they run
/// in its thread and log "undefined route" while no route is loaded.
#include <cstdint>
#include <string>

#include "recorder/trip_records/trip_record.h"
#include "storage/route/loaded_route_id.h"

namespace recorder {

/// What kind 1 records, in the units of its sources.
struct IdentityValues {
    storage::LoadedRouteId route;
    std::int32_t databaseNumber = 0;  ///< the first number of the database description
    std::int64_t trainNumber = 0;
    std::int64_t tableNumber = 0;
    bool combinedBraking = false;
    int seriesCode = 0;
    double consistWeight = 0.0;  ///< kg
    int trainType = 0;
    double wheelDiameter = 0.0;  ///< m
    double currentSetPoint = 0.0;
    int coaches = 0;
    double dayTime = 0.0;  ///< s since midnight
    double x = 0.0;        ///< m
    int year = 0, month = 0, day = 0;
    /// 0 off, 1 master, 2 slave, 4 virtual coupling
    int role = 0;
    int conditionalCoaches = 0;
    int sections = 0;
};

/// The route's part of kind 1 by its database type: 0 no route, 1 the on-board database, 2 and 3 other sources.
struct RouteFields {
    std::uint32_t day = 0, month = 0, year = 0;
    std::uint32_t databaseNumber = 255;
    std::uint32_t routeA = 0;
    std::uint32_t routeB = 0;
};
/// Throws kernel::Error "Invalid route database type" for a type above 3.
RouteFields routeFields(const storage::LoadedRouteId& route, std::int32_t databaseNumber);

/// The distributed-traction role code of kind 1.
int roleCode(bool rtOff, bool virtualCoupling, bool master);

void buildIdentity(RegRecord& record, const IdentityValues& values);
/// @param name  the loaded route's name, code page 1251; empty without a route
void buildRouteName(RegRecord& record, const storage::LoadedRouteId& route, const std::string& name);

namespace identity {
// The fields of kind 1.
constexpr Field kTrainNumber{{26, 6, 5}, {1, 4, 0}, {2, 6, 0}};
constexpr Field kCombinedBraking = flagField(2, 7);
constexpr Field kSeriesCode{{26, 1, 0}, {3, 6, 5}};
constexpr Field kRouteB{{3, 4, 0}, {4, 6, 0}};
constexpr Field kConsistWeight{{5, 6, 0}, {6, 6, 0}};
constexpr Field kTrainType{{6, 7, 7}, {5, 7, 7}};
constexpr Field kWheelDiameter{{7, 6, 3}, {8, 6, 0}};
constexpr Field kCurrentSetPoint{{7, 2, 0}, {9, 6, 0}};
constexpr Field kCoaches{{10, 3, 0}, {11, 3, 0}};
constexpr Field kDayTime{{11, 6, 4}, {12, 6, 0}, {13, 6, 0}};
constexpr Field kCoordinate{{14, 5, 0}, {15, 6, 0}, {16, 6, 0}};
constexpr Field kDay{{17, 6, 2}};
constexpr Field kMonth{{18, 6, 3}};
constexpr Field kYear{{17, 1, 0}, {18, 2, 0}};
constexpr Field kTableNumber{{27, 7, 0}, {26, 4, 2}, {10, 6, 5}, {19, 6, 0}, {20, 6, 0}};
constexpr Field kDatabaseDay{{21, 6, 2}};
constexpr Field kDatabaseMonth{{22, 6, 3}};
constexpr Field kDatabaseYear{{21, 1, 0}, {22, 2, 0}};
constexpr Field kDatabaseNumber{{10, 4, 4}, {23, 6, 0}};
constexpr Field kRouteA{{24, 4, 0}, {25, 6, 0}};
constexpr Field kRole{{24, 7, 5}};
constexpr Field kConditionalCoaches{{29, 2, 0}, {28, 4, 0}};
constexpr Field kSections{{29, 7, 7}, {29, 4, 3}};
}  // namespace identity

namespace routeName {
constexpr std::size_t kNameAt = 2;
constexpr std::size_t kNameSize = 26;  ///< 25 characters and a zero byte
constexpr std::size_t kNumberAt = 28;
}  // namespace routeName

}  // namespace recorder
