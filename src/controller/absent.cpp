// The driving logic of the main controller, its strategies, the neutral-section monitor, the EKS controller and the
// informer are not built yet: the logic has no state and proposes nothing, no strategy is engaged, no neutral section
// is watched, and neither task exists. The file goes when they come.
#include "controller/logic/driving_logic.h"
#include "facades/controller.h"

namespace controller {

bool isNeutralSectionPassing() {
    return false;
}
void resetNeutralSectionMonitor() {}
double driverForceLimit() {
    return 0.0;
}
void setDriverForceLimit(double) {}
void startNSecMonitor() {}
void stopNSecMonitor() {}

namespace nsec {
bool isNearSection() {
    return false;
}
}  // namespace nsec

namespace logic {
void step() {}
action::Action chosenAction() {
    return action::idle();
}
double scheduleTarget(int& kind) {
    kind = 0;
    return 0.0;
}
bool checkNext() {
    return false;
}
void setRemoteGraceTime(double) {}
std::string stateName() {
    return {};
}
bool updateSpeedTarget() {
    return false;
}
std::string speedTargetCause() {
    return {};
}
int speedTargetMode() {
    return 0;
}
brake::command brakeCommand() {
    return {};
}
double targetVelocity() {
    return 0.0;
}
bool isBrkTestEngaged() {
    return false;
}
const storage::brkchk::elem* brkTestRecord() {
    return nullptr;
}
bool isPoUdaleniju() {
    return false;
}
void resetPoUdaleniju() {}
bool isYellowFlashMode() {
    return false;
}
bool toggleYellowFlashMode() {
    return false;
}
bool isYellowMainTrackMode() {
    return false;
}
bool toggleYellowMainTrackMode() {
    return false;
}
void refreshSignalModes() {}
std::string vrtClassText() {
    return {};
}
std::string recommendedSpeedText() {
    return {};
}
std::string strategyStateText() {
    return {};
}
std::string brakingText() {
    return {};
}
int neutralSectionStage() {
    return 0;
}
std::string neutralSectionCause() {
    return {};
}
}  // namespace logic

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
