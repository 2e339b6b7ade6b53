// The main controller's driving logic as the controller process and the facade reach it: one logic, built with the
// system's neighbours on first use, stepped by the main controller's thread; the queries answer from its last step.
#include "controller/logic/driving_logic.h"

#include "condevs/params/named_params.h"
#include "controller/logic/controller_logic.h"
#include "platform/thread_local.h"

namespace controller {

namespace {
ControllerLogic& theLogic() {
    static ControllerLogic logic;
    return logic;
}
ControllerLogic::Snapshot last() {
    return theLogic().snapshot();
}
}  // namespace

double driverForceLimit() {
    return condevs::tractionRegParams()[condevs::TractionRegParams::cFtMax];
}
void setDriverForceLimit(double force) {
    condevs::tractionRegParams().set(condevs::TractionRegParams::cFtMax, force);
}

namespace logic {
void step() {
    theLogic().step();
}
action::Action chosenAction() {
    return last().chosen;
}
double scheduleTarget(int& kind) {
    return theLogic().scheduleTarget(kind);
}
bool checkNext() {
    return theLogic().checkNext();
}
void setRemoteGraceTime(double time) {
    theLogic().setRemoteGraceTime(time);
}
std::string stateName() {
    return last().stateName;
}
bool updateSpeedTarget() {
    return last().speedTargetActive;
}
std::string speedTargetCause() {
    return last().speedTargetCause;
}
int speedTargetMode() {
    return last().speedTargetMode;
}
brake::command brakeCommand() {
    return last().brakeCommand;
}
double targetVelocity() {
    return last().targetVelocity;
}
bool isBrkTestEngaged() {
    return last().brakeTestEngaged;
}
const storage::brkchk::elem* brkTestRecord() {
    // Each thread has its own copy, rewritten on every call.
    static platform::ThreadLocal<storage::brkchk::elem> place;
    *place = last().brakeTestPlace;
    return &*place;
}
bool isPoUdaleniju() {
    return theLogic().corrector().isPoUdaleniju();
}
void resetPoUdaleniju() {
    theLogic().corrector().endHold();
}
bool isYellowFlashMode() {
    return theLogic().corrector().isYellowFlash();
}
bool toggleYellowFlashMode() {
    return theLogic().corrector().toggleYellowFlash();
}
bool isYellowMainTrackMode() {
    return theLogic().corrector().isYellowMainTrack();
}
bool toggleYellowMainTrackMode() {
    return theLogic().corrector().toggleYellowMainTrack();
}
void refreshSignalModes() {
    theLogic().corrector().applyAhead();
}
std::string vrtClassText() {
    return last().vrtClassText;
}
std::string recommendedSpeedText() {
    return last().recommendedSpeedText;
}
std::string strategyStateText() {
    return last().strategyStateText;
}
std::string brakingText() {
    return last().brakingText;
}
int neutralSectionStage() {
    return last().neutralSectionStage;
}
std::string neutralSectionCause() {
    return last().neutralSectionCause;
}
}  // namespace logic

}  // namespace controller
