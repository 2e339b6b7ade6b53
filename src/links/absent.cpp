// The synchronisation units are not built yet: these answer as units with no partner. Nothing is marked or sent, and
// no route identity of a partner has arrived. The file goes when they come.
#include <atomic>

#include "facades/links.h"

namespace links {

void markRouteChanged() {}
void markTimeChanged() {}
void markSetpointsChanged() {}
void syncIUstElBrAsI() {}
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
