#include <algorithm>
#include <stdexcept>

#include "facades/controller.h"
#include "facades/storage.h"
#include "host/library_cab.h"
#include "kernel/time/clock.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"

namespace host {

TraceSample tripSample(LibraryCab& cab) {
    TraceSample s = cab.sample();
    s.automatic = controller::isAuto();
    // Without a route the queries answer 0, which is neither a limit nor a gradient.
    if (storage::getRouteNumbers().databaseType == 0) return s;
    // The lowest of the route's limits (temporary ones merged in) and the operating limit; beyond the route's limits
    // (in the stretch kept after its end) none is known.
    if (const auto e = storage::vlims::findElem(s.x); e.found)
        s.limit = std::min(e.vel, storage::vlims::getOperatingVLimAt(s.x));
    // The profile as the route gives it, without the curves that the working profile adds.
    constexpr double kHundredthsPerPermille = 100.0;
    if (const int i = storage::profile::findIndexPureProfile(s.x); i >= 0) {
        try {
            s.gradePermille = storage::profile::byIndexPureProfile(i).U / kHundredthsPerPermille;
        } catch (const std::out_of_range&) {
            // beyond the profile: unknown
        }
    }
    return s;
}

double tripDayTime() {
    return os::dayTime();
}

}  // namespace host
