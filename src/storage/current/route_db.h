#pragma once
/// The route database's one current route and its lifecycle: the route every query reads, the route as loaded (the
/// source of the permanent and recorder limits), the track route that may replace the permanent limits, the
/// "constructed" event, the identifiers of the route and of the on-board database, and the own train's weight class.
///
/// The facade has no thread of its own. Routes are shared: a query takes the current route once and keeps it alive
/// for as long as it holds it, so a construction in another thread never frees a route under a reader. A route
/// becomes current only when it is complete, limits merged and objects initialised.
///
/// Locks, in the order every caller takes them: the integrator's lock "Intergator", then "Vlims" (the speed-limit
/// state of `storage::vlims`, the source and track routes); the schedule lock guards station times and is taken alone.
#include <cstdint>
#include <memory>

#include "facades/integrator.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "storage/route/loaded_route_id.h"
#include "storage/route/work_devision.h"

namespace storage {

using RouteRef = std::shared_ptr<CWorkDevision>;

/// m, the stretches kept before the route start and after the route end.
constexpr double kLengthPre = 3500.0;
constexpr double kLengthPost = 20000.0;

/// Makes a loaded route current: post-processes it, copies it into a fresh working route, gives that route its limits
/// (from the dynamic-limit cache when there is one) and its railway objects, and only then publishes it; the loaded
/// route becomes the source. An exception before the publication leaves the current route as it was and frees the
/// loaded one. Afterwards the train is placed at the first control-point station and the other parts are told.
void construct(std::unique_ptr<CWorkDevision> loaded);
/// The same for a raw pointer, whose ownership passes here.
void construct(CWorkDevision* loaded);
/// Drops the current route: every query then answers its neutral value. The source and track routes stay.
void destroy();
/// The constructed event is set (tested without waiting).
bool isConstructed();

/// The current route, kept alive while the caller holds it; null after `destroy`.
RouteRef getCurrentWd();
/// The current route holds GPS correction points; false without a route.
bool hasGpsCorrections();
/// The route as loaded.
RouteRef getSourceWd();
/// The track route when present, else the source route (read under the integrator lock and "Vlims").
RouteRef getTrackWdOrSource();
/// Replaces the track route and merges the limits with its permanent limits. A slave ignores it unless forced.
void setCurTrackWd(std::unique_ptr<CWorkDevision> route, bool force);

LoadedRouteId getRouteId();
int getRouteIdDatabase();
int getRouteIdRouteId();
int getRouteIdWdId();
/// The on-board database: type = its kind (0 none opened, 1 open), words 1-3 its numbers when open.
/// "Unknown database type" for another kind.
DatabaseId getDatabaseId();
/// Kept by the database loader when it opens the on-board database.
void setDatabaseKind(std::int32_t kind);
void setDatabaseNumbers(std::uint32_t day, std::uint32_t month, std::uint32_t year);

/// m, the current route's length; 0 without a route.
double dataBaselength();
double dataBaselengthPre();
double dataBaselengthPost();

/// "Vlims": the speed-limit state, the source and track routes. Take the integrator's lock first.
os::CMutex& vlimsLock();
/// The schedule lock (re-entrant): station times of the current route.
os::CMutex& scheduleLock();

/// The integrator's lock, then "Vlims", for one scope; released in reverse order.
class LimitLocks {
public:
    LimitLocks() : _integrator(integrator::lock()), _vlims(vlimsLock()) {}

private:
    os::Lock<os::CMutex> _integrator;
    os::Lock<os::CMutex> _vlims;
};

namespace train {
/// The own train's mass is at most 500 t (false for a mass that is not a number).
bool isWeightUpTo500t();
/// The own train's mass is above 500 t.
bool isWeightAbove500t();
bool isWeightAbove4500t();
/// The train files: read at start-up, written by the delayed writer.
bool loadSingle();
bool loadRt();
bool saveSingleNow();
bool saveRtNow();
}  // namespace train

}  // namespace storage
