#pragma once
/// What braking control asks of the motion model: the speed curves, the profile and force sums, the brake
/// coefficient, the corrector, and motion forecasts. Each runs under the integrator's lock; without an integrator
/// each answers its neutral value (0, false, a zero point, a zero forecast record that avoids the limit).
#include <cstdint>
#include <string>

#include "facades/integrator.h"

namespace integrator {

short getVelLimBrakeType(double x);
short getVelLimVybegType(double x);
/// One character for the screens: how v stands to the coasting curve at x.
std::string sGetVelLimVybegType(double x, double v);
double getPitfall();  ///< m/s, the allowed dip below the speed curves
/// The lowest braking-curve speed over [x, x + length], m/s, and its coordinate, m.
void getMinVelLimBrakePoint(double x, double length, double& xMin, double& vMin);
/// The profile over the length ahead of x has no descent.
bool IsNotDescent(double x, double length);
/// N, the grade and resistance forces on the train in force.
double trainForceSum(double x, double v, bool traction);
/// N, the electric-brake force of all motors for the currents, A.
double electrobrakeForce(double armatureCurrent, double fieldCurrent);
double getCoefBrake();
void setCoefBrake(double k);

/// One forecast as braking control describes it; the kinds are those of the motion model's records.
struct BrakeForecast {
    double x = 0.0, v = 0.0;   ///< m, m/s: the start
    std::int32_t endKind = 0;  ///< 0 after `endValue` s, 1 at the coordinate `endValue`
    double endValue = 0.0;
    std::int32_t forceKind = 0;          ///< 0 coasting, 1 pneumatic, 3 full electric, 4 present electric, 5 external
    std::int32_t external = 0;           ///< for kind 5: 0 the brake-position table, 1 the least electric force
    double dP = 0.0, t0 = 0.0, T = 0.0;  ///< the pneumatic step: Pa, s, s
    std::int32_t limitKind = 0;          ///< 0 stop, 1 braking curve, 3 band
    double lower = 0.0, upper = 0.0;     ///< m/s
};
/// How it went: the points as (x, v) pairs, m and m/s.
struct BrakeForecastResult {
    double beginX = 0.0, beginV = 0.0, endX = 0.0, endV = 0.0, time = 0.0;
    double minX = 0.0, minV = 0.0, maxX = 0.0, maxV = 0.0;
    double curveX = 0.0, curveV = 0.0;  ///< the first point above the braking curve; the start when none
    double limitX = 0.0, limitV = 0.0;  ///< the first point at the speed limit; the start when none
    bool avoidsLimit = true;
    std::int32_t reason = 0;  ///< 0 the end reached, 1 upper, 2 lower, 3 idle
};
BrakeForecastResult brakeForecast(const BrakeForecast& forecast);
/// A braking with a first step from (x, v) down to vEnd (0: to a stop).
BrakeForecastResult brakeForecastVEnd(double x, double v, double vEnd);
/// A minimum first step with lap, then release.
BrakeForecastResult brakeForecastMinPerekr(double x, double v);

}  // namespace integrator

namespace corrector {
/// Hands a measured pneumatic-brake coefficient to the motion model's corrector.
void putCoefBrake(double k);
}  // namespace corrector
