// The synchronisation units are not built yet: these answer as units with no partner. Nothing is marked or sent, and
// no route identity of a partner has arrived. The file goes when they come.
#include <atomic>

#include "facades/links.h"

namespace links {

void markRouteChanged() {}
void markTimeChanged() {}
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
void resetSautDbZero() {}
void onRouteChangedCoordRcv() {}

rt::RtRouteStatus routeStatus() {
    return rt::RtRouteStatus::Unknown;
}
std::string routeLoadText() {
    return {};
}

}  // namespace links

// No managers of synchronised parameters: nothing is pending, sent or needed.

namespace links {

namespace {
std::atomic<bool> gSyncDbZeroAnyProtocol{false};
}  // namespace
bool isSyncDbZeroAnyProtocol() {
    return gSyncDbZeroAnyProtocol;
}
void setSyncDbZeroAnyProtocol(bool on) {
    gSyncDbZeroAnyProtocol = on;
}

}  // namespace links
