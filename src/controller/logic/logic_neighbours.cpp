// The system's answers to what the driving logic and its strategies ask beyond the controller core.
#include "brake/director/braker_director.h"
#include "brake/pneumo/pneumo_brake_controller.h"
#include "condevs/connection/connection.h"
#include "condevs/params/named_params.h"
#include "controller/core/neighbours.h"
#include "controller/functions.h"
#include "controller/settings/brake_settings.h"
#include "facades/brake.h"
#include "facades/controller.h"
#include "facades/groundlink.h"
#include "facades/integrator.h"
#include "facades/rt.h"
#include "facades/system.h"
#include "facades/virtrt.h"
#include "integrator/motion/motion.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/loading/schedule_acceptance.h"

namespace controller {

// The sensor answers here are fetched anew on every call and nothing is kept, so two calls within
// one step may disagree. A decision that uses a value twice has to hold on to the first answer.
bool Neighbours::isStoppedSensor() {
    return sensors::dps::isStopped();
}
double Neighbours::iarmMean() {
    return sensors::current::IarmMean();
}
int Neighbours::electricSchemeState() {
    return sensors::current::electricSchemeCurrentState();
}
double Neighbours::ucat() {
    return sensors::voltage::Ucat();
}
std::string Neighbours::lightStatusText() {
    return sensors::alsn::lightStatusString();
}

// The storage lookups below pass x on without asking this first, so a caller that depends on a
// constructed route checks it itself.
bool Neighbours::isRouteConstructed() {
    return storage::isConstructed();
}
double Neighbours::dataLength() {
    return storage::dataBaselength();
}
double Neighbours::dataLengthPost() {
    return storage::dataBaselengthPost();
}
// The record comes back by value, so the caller holds its own copy and can keep it between steps.
storage::svetofor::elem Neighbours::signalAhead(double x) {
    return storage::svetofor::findElemNearestForward(x);
}
storage::brkchk::elem Neighbours::brakeTestPlace(double x) {
    return storage::brkchk::findNearestForward(x);
}
storage::stations::elem Neighbours::stationAhead(double x) {
    return storage::stations::findNearestForward(x);
}
// A separate storage query, not a filter over stationAhead: for the same x the two may name
// different stations.
storage::stations::elem Neighbours::stopAhead(double x) {
    return storage::stations::findNearestStopForward(x);
}
// The second argument is fixed here, so a strategy cannot choose it.
storage::vlims::elem Neighbours::limitAfter(double x) {
    return storage::vlims::findElemNextToCoord(x, true);
}
// Only a number comes back, here and in pereezdAhead, with no found flag such as a neutral section
// carries. Whatever storage answers when nothing lies ahead reaches the caller unchanged.
double Neighbours::ponabAhead(double x) {
    return storage::ponab::findNearestForward(x);
}
double Neighbours::pereezdAhead(double x) {
    return storage::pereezd::findNearestForward(x);
}
double Neighbours::maxVLim() {
    return storage::vlims::getMaxVLim();
}
// Only the master gets the Rt length. Every other role, a slave as well as a train outside
// distributed traction, gets the Single length. NSecPlanner adds the result to its search distance
// when it runs on the master.
double Neighbours::trainInUseLength() {
    return integrator::trainLength(rt::isMaster() ? integrator::TrainKind::Rt : integrator::TrainKind::Single);
}
// All three arguments are fixed, so a strategy can ask for the recalculation but cannot shape it.
void Neighbours::recalcCurves() {
    storage::recalcIntegratorCurves(false, 0.0, 0.0);
}
double Neighbours::departureFromFirstStation() {
    return storage::getDepartureFromFirstStation();
}
void Neighbours::setDepartureFromFirstStation(double dayTime) {
    storage::setDepartureFromFirstStation(dayTime);
}
bool Neighbours::isTripStarted() {
    return groundlink::isTripStarted();
}
void Neighbours::setTripStarted(bool on) {
    groundlink::setTripStarted(on);
}

double Neighbours::velLims(double x) {
    return integrator::getVelLims(x);
}
double Neighbours::velLimBrake(double x) {
    return integrator::getVelLimBrake(x);
}
double Neighbours::velLimVybeg(double x) {
    return integrator::getVelLimVybeg(x);
}
double Neighbours::velLimBrakeWithoutOperating(double x) {
    return integrator::getVelLimBrakeWithoutOperatingVLim(x);
}
int Neighbours::velLimBrakeType(double x) {
    return integrator::getVelLimBrakeType(x);
}
bool Neighbours::isVybegNull(double x) {
    return integrator::IsVelLimVybegNull(x);
}
bool Neighbours::isBrakeGorizont(double x) {
    return integrator::IsVelLimBrakeGorizont(x);
}
std::string Neighbours::vybegTypeText(double x, double v) {
    return integrator::sGetVelLimVybegType(x, v);
}
double Neighbours::traceBrakeCurve(double x, double v) {
    return integrator::traceBrakeCurve(x, v);
}
double Neighbours::traceVybegCurve(double x) {
    return integrator::traceVybegCurve(x);
}
si::xv Neighbours::minVel(double x) {
    return integrator::getMinVel(x);
}
// Coordinate and speed come back together, so the caller can weigh how far the lowest point lies
// as well as how low it is.
si::xv Neighbours::minVelLimBrakePoint(double x, double length) {
    return integrator::getMinVelLimBrakePoint(x, length);
}
double Neighbours::pitfall() {
    return integrator::getPitfall();
}
double Neighbours::coordEpsilon() {
    return integrator::getEpsilonMistaceCoord();
}
double Neighbours::calcedFrom() {
    return integrator::getCalcedFrom();
}
double Neighbours::calcedLength() {
    return integrator::getCalcedLength();
}
bool Neighbours::isNotClimb(double x, double length) {
    return integrator::IsNotClimb(x, length);
}
double Neighbours::uklon(double x) {
    return integrator::uklonResistence(x);
}
double Neighbours::fractureLookAhead(double v) {
    return integrator::fractureLookAhead(v);
}
int Neighbours::maxProfileFractureAhead(double x, double length) {
    return integrator::maxProfileFractureAhead(x, length);
}
double Neighbours::weightClassVelMargin() {
    return integrator::weightClassVelMargin();
}
// The integrator's dummy array fills the last argument, so callers get no array through this
// interface and work from the returned result alone, as NSecPlanner does with end.x and end.v.
integrator::ProbegResult Neighbours::probeg(const integrator::ProbegTask& task,
                                            const integrator::ProbegForceSource& force,
                                            const integrator::ProbegLimitations& limits) {
    return integrator::probeg(task, force, limits, integrator::dummy_parray);
}
// Five doubles stand in a row before the flag, so two swapped arguments would still compile. The
// order is position, speed, target position, target speed, then dt.
integrator::ProbegAutoResult Neighbours::probegAuto(double x, double v, double target, double vTarget, double dt,
                                                    bool signalsMode, double vCoast) {
    return integrator::probegAuto(x, v, target, vTarget, dt, signalsMode, vCoast, integrator::dummy_parray);
}

tractor::CComand Neighbours::currentTractionCommand() {
    return tractor::getCurrentCommand();
}
void Neighbours::sendTractionCommand(const tractor::CComand& command) {
    tractor::sendCommand(command);
}
bool Neighbours::isPodkatActive() {
    return tractor::isPodkatActive();
}
si::xv Neighbours::podkat() {
    return tractor::getPodkat();
}
// In seconds. NSecPlanner adds it to the length of its coasting forecast and raises it to at least
// 40 s while isRecupSchemeOn holds.
double Neighbours::tractionReleaseTime() {
    return tractor::getTractionOffTime();
}
double Neighbours::commandTargetSpeed(const tractor::CComand& command) {
    return tractor::getTargetVelocity(command);
}
// Describes the command that is passed in, whereas currentCommandText takes no argument and asks
// the traction process for its own text.
std::string Neighbours::commandText(const tractor::CComand& command) {
    return tractor::getCommandStringRus(command);
}
std::string Neighbours::currentCommandText() {
    return tractor::getCommandString();
}
double Neighbours::tractionFMax() {
    return condevs::traction::GetFMax();
}
// Looked up by index in the named regulator parameters on every call, the same table in which
// setDriverForceLimit changes cFtMax. tractionFMax above does not go through that table here.
double Neighbours::tractionUBAUMax() {
    return condevs::tractionRegParams()[condevs::TractionRegParams::cUBAUMax];
}
bool Neighbours::isRecupSchemeOn() {
    return condevs::recup::isSchemeOn();
}

bool Neighbours::isDirectorBraking() {
    return brake::theBrakerDirector().isBrakingActivity();
}
// Goes through the free function brake::operate, while the queries around it ask the director
// object directly.
void Neighbours::directorOperate(const brake::command& command) {
    brake::operate(command);
}
double Neighbours::directorTargetSpeed() {
    return brake::theBrakerDirector().getTargetSpeed();
}
std::string Neighbours::directorTargetText() {
    return brake::theBrakerDirector().getTargetText();
}
bool Neighbours::isValidBrakeVelocity(double v) {
    return brake::theBrakerDirector().isValidVelocity(v);
}
int Neighbours::pneumoBrakeState() {
    return brake::pneumoBrakeController_getPBstate();
}

// NSecPlanner calls this once per zone, on the step that enters it and only on the master, not on
// every step inside.
void Neighbours::syncCoord() {
    rt::syncCoord();
}
// The distance and the speeds of the train ahead are returned below without consulting this
// answer, so a caller that must not act on outdated data asks here first.
bool Neighbours::isForwardTrainInfoActual() {
    return virtrt::isForwardTrainInfoActual();
}
bool Neighbours::isForwardTrainEmergency() {
    return virtrt::isForwardTrainEmergency();
}
bool Neighbours::isForwardTrainKkmRunning() {
    return virtrt::isForwardTrainKkmRunning();
}
double Neighbours::forwardTrainDist() {
    return virtrt::forwardTrainDist();
}
double Neighbours::forwardTrainV() {
    return virtrt::forwardTrainV();
}
double Neighbours::forwardTrainTargetV() {
    return virtrt::forwardTrainTargetV();
}
void Neighbours::sendEventCode(int code) {
    openSystem::sendEventCode(code);
}
void Neighbours::groundEvent(int event) {
    groundlink::informListeners(event);
}
bool Neighbours::hasModem() {
    return groundlink::hasModem();
}
void Neighbours::reportStationPassed(std::uint16_t scheduleId, int esrCode) {
    groundlink::reportStationPassed(scheduleId, esrCode);
}
// The second argument is always true from here, and the integer result is passed back
// uninterpreted.
int Neighbours::tryToLoadSchedule(const std::string& station) {
    return storage::tryToLoadSchedule(station, true);
}
int Neighbours::trainNumber() {
    return groundlink::storedTrainNumber();
}

// Both settings are asked for on every call, with no copy held in this class.
double Neighbours::brakeCurveMargin() {
    return ui::brakeCurveMargin();
}
double Neighbours::followerTimeGap() {
    return ui::followerTimeGap();
}

// The namespace qualifier matters in this group. Inside the member the plain name would find the
// member itself, so without controller:: this call would recurse endlessly instead of reaching the
// free function.
bool Neighbours::isExtrimBraking() {
    return controller::isExtrimBraking();
}
void Neighbours::extrimBraking() {
    controller::extrim_braking();
}
void Neighbours::switchOff(bool keepTraction) {
    controller::switchOff(keepTraction);
}
// The holder arrives as a plain int and is cast back to ElectroHolder without a range check.
// Callers therefore start from the enum, as NSecPlanner does with its kHolder constant.
void Neighbours::holdElectroOff(int holder, bool hold) {
    controller::holdElectroOff(static_cast<ElectroHolder>(holder), hold);
}
bool Neighbours::isPoUdaleniju() {
    return controller::isPoUdaleniju();
}
bool Neighbours::needPretripTest() {
    return controller::needPretripTest();
}
bool Neighbours::isBrkTestModeActive() {
    return controller::isBrkTestModeActive();
}

}  // namespace controller
