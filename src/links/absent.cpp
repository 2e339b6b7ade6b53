// The synchronisation units are not built yet: these answer as units with no partner. Nothing is marked or sent, and
// no route identity of a partner has arrived. The file goes when they come.
#include <atomic>

#include "facades/links.h"

namespace links {

void markCoordChanged() {}
void markMaxVlimChanged() {}
void markRouteChanged() {}
void markTimeChanged() {}
void markSetpointsChanged() {}
void syncIUstElBrAsI() {}
void resetSautDbZero() {}
void onRouteChangedCoordRcv() {}
void requestAllParams() {}

rt::RtRouteStatus routeStatus() {
    return rt::RtRouteStatus::Unknown;
}
std::string routeLoadText() {
    return {};
}
std::string syncStateText() {
    return {};
}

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
