/*
 * Forwards questions and commands to the sensors, condevs, driver, brake, tractor, storage, rt and
 * ui functions and keeps no data itself, so an answer is as fresh as its owner's. Its own logic is
 * small: it narrows values (the section number, enums to int, flags to bool), and a few methods
 * reach several owners in a fixed order, such as those for the test mode, the wheel, traction
 * start and stop, and the listeners. Two questions in a row are two separate reads, so a caller
 * must allow for a change between them. The calls about automatic, shunting and manual mode lead
 * back into the controller:: functions, which pick the controller by role.
 */
#include "controller/core/neighbours.h"

#include "brake/pneumo/pneumo_brake_controller.h"
#include "condevs/traction/traction_2zi5d.h"
#include "condevs/wheelslip/whlsp_grd.h"
#include "controller/functions.h"
#include "controller/logic/driving_logic.h"
#include "facades/brake.h"
#include "facades/groundlink.h"
#include "facades/integrator.h"
#include "facades/recorder.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "integrator/traction/ftc_model.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"

namespace controller {

namespace {
constexpr int kSpeedSensorCogs = 42;
}

// Everything but 1 and 2 collapses to -1, so a raw 0 or 3 both give -1. isSectionDefined() tests
// for a value above 0 and relies on this.
int Neighbours::section() {
    const int s = driver::getActiveSection();
    return s == 1 || s == 2 ? s : -1;
}
bool Neighbours::isConnected() {
    return condevs::isconnected();
}
bool Neighbours::isEquipmentConnected() {
    return driver::isConnected();
}
bool Neighbours::isPneumoBrakeFailure() {
    // Any non-zero value of the flag counts as a failure.
    return condevs::pneumoBdu::stateEX().flag3 != 0;
}
bool Neighbours::isBduOk() {
    return driver::equipMon::isBduOk();
}
bool Neighbours::isAutoRegulationOn() {
    return sensors::theTractionDeviceInfo().isAutoRegulationOn();
}
int Neighbours::controllerPosition() {
    return sensors::theTractionDeviceInfo().controllerPosition();
}
std::uint8_t Neighbours::tdOffMask() {
    return sensors::theTractionDeviceInfo().tdOffMask();
}
std::uint8_t Neighbours::vipOffMask() {
    return sensors::theTractionDeviceInfo().vipOffMask();
}
bool Neighbours::isZeroSpeedSet() {
    return sensors::theTractionDeviceInfo().isZeroSpeedFlag();
}
bool Neighbours::isMaxCurrentSet() {
    return driver::vora::isMaxCurrentSet();
}
int Neighbours::direction() {
    return driver::vora::direction();
}
int Neighbours::electroBrakeScheme() {
    // The enum leaves here as its bare number, so the numbering given in the header depends on the
    // order of the enum's values. Renumbering it would change what the callers see without a
    // compile error.
    return static_cast<int>(sensors::theTractionDeviceInfo().electroBrakeScheme());
}
bool Neighbours::isEmulatorActive() {
    return TrainEmu::isActive();
}
int Neighbours::emulatedBrakePosition() {
    // The pointer is fetched once and tested before use, because there may be no emulated device.
    // The 0 returned then looks the same as a device state numbered 0.
    condevs::IPneumoBrk* device = TrainEmu::pneumoBrk();
    return device != nullptr ? static_cast<int>(device->state()) : 0;
}
bool Neighbours::hasTailUnit() {
    return driver::bhv::exists();
}

// controller::switchOn() takes a result of 0 or less as success and a positive one as failure, so
// the sign of this value matters to callers.
int Neighbours::startRequest() {
    return driver::vora::startRequest();
}
void Neighbours::stopRequest() {
    driver::vora::stopRequest();
}
int Neighbours::setCurrentTraction(double current, int second, double third, int fourth) {
    return driver::vora::setCurrentTraction(current, second, third, fourth);
}
int Neighbours::requestResult() {
    return driver::vora::requestState();
}
// Three owners keep a test flag of their own, and all must get the same value. They are set one
// after another, so for a moment another thread can see the new mode in one and the old mode in
// the next.
void Neighbours::setTestMode(bool on) {
    driver::brd::setTestMode(on);
    driver::vora::setTestMode(on);
    brake::thePneumoBrakeController().setBrdForwarding(on);
}

bool Neighbours::isSI() {
    return sensors::misc::isSI();
}
bool Neighbours::isMaxTraction() {
    return sensors::misc::isMaxTraction();
}
bool Neighbours::isZeroSpeed() {
    return sensors::misc::isZeroSpeed();
}
bool Neighbours::isGV() {
    return sensors::misc::isGV();
}
bool Neighbours::isTM() {
    return sensors::misc::isTM();
}
bool Neighbours::isMachinistIntervention() {
    return sensors::misc::isMachinistIntervention();
}
sensors::kkm::Position Neighbours::brakeValvePosition() {
    return sensors::kkm::position();
}
sensors::alsn::Light Neighbours::light() {
    return sensors::alsn::light();
}
double Neighbours::x() {
    return sensors::dps::x();
}
double Neighbours::v() {
    return sensors::dps::v();
}
bool Neighbours::isStopped() {
    return sensors::dps::isStopped();
}
double Neighbours::pers() {
    return sensors::pressure::Pers();
}
double Neighbours::plin() {
    return sensors::pressure::Plin(consts::OwnSection);
}
double Neighbours::iMax() {
    return sensors::current::IMax();
}
double Neighbours::iarmMin() {
    return sensors::current::IarmMin();
}
void Neighbours::setWheel(double diameter) {
    // The sensor takes the diameter and the cog count together, so the constant goes along on
    // every wheel change.
    sensors::dps::init(diameter, kSpeedSensorCogs);
    // The coordinate is read back and set to itself: the position stays, but the listeners are
    // told after the new wheel is in force.
    sensors::dps::setX(sensors::dps::x(), true);
    // The traction characteristics get the same diameter as the speed sensor. Updating just one of
    // the two would leave speed and force computed for different wheels.
    ftcont::setBandage(diameter);
}

bool Neighbours::isRouteLoaded() {
    return storage::isConstructed();
}
double Neighbours::trainLength() {
    // The kind is fixed to the single train, so the length does not grow when distributed traction
    // couples another one.
    return integrator::trainLength(integrator::TrainKind::Single);
}
bool Neighbours::isWeightAbove500t() {
    return storage::train::isWeightAbove500t();
}
storage::nsections::elem Neighbours::nearestNeutralSection(double x) {
    return storage::nsections::findNearestForward(x);
}
storage::stations::elem Neighbours::nearestStationBehind(double x) {
    return storage::stations::findNearestBackword(x);
}
bool Neighbours::markStationPassed(double x, double dayTime) {
    return storage::stations::setTimeRealAt(x, nullptr, dayTime);
}
// The text is made in two steps: the coordinate is first turned into a kilometre and piket, and
// that result is then formatted.
std::string Neighbours::kmPiketText(double x) {
    return storage::formatKmPiket(storage::FindKmPiketByCoord(x));
}

void Neighbours::tractionOperate(double speed, double forceLimit, int op, double currentLimit) {
    condevs::traction::operate(speed, forceLimit, op, currentLimit);
}
void Neighbours::tractionReset() {
    condevs::traction::Reset();
}
void Neighbours::tractionCoast() {
    condevs::traction::setVibeg();
}
bool Neighbours::isTractionFree() {
    return condevs::traction::isFree();
}
void Neighbours::setPretripTractionVerdict(int verdict) {
    condevs::theTraction().setTractionTest(verdict);
}
// The wheel-slip guard starts after the traction process, and stopTraction() must undo both. A
// start without the matching stop leaves the guard running.
void Neighbours::startTraction() {
    tractor::start();
    condevs::theWhlspGrd().start();
}
void Neighbours::stopTraction(bool shutdown) {
    if (shutdown)
        tractor::shutdown();
    else
        tractor::stop();
    // Both branches end here, so the guard is stopped whichever way the traction process was
    // ended, and it goes on running until that call has returned.
    condevs::theWhlspGrd().stop();
}

void Neighbours::startBraking() {
    brake::startDirector();
}
void Neighbours::stopBraking() {
    brake::stopDirector();
}
void Neighbours::resetBraking(bool keep) {
    brake::resetBraking(keep);
}
bool Neighbours::isBrakingActivity() {
    return brake::isBrakingActivity();
}
void Neighbours::startPneumoController() {
    brake::startPneumoController();
}
void Neighbours::pneumoCommand(condevs::PneumoCmd::Kind kind, double value, int source) {
    // Kind and value travel together as one command, while the source is passed beside it to tell
    // the brake controller who is asking.
    brake::thePneumoBrakeController().setCommand({kind, value}, source);
}
double Neighbours::pzar() {
    return brake::getPzar();
}
void Neighbours::updatePzar() {
    brake::thePneumoBrakeController().updatePzar();
}
bool Neighbours::isOwnBraking() {
    return brake::isOwnBraking();
}

bool Neighbours::isRtMaster() {
    return rt::isMaster();
}
bool Neighbours::isRtSlave() {
    return rt::isSlave();
}
bool Neighbours::isRtOff() {
    return rt::isOff();
}
void Neighbours::commandForce(double force, double speed) {
    rt::commandForce(force, speed);
}
void Neighbours::sendUrgent() {
    rt::sendUrgent();
}
int Neighbours::rtRouteStatus() {
    // The comparison result is an enum with three outcomes. Testing the number as a bool would
    // take "different" (1) for a match, since only 2 means equal.
    return static_cast<int>(rt::isRouteCorrect());
}
int Neighbours::channelLinkStatus(int channel) {
    return rt::channelLinkStatus(channel);
}
bool Neighbours::hasRemoteSulCause() {
    return rt::hasRemoteSulCause();
}
int Neighbours::remoteSulCause() {
    return rt::remoteSulCause();
}
bool Neighbours::isRemoteAutoDrive() {
    return rt::isRemoteAutoDrive();
}
void Neighbours::onShuntingModeOff() {
    rt::onShuntingModeOff();
}
bool Neighbours::isFollower() {
    return virtrt::virtrtslave();
}
int Neighbours::forwardRouteStatus() {
    return static_cast<int>(virtrt::isForwardTrainRouteCorrect());
}
ui::Sound Neighbours::causeSound(int cause) {
    return rt::causeSound(cause);
}

void Neighbours::message(std::string_view caption, std::string_view text, int a, int b, int c, int d) {
    ui::message(caption, text, a, b, c, d);
}
void Neighbours::play(ui::Sound sound) {
    ui::play(sound);
}
int Neighbours::userMode() {
    return ui::getMode();
}
void Neighbours::setFrameMode(int mode) {
    ui::setFrameMode(mode);
}
void Neighbours::raiseModemRequest() {
    // Without a modem the call does nothing and reports nothing back.
    if (groundlink::hasModem()) groundlink::raiseRequest();
}
void Neighbours::requestControllerRecord() {
    recorder::requestControllerRecord();
}
void Neighbours::clearTailUnitTest() {
    driver::bhv::clearBeforeRunResults();
}

// The namespace prefix is needed here and in the next three methods. Inside the class the plain
// name would find the member itself, and the call would recurse without end.
bool Neighbours::isAuto() {
    return controller::isAuto();
}
bool Neighbours::isShuntingMode() {
    return controller::isShuntingMode();
}
void Neighbours::setShuntingMode(bool on) {
    controller::setShuntingMode(on);
}
void Neighbours::setManualTraction(bool on) {
    controller::setManualTraction(on);
}
void Neighbours::rememberReadyCartridge() {
    // The argument is the reset flag: false records the cartridge as ready, whereas
    // controller::setAutoBan(true) sends true through the same function.
    controller::updateReadyCartridge(false);
}

bool Neighbours::isMonitorNearSection() {
    return nsec::isNearSection();
}

// The lists are filled one by one, so a sensor event may arrive before the driver listener is
// registered. The listeners must be ready for calls before they are passed in.
void Neighbours::addListeners(sensors::ISensorListener* sensor, condevs::IConnectListener* connect,
                              driver::IDriverListener* driver) {
    sensors::addListener(sensor);
    condevs::addConnectListener(connect);
    driver::registerListener(driver);
}
// Must get the same three pointers as addListeners(), and before the objects behind them are
// destroyed, as controller::destroy() does.
void Neighbours::removeListeners(sensors::ISensorListener* sensor, condevs::IConnectListener* connect,
                                 driver::IDriverListener* driver) {
    sensors::removeListener(sensor);
    condevs::removeConnectListener(connect);
    driver::removeListener(driver);
}

Neighbours& neighbours() {
    // Built on the first call, which C++ makes safe when several threads arrive together. The
    // object has no fields, so sharing it needs no lock here.
    static Neighbours world;
    return world;
}

}  // namespace controller
