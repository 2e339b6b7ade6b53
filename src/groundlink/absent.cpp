// The ground link is not built yet: these answer as a system without a data modem, whose event server has no
// listeners. The file goes when the ground link comes.
#include "facades/drivers.h"
#include "facades/groundlink.h"
#include "groundlink/modem/receivers.h"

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
