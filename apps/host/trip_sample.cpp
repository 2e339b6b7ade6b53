#include "facades/controller.h"
#include "facades/storage.h"
#include "host/library_cab.h"
#include "kernel/time/clock.h"

namespace host {

TraceSample tripSample(LibraryCab& cab) {
    TraceSample s = cab.sample();
    s.automatic = controller::isAuto();
    // Without a route the limit query answers 0, which is no limit.
    if (storage::getRouteNumbers().databaseType != 0) s.limit = storage::vlims::findElemSpeed(s.x);
    // The route database answers no profile query by coordinate: the grade stays unknown.
    return s;
}

double tripDayTime() {
    return os::dayTime();
}

}  // namespace host
