// The units of set-points and coordinate are not built yet: these answer as units with no partner. Nothing is
// marked or sent. The file goes when they come.
#include "facades/links.h"

namespace links {

void markSetpointsChanged() {}
void syncIUstElBrAsI() {}
// No next-limit sender and no setpoint editor: no next limit is known and no setpoint is edited.
void getNextVLim(double& speed, double& x) {
    constexpr double kNoLimit = 200.0 / 3.6;  // m/s
    speed = kNoLimit;
    x = 0.0;
}
bool isSetpointEditing() {
    return false;
}
void onRouteChangedCoordRcv() {}

}  // namespace links
