/*
 * Turns the offsets held by stations into date-times and times of day, and names the file that
 * caches a route's schedule. Each station query adds the offset to the one stored departure at the
 * time of the call, so changing the departure shifts the results for all stations with nothing to
 * recompute. The cache probe takes its path from the naming function, so both agree on the file.
 */
#include "storage/route/schedule.h"

#include <ostream>

#include "kernel/error.h"
#include "platform/files.h"
#include "storage/forms/bit_codec.h"
#include "storage/route/file_name.h"

namespace storage {

namespace {
constexpr std::int32_t kSecondsPerDay = 86400;

// The offset is cut to whole seconds first: 90000.7 becomes 90000, which is above 86400, so 3600
// goes on to the normalisation. Exactly 86400 is not above the limit and passes unchanged.
datetime::CSDateTime atOffset(const datetime::CSDateTime& departure, double offset) {
    std::int32_t t = truncToInt32(offset);
    // A negative offset, read unsigned, is above a day as well: both are taken one day back.
    if (static_cast<std::uint32_t>(t) > static_cast<std::uint32_t>(kSecondsPerDay)) t -= kSecondsPerDay;
    return os::normalizeDateTime(departure, t);
}

// The division is between integers, so a fraction of a second is dropped before the result becomes
// a double: 43200999 ms gives 43200.
double secondsOfDay(const datetime::CSDateTime& moment) {
    return moment.milliseconds / 1000;
}
}  // namespace

CSchedule::CSchedule() = default;
CSchedule::CSchedule(std::uint32_t dayNumber, std::uint32_t milliseconds) : _departure(dayNumber, milliseconds) {}
CSchedule::CSchedule(const datetime::CSDateTime& departure) : _departure(departure) {}
CSchedule::~CSchedule() = default;

datetime::CSDateTime CSchedule::departure() const {
    return _departure;
}
void CSchedule::setDeparture(const datetime::CSDateTime& value) {
    _departure = value;
}
void CSchedule::setDepartureTime(std::uint32_t milliseconds) {
    _departure.milliseconds = milliseconds;
}

datetime::CSDateTime CSchedule::stationDeparture(const CStation& station) const {
    return atOffset(_departure, station.getTimeDeparture());
}
datetime::CSDateTime CSchedule::stationArrival(const CStation& station) const {
    return atOffset(_departure, station.getTimeArrival());
}
double CSchedule::stationDepartureAsSiTime(const CStation& station) const {
    return secondsOfDay(stationDeparture(station));
}
double CSchedule::stationArrivalAsSiTime(const CStation& station) const {
    return secondsOfDay(stationArrival(station));
}

std::ostream& operator<<(std::ostream& os, const CSchedule& schedule) {
    return os << "Departure from first station at:  " << schedule.departure() << std::endl
              << std::endl
              << "Schedule: " << std::endl;
}

// The directory is put in front as it stands, so it must already end with a separator: route 12 of
// type Data in "data/" gives "data/_sc12.swp".
std::string scheduleCacheFileName(const LoadedRouteId& id, const std::string& routeName,
                                  const std::string& dataDirectory) {
    switch (id.type()) {
        case DatabaseId::Undef:
        case DatabaseId::Dummy:
            return dataDirectory + "_scd.swp";
        case DatabaseId::Data:
            return dataDirectory + "_sc" + std::to_string(id.routeNumber()) + ".swp";
        case DatabaseId::MpsuId:
            return dataDirectory + "_scs" + fileNameSafe(routeName) + ".swp";
        default:
            throw kernel::Error("Invalid route database type");
    }
}

// An unsupported database type throws here too, from the naming, instead of giving false.
bool probeScheduleCache(const LoadedRouteId& id, const std::string& routeName, const std::string& dataDirectory) {
    platform::fs::File file;
    return file.open(scheduleCacheFileName(id, routeName, dataDirectory), platform::fs::File::Mode::Read);
}

}  // namespace storage
