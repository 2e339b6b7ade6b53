// The current route is not built yet: these answer as a route database with no route loaded, which has no limit
// window to move and no railway objects to mark. The file goes when the current route comes.
#include "facades/storage.h"

namespace storage {

double getMaxVelocity() {
    constexpr double kDefaultMaxVelocity = 25.0;  // m/s, 90 km/h
    return kDefaultMaxVelocity;
}

namespace vlims {
void updateOperatingVLimWindow() {}
}  // namespace vlims

void updateRailwayObjects(int, int) {}

}  // namespace storage
