/*
 * Packs the identity and route name records from values that were read beforehand. routeFields
 * reduces the loaded route to the few numbers that the identity record has room for, and the two
 * builders write those and the remaining values through the fields and offsets of the header. An
 * unsupported route type ends either builder with an exception: buildRouteName has written nothing
 * by then, buildIdentity only the record header. No state is kept between calls.
 */
#include "recorder/trip_records/identity_records.h"

#include "kernel/error.h"
#include "kernel/logs/log_stream.h"

namespace recorder {

namespace {

constexpr std::uint32_t kNoDatabase = 255;
/// Route number B of a route that the on-board database did not give.
constexpr std::uint32_t kForeignRouteB = 4095;
constexpr double kKgPerTonne = 1000.0;
constexpr double kMmPerMetre = 1000.0;
constexpr int kFirstYear = 2000;

using storage::DatabaseId;

void logUndefinedRoute() {
    logs::get(logs::App) << logs::Warn << "undefined route" << std::endl;
}

void checkType(const storage::LoadedRouteId& route) {
    if (route.type() > DatabaseId::Dummy) throw kernel::Error("Invalid route database type");
}

}  // namespace

// Starts from the defaults of RouteFields and overwrites only what the database type provides.
// Types 2 and 3 therefore give database 255 and route 0/4095, with a date of zeros.
RouteFields routeFields(const storage::LoadedRouteId& route, std::int32_t databaseNumber) {
    checkType(route);
    RouteFields f;
    switch (route.type()) {
        case DatabaseId::Data:
            f.day = route.words[1];
            f.month = route.words[2];
            f.year = route.words[3];
            f.databaseNumber = static_cast<std::uint32_t>(databaseNumber);
            f.routeA = route.routeNumber();
            f.routeB = route.workDivisionNumber();
            break;
        case DatabaseId::MpsuId:  // recorded as a route of no database, as type 3
        case DatabaseId::Dummy:
            f.routeB = kForeignRouteB;
            break;
        // An undefined route ends up here, as checkType has already thrown for the types above 3.
        // It keeps the defaults: database 255 and 0 everywhere else.
        default:
            break;
    }
    return f;
}

// The coupling flag counts only while distributed traction is off, and the master flag only while
// it is on: (true, true, true) gives 4, (false, true, true) gives 1.
int roleCode(bool rtOff, bool virtualCoupling, bool master) {
    if (rtOff) return virtualCoupling ? 4 : 0;
    return master ? 1 : 2;
}

void buildIdentity(RegRecord& record, const IdentityValues& v) {
    using namespace identity;
    writePackedHeader(record, kindCode(Identity).code);
    // An unsupported route type stops the build before any field.
    const RouteFields route = routeFields(v.route, v.databaseNumber);
    if (v.route.type() == DatabaseId::Undef) logUndefinedRoute();
    kDatabaseDay.set(record, route.day);
    kDatabaseMonth.set(record, route.month);
    kDatabaseYear.set(record, route.year);
    kDatabaseNumber.set(record, route.databaseNumber);
    kRouteA.set(record, route.routeA);
    kRouteB.set(record, route.routeB);

    kTrainNumber.set(record, static_cast<std::uint64_t>(v.trainNumber));
    kCombinedBraking.set(record, v.combinedBraking ? 1 : 0);
    kSeriesCode.set(record, static_cast<std::uint64_t>(v.seriesCode));
    // Sources are in kg and m, the record in tonnes and millimetres: 5200000 kg is stored as 5200,
    // a wheel of 1.25 m as 1250.
    kConsistWeight.set(record, rounded(v.consistWeight / kKgPerTonne));
    kTrainType.set(record, static_cast<std::uint64_t>(v.trainType));
    kWheelDiameter.set(record, rounded(v.wheelDiameter * kMmPerMetre));
    kCurrentSetPoint.set(record, rounded(v.currentSetPoint));
    kCoaches.set(record, static_cast<std::uint64_t>(v.coaches));
    kDayTime.set(record, truncated(v.dayTime));
    kCoordinate.set(record, truncated(v.x));
    kDay.set(record, static_cast<std::uint64_t>(v.day));
    kMonth.set(record, static_cast<std::uint64_t>(v.month));
    // The field has five bits, so it covers 2000 to 2031; 2024 is stored as 24. The database year
    // above is written as the route identifier gives it, without this subtraction.
    kYear.set(record, static_cast<std::uint64_t>(v.year - kFirstYear));
    kTableNumber.set(record, static_cast<std::uint64_t>(v.tableNumber));
    kRole.set(record, static_cast<std::uint64_t>(v.role));
    kConditionalCoaches.set(record, static_cast<std::uint64_t>(v.conditionalCoaches));
    kSections.set(record, static_cast<std::uint64_t>(v.sections));
}

void buildRouteName(RegRecord& record, const storage::LoadedRouteId& route, const std::string& name) {
    checkType(route);
    writeTextHeader(record, kindCode(RouteName).code);
    // Stays 0 unless the route comes from the on-board database.
    std::uint32_t number = 0;
    if (route.type() == DatabaseId::Undef) logUndefinedRoute();
    if (route.type() == DatabaseId::Data) number = route.routeNumber();
    putText(record, routeName::kNameAt, routeName::kNameSize, name);
    putLittleEndian(record, routeName::kNumberAt, 2, number);
}

}  // namespace recorder
