// The current route is not built yet: these answer as a route database with no route loaded, which has no limit
// window to move and no railway objects to mark. The file goes when the current route comes.
#include "facades/storage.h"
#include "kernel/settings/paths.h"
#include "storage/records/dyn_vel_lim.h"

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

// No route database: nothing is preloaded, no route loads, and every query answers as without a route.
namespace storage {

RouteNumbers getRouteNumbers() {
    return {};
}
void preload() {}
void loadRoute(const RouteListItem&) {
    throw "Routes not loaded";
}
void destroy() {}
std::string makeDataPath(std::string_view name) {
    return kernel::getPath(kernel::kPathDatabase) + std::string(name);
}
KmPiket FindKmPiketByCoord(double) {
    return {};
}
std::string formatKmPiket(const KmPiket& position) {
    if (!position.valid) return "xxx.xx";
    return std::to_string(position.km) + "." + std::to_string(position.pk);
}

namespace stations {
Nearest findNearestForward(double) {
    return {};
}
}  // namespace stations

namespace vlims {
void addDynVlim(const DinamicVelLimElem&) {}
void saveDynVlimsDelayed() {}
std::vector<DinamicVelLimElem> getDynVlims() {
    return {};
}
double findElemSpeed(double) {
    return 0.0;
}
NextLimit findElemNextToCoord(double) {
    return {};
}
void addChangeListener(IChangeListener*) {}
}  // namespace vlims

}  // namespace storage
