#pragma once
/// The departure from a route's first station, as a date and a time of day, and the station times derived from it (the
/// stations hold their arrival and departure as seconds after that departure). The route owns its schedule; the
/// facade's schedule lock guards it.
#include <iosfwd>
#include <string>

#include "kelvo/api.h"
#include "kernel/time/calendar.h"
#include "storage/records/spots.h"
#include "storage/route/loaded_route_id.h"

namespace storage {

class KELVO_API CSchedule {
public:
    /// The departure of a new date-time record: 1 January 2002, 12:00.
    CSchedule();
    CSchedule(std::uint32_t dayNumber, std::uint32_t milliseconds);
    explicit CSchedule(const datetime::CSDateTime& departure);
    virtual ~CSchedule();

    datetime::CSDateTime departure() const;
    void setDeparture(const datetime::CSDateTime& value);
    /// Replaces the time of day alone.
    void setDepartureTime(std::uint32_t milliseconds);

    /// The station's departure (arrival) as a date-time: the schedule's departure plus the station's offset; offsets
    /// above 86400 s (and negative ones) are taken one day back.
    datetime::CSDateTime stationDeparture(const CStation& station) const;
    datetime::CSDateTime stationArrival(const CStation& station) const;
    /// The same as whole seconds of the day, 0..86399.
    double stationDepartureAsSiTime(const CStation& station) const;
    double stationArrivalAsSiTime(const CStation& station) const;

private:
    datetime::CSDateTime _departure;
};

/// "Departure from first station at:  ", the departure, two line ends, "Schedule: " and a line end.
KELVO_API std::ostream& operator<<(std::ostream& os, const CSchedule& schedule);

/// The schedule cache file of a loaded route, in the data directory: "_scd.swp" for database types 0 and 3,
/// "_sc<route>.swp" for type 1, "_scs" + the route's name (made safe for a file name) + ".swp" for type 2; another
/// type throws "Invalid route database type".
std::string scheduleCacheFileName(const LoadedRouteId& id, const std::string& routeName,
                                  const std::string& dataDirectory);
/// Whether that file opens for reading.
bool probeScheduleCache(const LoadedRouteId& id, const std::string& routeName, const std::string& dataDirectory);

}  // namespace storage
