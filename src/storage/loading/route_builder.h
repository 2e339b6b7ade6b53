#pragma once
/// Builds a route of the on-board database: the chain of continuous parts that "bind.dat" gives a route, cut to the
/// stretch of one work division, shifted to route coordinates, with its stations named from the station-name table and
/// timed from the database timetable. Also the placeholder route used when no route is chosen.
///
/// A build fills a route that no other thread sees yet, in the thread that loads the route; only the station-name
/// table (its own lock) and the timetable state are shared.
#include <cstdint>

#include "storage/loading/pers_set.h"
#include "storage/records/db_tables.h"
#include "storage/route/cont_part.h"
#include "storage/route/work_devision.h"

namespace data_loader {

/// Builds work division `workDivisionId` of route `routeId` into `route` (new and empty). Throws kernel::Error:
/// "Error: can not find rout:R wd:W", "DataLoader: (6126) Can not find routes in BIND", "can not find first or last
/// station to ConPart" (also when the last station lies before the first), "Error: can not find station id: N ", and
/// the errors of the part files and of the timetable. On failure the timetable state is as it was.
void loadRoute(int routeId, int workDivisionId, storage::CWorkDevision& route);

/// Appends the part's records to the route's raw sets; of its stations only those from the work division's first
/// station to its last (each station once).
void addContPart(storage::CWorkDevision& route, const CContPart& part, const CStationRow& workDivision,
                 const storage::CPersSet<CSched>& timetable, int scheduleId);

/// Adds the offset (m) to every coordinate of the part.
void shiftContPart(CContPart& part, std::int32_t offset);

/// The route used when none is chosen: 1000 km without gradient, a signal every 10 km, one station "-" at 0.
void buildEmptyRoute(storage::CWorkDevision& route);

}  // namespace data_loader
