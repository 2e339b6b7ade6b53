// The controller itself is not built yet: these answer as the facade does before a controller exists (its settings
// are built, in settings/). Setters have nothing to change. The file goes when the controller comes.
#include "facades/controller.h"

namespace controller {

bool isAuto() {
    return false;
}
bool isShuntingMode() {
    return true;
}
bool isExtrimBraking() {
    return false;
}
bool needPretripTest() {
    return true;
}
int getNeutralSectionState() {
    return 0;
}
bool isNeutralSectionNear() {
    return false;
}
bool isNeutralSectionPassing() {
    return false;
}

double getForwardTrainClearTime() {
    constexpr double kNoTrainAhead = 999.0;  // s
    return kNoTrainAhead;
}

bool isPoUdaleniju() {
    return false;
}
bool isYellowFlashMode() {
    return false;
}
bool isYellowMainTrackMode() {
    return false;
}
bool isBrkTestModeActive() {
    return false;
}
// The end of the route data, and no route is loaded.
double getBrkTestCoord() {
    return 0.0;
}

void onChangeCoord(double, double) {}
void switchOff(bool) {}
void setManualTraction(bool) {}
void onRouteChanged() {}
void resetNeutralSectionMonitor() {}

bool isPretripTestRunning() {
    return false;
}
void onPretripElectroBrakeScheme(int) {}
void onPretripBduState(int, std::uint8_t, std::uint8_t, std::uint8_t) {}

double driverForceLimit() {
    return 0.0;
}
}  // namespace controller

// Without a controller: no task to create or stop, and the readiness check passes.
namespace controller {
void init(IProcessListener*) {}
void start() {}
void destroy() {}
bool checkReadiness() {
    return true;
}
void switchOn() {}
int getLastReadyCartridge() {
    return 0;
}
int getCartridgeMark() {
    return 0;
}
void setAutoBan(bool) {}
void setReadyDeadline(double) {}
void setShuntingMode(bool) {}
bool updateSpeedTarget() {
    return false;
}
SpeedTarget getSpeedTarget() {
    return {};
}
std::string getSpeedTargetCause() {
    return {};
}
std::string getStateName() {
    return {};
}
void startNSecMonitor() {}
void stopNSecMonitor() {}
}  // namespace controller

namespace controller_eks {
void create() {}
void start() {}
void setActive(bool) {}
void stop() {}
}  // namespace controller_eks

namespace informer {
void create(IProcessListener*) {}
void start() {}
void setActive(bool) {}
void destroy() {}
}  // namespace informer
