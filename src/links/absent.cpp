// The synchronisation units are not built yet: these answer as units with no partner. Nothing is marked or sent, and
// no route identity of a partner has arrived. The file goes when the units come.
#include "facades/links.h"

namespace links {

void markCoordChanged() {}
void markMaxVlimChanged() {}
void markRouteChanged() {}
void resetSautDbZero() {}
void onRouteChangedCoordRcv() {}
void requestAllParams() {}

rt::RtRouteStatus routeStatus() {
    return rt::RtRouteStatus::Unknown;
}

}  // namespace links
