#include "facades/controller.h"
#include "host/library_cab.h"

namespace host {

TraceSample tripSample(LibraryCab& cab) {
    TraceSample s = cab.sample();
    s.automatic = controller::isAuto();
    // The route database has no coordinate queries yet (the limit in force, the profile): those fields stay
    // unknown, and the summary says that no limit was known.
    return s;
}

}  // namespace host
