/*
 * Connects the manual screens to the running locomotive by forwarding their queries and commands
 * to the controller, condevs, driver, sensors, integrator, rt and virtrt functions. The object
 * stores nothing, so two calls in a row may give different answers, and a caller that needs one
 * consistent value must keep it. Most methods are plain pass-throughs; regulateBraking() also
 * repacks its answer. The screens share the single instance from systemManualIo() unless they are
 * given another.
 */
#include "ui/manual/manual_io.h"

#include "brake/electro/recup_break_regulator.h"
#include "condevs/connection/connection.h"
#include "drivers/layer/section_state.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/virtrt.h"
#include "integrator/motion/motion.h"
#include "integrator/train/train.h"
#include "sensors/sensors.h"

namespace ui {

bool ManualIo::isAuto() {
    return controller::isAuto();
}
void ManualIo::switchOff(bool keepTraction) {
    controller::switchOff(keepTraction);
}
void ManualIo::setManualTraction(bool on) {
    controller::setManualTraction(on);
}
bool ManualIo::isShuntingMode() {
    return controller::isShuntingMode();
}
bool ManualIo::isEnabledManualElectro() {
    return controller::isEnabledManualElectro();
}
double ManualIo::tractionForceLimit() {
    return controller::driverForceLimit();
}
double ManualIo::iUstDangerous() {
    return controller::getIUstDangerous();
}
double ManualIo::iUstStart() {
    return controller::getIUstStart();
}
double ManualIo::iUst() {
    return controller::getIUst();
}
int ManualIo::locoSections() {
    return controller::amountLocoSections();
}

bool ManualIo::isSectionDefined() {
    return driver::isSectionDefined();
}
bool ManualIo::isConnected() {
    return condevs::isconnected();
}
condevs::PneumoBrkState ManualIo::brakeDeviceState() {
    return condevs::pneumoBdu::state();
}
bool ManualIo::isRecupSchemeOn() {
    return condevs::recup::isSchemeOn();
}
int ManualIo::electroBrakeScheme() {
    return driver::vora::electroBrakeScheme();
}
int ManualIo::controllerPosition() {
    return driver::vora::controllerPosition();
}
bool ManualIo::isControlOP() {
    return sensors::misc::isControlOP();
}
double ManualIo::v() {
    return sensors::dps::v();
}
double ManualIo::x() {
    return sensors::dps::x();
}
double ManualIo::tractionForce() {
    return sensors::traction::FCurTraction();
}
double ManualIo::iarmMean() {
    return sensors::current::IarmMean();
}
// The recuperation screen takes its set-points over from the mean armature current, but uses this
// maximum to decide that the start is complete and for display.
double ManualIo::iarmMax() {
    return sensors::current::IarmMax();
}
double ManualIo::ifldMax() {
    return sensors::current::IfldMax();
}
double ManualIo::trainMass() {
    return integrator::train::single().getMass();
}
double ManualIo::trainForceSum(double x, double v) {
    return integrator::trainForceSum(x, v, true);
}

bool ManualIo::isTractionActive() {
    return condevs::traction::isActive();
}
void ManualIo::activateTraction() {
    condevs::traction::activate();
}
bool ManualIo::isTractionFree() {
    return condevs::traction::isFree();
}
void ManualIo::operate(double v, double maxForce, int stage, double maxCurrent) {
    condevs::traction::operate(v, maxForce, stage, maxCurrent);
}

bool ManualIo::requestControl() {
    return condevs::traction::requestControl();
}
// The recuperation screen reads 0 as success and repeats the request at its next control step on
// any other value; stopRequest() and setCurrentRecuperation() follow the same rule in its current
// mode.
int ManualIo::startRequest() {
    return driver::vora::startRequest();
}
int ManualIo::stopRequest() {
    return driver::vora::stopRequest();
}
int ManualIo::setCurrentRecuperation(double armature, double speed, double field, bool kmh) {
    return driver::vora::setCurrentRecuperation(armature, speed, field, kmh);
}
// Clears the same regulator that regulateBraking() uses. The recuperation screen does this once
// after entering speed mode, before the first regulation.
void ManualIo::resetBrakeRegulator() {
    brake::recupBreakRegulator().reset();
}
// Reduces the regulator's result code to one flag: only Regulated gives true. The currents are
// copied whatever the code, so a caller must test the flag before sending them on.
ManualIo::Currents ManualIo::regulateBraking(double forceSum, double forceLimit, double speed) {
    // The last argument of the regulator's velocity mode: none.
    constexpr double kNoCorrection = -1.0;
    const brake::BR_out out = brake::recupBreakRegulator().regulate(forceSum, forceLimit, speed, kNoCorrection);
    return {out.Ia, out.Ib, out.code == brake::BR_out::Regulated};
}

bool ManualIo::isRtMaster() {
    return rt::isMaster();
}
bool ManualIo::isRtSlave() {
    return rt::isSlave();
}
double ManualIo::remoteTraction() {
    return rt::remoteTraction();
}
void ManualIo::commandForce(double force, double speed) {
    rt::commandForce(force, speed);
}
bool ManualIo::isVirtualCoupling() {
    return virtrt::virtrtmode();
}
// The speed is in m/s. The recuperation screen calls this only while isVirtualCoupling() is true.
void ManualIo::setCoupledTargetV(double speed) {
    virtrt::setTargetV(speed);
}

ManualIo& systemManualIo() {
    // A function-local static is built at the first call, and its initialisation is thread-safe.
    // It outlives the screens that keep a reference to it, as long as they are destroyed before
    // program exit.
    static ManualIo io;
    return io;
}

}  // namespace ui
