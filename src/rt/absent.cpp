// The units of distributed traction beyond the connection, the command channel, the communicators and the remote
// commands are not built yet: these answer as distributed traction that is switched off, with no partner. The file
// goes when they come.
#include "facades/rt.h"
#include "rt/communicators/rt_units.h"

namespace rt {

void commandBrakes(condevs::PneumoCmd) {}
void cancelBrakesRelease() {}

void wakeRouteManager() {}
void routeManagerState(std::uint32_t& phase, std::uint32_t& progress) {
    phase = 0;
    progress = 0;
}
std::string routeManagerStatusText() {
    return {};
}
void cancelRouteTransfer() {}
std::string routeTransferStatusText() {
    return {};
}
double routeTransferProgress() {
    return 0.0;
}

bool isManualControl() {
    return false;
}

ui::Sound causeSound(int cause) {
    switch (cause) {
        case 5:
            return ui::Sound::BrakeLineSignal;
        case 6:
            return ui::Sound::LowBrakeLinePressure;
        case 7:
            return ui::Sound::DriverIntervention;
        case 9:
            return ui::Sound::CircuitsOff;
        case 10:
            return ui::Sound::NoCabSignal;
        default:
            return ui::Sound::Attention;
    }
}

bool isBrakeCommandPending() {
    return false;
}
bool isReleasePending() {
    return false;
}

}  // namespace rt

namespace rt {
void start() {}
void readRouteManagerSettings() {}
void waitRouteManagerIdle() {}
bool masterRoute(storage::RouteListItem&, std::string&) {
    return false;
}
}  // namespace rt

// Without remote pneumatic braking and the route-database transfer no brake command is in work and a received route
// database goes nowhere.
namespace rt {
bool isPneumoMasterBusy() {
    return false;
}
bool isPneumoMasterWaitingForRelease() {
    return false;
}
void onRouteDatabaseBlock(const std::uint8_t*, std::uint32_t) {}
}  // namespace rt
