/*
 * Answers each question of the sensors by asking the module that owns the data, mostly with a
 * single call. The object has no fields and takes no lock itself, so the answers of two calls may
 * belong to different moments. Where the owner's type is a record or an enumeration, the method
 * turns it into a plain struct, pair, text or number, which keeps the storage and device types out
 * of the sensors' interface. A few methods go the other way and pass limits, the wheelspin state,
 * messages or a new coordinate to their owners.
 */
#include "sensors/base/neighbours.h"

#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/integrator.h"
#include "facades/rt.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "integrator/traction/ftc_model.h"
#include "kernel/settings/kernel_values.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"

namespace sensors {

int Neighbours::sectionCount() {
    // The count is passed on as it stands; sectionsInUse in motor_index.h raises 0 or below to 1
    // before a table index is built from it.
    return controller::amountLocoSections();
}
int Neighbours::cabSectionFlag() {
    // The byte is not checked here. cabMotorIndex accepts only 0 and 1 and answers -1 for any
    // other flag, so its callers must expect that.
    return driver::vora::answerData()[4];
}
int Neighbours::activeSection() {
    return driver::getActiveSection();
}
int Neighbours::electroBrakeScheme() {
    return driver::vora::electroBrakeScheme();
}

bool Neighbours::hasSpeedObject() {
    return driver::vora::hasSpeed();
}
double Neighbours::speedObjectSpeed() {
    return driver::vora::speed();
}
double Neighbours::speedObjectDistance() {
    return driver::vora::distance();
}
double Neighbours::speedObjectAcceleration() {
    return driver::vora::acceleration();
}
bool Neighbours::klubSpeedKmh(std::uint16_t& kmh) {
    return driver::klubSpeedKmh(kmh);
}

double Neighbours::velocityCoef() {
    return controller::velocityCoef();
}
bool Neighbours::isShuntingMode() {
    return controller::isShuntingMode();
}
bool Neighbours::needPretripTest() {
    return controller::needPretripTest();
}
bool Neighbours::isYellowMainTrackMode() {
    return controller::isYellowMainTrackMode();
}
bool Neighbours::isYellowFlashMode() {
    return controller::isYellowFlashMode();
}
bool Neighbours::isCheckMashinistInterrupt() {
    return controller::isCheckMashinistInterrupt();
}
bool Neighbours::isMachinistInterruptDirect() {
    return controller::isMachinistInterruptDirect();
}

bool Neighbours::isRtOff() {
    return rt::isOff();
}
bool Neighbours::isRtSlave() {
    return rt::isSlave();
}
double Neighbours::rtPartnerSpeed() {
    return rt::correctedDpsScale();
}

double Neighbours::nearestSignalAhead(double x) {
    return storage::svetofor::findNearestForward(x);
}
int Neighbours::signalTypeAhead(double x) {
    return storage::svetofor::findElemNearestForward(x).type;
}
double Neighbours::nearestSignalBehind(double x) {
    return storage::svetofor::findNearestBackword(x);
}
std::string Neighbours::kmPiketText(double x) {
    return storage::findKmPiket(x).Format();
}
bool Neighbours::isCheckUkk() {
    return controller::isCheckUKK();
}
std::pair<int, int> Neighbours::kmPiket(double x) {
    const storage::KmPiket position = storage::FindKmPiketByCoord(x);
    return {position.km, position.pk};
}
double Neighbours::routeLength() {
    // The local reference is tested and then used, so the length comes from the very route that
    // passed the test, even if the current route is replaced meanwhile.
    const storage::RouteRef route = storage::getCurrentWd();
    return route ? route->getLength() : 0.0;
}
std::vector<Neighbours::GpsPoint> Neighbours::gpsCorrectionPoints() {
    std::vector<GpsPoint> points;
    // The reference stays in scope for the whole loop and keeps the route while its points are
    // read. The points are copied out, so the caller's list does not depend on the route
    // afterwards. Without a route the list is empty.
    if (const storage::RouteRef route = storage::getCurrentWd()) {
        for (const storage::CGPScorrection& point : route->spoGPSCorrections())
            points.push_back({point.beginCoord(), point.getType(), point.getLatitude(), point.getLongitude()});
    }
    return points;
}

namespace {
Neighbours::Signal signalOf(const storage::svetofor::elem& e) {
    // The braces fill Signal by position. Coordinate and speed are both doubles, so reordering the
    // fields of Signal would still compile and swap them silently.
    return {e.x, e.vel, e.type};
}
}  // namespace
Neighbours::Signal Neighbours::signalAheadOf(double x) {
    // One lookup supplies coordinate, speed and type together, so they belong to one signal.
    // nearestSignalAhead and signalTypeAhead are two separate lookups.
    return signalOf(storage::svetofor::findElemNearestForward(x));
}
Neighbours::Signal Neighbours::signalBehindOf(double x) {
    return signalOf(storage::svetofor::findElemNearestBackword(x));
}
double Neighbours::databaseLength() {
    return storage::dataBaselength();
}
int Neighbours::cabLight() {
    return alsn::light();
}
int Neighbours::cabPreviousLight() {
    return alsn::light_previous();
}
bool Neighbours::isStopped() {
    return dps::isStopped();
}
void Neighbours::addCabSignalLimits(const std::vector<CabLimit>& limits) {
    std::vector<storage::vlims::DinamicVelLimElem> list;
    for (const CabLimit& l : limits) {
        storage::vlims::DinamicVelLimElem e = storage::vlims::DinamicVelLimElem(l.begin, l.end, l.v);
        // The constructor is given only the range and the speed, so the kind is set separately. It
        // must stay within 0 to 3, the kinds that hasCabSignalLimits and removeCabSignalLimits ask
        // for.
        e.kind = l.kind;
        list.push_back(e);
    }
    // The whole list goes over in one call after the loop, also when it is empty; adding the
    // limits one at a time would make a separate call for each.
    storage::vlims::addDynVlims(list);
}
bool Neighbours::hasCabSignalLimits() {
    return storage::vlims::hasDynVlimsOfKinds0to3();
}
void Neighbours::removeCabSignalLimits() {
    storage::vlims::removeDynVlimsKinds0to3();
}
void Neighbours::recalcCurves(double from, double to) {
    storage::recalcIntegratorCurves(false, from, to);
}
double Neighbours::maxVelocity() {
    return storage::getMaxVelocity();
}
double Neighbours::maxVLim() {
    return storage::vlims::getMaxVLim();
}
double Neighbours::vlimCoef() {
    return controller::getVLimCoef();
}
bool Neighbours::limitNextTo(double x, double& v) {
    const storage::vlims::elem e = storage::vlims::findElemNextToCoord(x, true);
    // The speed is written even when no limit was found, so a caller must look at the result
    // before it uses v.
    v = e.vel;
    return e.found;
}
double Neighbours::limitAt(double x) {
    return storage::vlims::findElem(x).vel;
}
double Neighbours::trainMass() {
    return integrator::trainMass(integrator::TrainKind::Single);
}
bool Neighbours::isVirtualFollower() {
    return virtrt::virtrtslave();
}
bool Neighbours::forwardTrainInfoActual() {
    return virtrt::isForwardTrainInfoActual();
}
int Neighbours::forwardTrainLight() {
    return virtrt::forwardTrainAlsnLight();
}
double Neighbours::forwardTrainV() {
    return virtrt::forwardTrainV();
}
double Neighbours::forwardTrainDist() {
    return virtrt::forwardTrainDist();
}
double Neighbours::forwardTrainClearTime() {
    return controller::getForwardTrainClearTime();
}

bool Neighbours::devicesConnected() {
    return condevs::isconnected();
}
int Neighbours::pneumoBduState() {
    // The cast passes the enumeration's number on, so renumbering the states would change what the
    // callers receive without a compile error.
    return static_cast<int>(condevs::pneumoBdu::state());
}
bool Neighbours::isTractionScheme() {
    return condevs::traction::isTractionScheme();
}
int Neighbours::fieldWeakeningStage() {
    return condevs::traction::GetOp();
}
double Neighbours::tractionForce(double iarm, int stage) {
    return ftcont::tractionForce(iarm, stage);
}
double Neighbours::electrobrakeForce(double iarm, double ifld) {
    return ftcont::electrobrakeForce(iarm, ifld);
}
void Neighbours::setWheelspin(bool spinning) {
    condevs::setWheelspin(spinning);
}

void Neighbours::popup(std::string_view caption, std::string_view text) {
    // Differs from messageBox below only in the ui function called; the display arguments are the
    // same and should be kept alike.
    ui::message(caption, text, 4, 1, 1, 0);
}
void Neighbours::messageBox(std::string_view caption, std::string_view text) {
    ui::messageBox(caption, text, 4, 1, 1, 0);
}
int Neighbours::userMode() {
    return ui::getMode();
}
bool Neighbours::changeCoordinateFromGps(double x) {
    return ui::changeCoordinateFromGps(x);
}

double Neighbours::x() {
    return dps::x();
}
double Neighbours::v() {
    return dps::v();
}
// Asks the sensor object itself, whereas v() goes through the dps functions, where the driving
// speed may be the partner's (see drivingSpeed). The two can therefore differ.
double Neighbours::sensorSpeed() {
    return theDpsSensor().vSensor();
}
bool Neighbours::isExternalXUsed() {
    return theDpsSensor().isExternalXUsed();
}
void Neighbours::setCoord(double x, bool inform) {
    // DpsSensor::setX alone would change only the sensor's offset and inform its listeners.
    kernel::setCoord(x, inform);
}
void Neighbours::startImpulseCorrection() {
    dps::coordCorrectionImpuls();
}

Neighbours& neighbours() {
    // Built on the first call, which the language makes safe between threads, and shared by all
    // callers from then on.
    static Neighbours world;
    return world;
}

}  // namespace sensors
