#include <stdexcept>

#include "facades/controller.h"
#include "facades/storage.h"
#include "host/library_cab.h"
#include "kernel/time/clock.h"
#include "storage/queries/route_queries.h"

namespace host {

TraceSample tripSample(LibraryCab& cab) {
    TraceSample s = cab.sample();
    s.automatic = controller::isAuto();
    // Without a route the queries answer 0, which is neither a limit nor a gradient.
    if (storage::getRouteNumbers().databaseType == 0) return s;
    s.limit = storage::vlims::findElemSpeed(s.x);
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
