// The units of set-points and coordinate are not built yet: these answer as units with no partner. Nothing is
// marked or sent. The file goes when they come.
#include "facades/links.h"

namespace links {

void markSetpointsChanged() {}
void syncIUstElBrAsI() {}
void onRouteChangedCoordRcv() {}

}  // namespace links
