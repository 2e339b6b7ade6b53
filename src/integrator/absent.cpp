// The motion model is not built yet: these answer as a model with no integrator and empty trains. The file goes
// when the motion model comes.
#include "facades/integrator.h"

namespace integrator {

void construct() {}
bool recalcCurves(double, double) {
    return false;
}
bool rebuild(bool) {
    return false;
}

os::CMutex& lock() {
    static os::CMutex mutex("Intergator");
    return mutex;
}

}  // namespace integrator

// No motion model: no process, no corrector, no integrator, a level track and an empty consist.
namespace integrator {
void startOfl() {}
void stopOfl() {}
void createCorrector() {}
void destroyCorrector() {}
void destroy() {}
double trainForceSumSingle(double, double, bool) {
    return 0.0;
}
bool IsNotClimb(double, double) {
    return false;
}
double uklonResistence(double) {
    return 0.0;
}
}  // namespace integrator

// No speed curves and no forecasts: every curve is 0 and a forecast is the zero record.
namespace integrator {
double getVelLims(double) {
    return 0.0;
}
double getVelLimBrake(double) {
    return 0.0;
}
double getVelLimVybeg(double) {
    return 0.0;
}
bool IsVelLimBrakeGorizont(double) {
    return false;
}
bool IsVelLimVybegNull(double) {
    return false;
}
double traceBrakeCurve(double, double) {
    return 0.0;
}
si::xv getMinVel(double) {
    return {};
}
double fractureLookAhead(double) {
    return 0.0;
}
int maxProfileFractureAhead(double, double) {
    return 0;
}
double trainAccelSum(double, double, bool) {
    return 0.0;
}
double trainAccelSum(double, double, double, double, int, bool) {
    return 0.0;
}
ProbegLimitations::ProbegLimitations(std::int32_t kind_, double lower, double upper)
    : kind(kind_), vmin(lower), vmax(upper) {}
ProbegResult probeg(const ProbegTask&, const ProbegForceSource&, const ProbegLimitations&) {
    return {};
}
}  // namespace integrator

// No motion model for braking control: no curve kinds, no forces, and forecasts that end at once.
#include "facades/integrator_forecast.h"

namespace integrator {
short getVelLimBrakeType(double) {
    return 0;
}
short getVelLimVybegType(double) {
    return 0;
}
std::string sGetVelLimVybegType(double, double) {
    return "?";
}
double getPitfall() {
    return 0.0;
}
void getMinVelLimBrakePoint(double, double, double& xMin, double& vMin) {
    xMin = vMin = 0.0;
}
bool IsNotDescent(double, double) {
    return false;
}
double trainForceSum(double, double, bool) {
    return 0.0;
}
double electrobrakeForce(double, double) {
    return 0.0;
}
double getCoefBrake() {
    return 1.0;
}
void setCoefBrake(double) {}
BrakeForecastResult brakeForecast(const BrakeForecast&) {
    return {};
}
BrakeForecastResult brakeForecastVEnd(double, double, double) {
    return {};
}
BrakeForecastResult brakeForecastMinPerekr(double, double) {
    return {};
}
}  // namespace integrator

// No corrector to tell.
namespace corrector {
void putCoefBrake(double) {}
void onCoordChanged() {}
}  // namespace corrector
