// The last of the ground link's stand-ins: the shared trip flag, which now only forwards to the driver layer's own.
// The file goes once the flag has a home among the ground link's parts.
#include "facades/drivers.h"
#include "facades/groundlink.h"

namespace groundlink {

// The trip's start is the driver layer's departure from the first station: the timetable strategy and the route
// database's timetable acceptance share it.
bool isTripStarted() {
    return driver::isDepartedFirstStation();
}
void setTripStarted(bool on) {
    driver::setDepartedFirstStation(on);
}

}  // namespace groundlink
