#pragma once
/// The motion model's free functions: the motion equation (accelerations and forces from the resistance and gradient
/// tables of the one motion integrator of the loaded route), the model coefficients, the forecast `probeg`, the
/// queries of the speed curves, and the recomputation of the curves. Any thread may call. Each function that reads
/// the integrator takes its lock "Intergator" (recursive, before the route database's speed-limit lock) for its own
/// duration; a forecast holds it for its whole run. Without an integrator each answers the neutral value given here.
#include <string>

#include "facades/integrator.h"
#include "integrator/motion/probeg_records.h"
#include "kernel/util/xv.h"

namespace integrator {

/// Whether a motion integrator exists (under the lock).
bool hasIntegrator();

/// v below 0 gives 0 and above 200 km/h gives 200 km/h, each with a warning; anything else passes. No lock.
double clampVelocity(double v);

// Accelerations, m/s², and forces, N; each clamps v first; 0.0 without an integrator.
double trainAccelSum(double x, double v, bool traction);
double trainForceSum(double x, double v, bool traction);
/// Under traction from an armature current set-point, A, capped by maxForce, N. `position` and `flag` change nothing.
double trainAccelSum(double x, double v, double current, double maxForce, unsigned int position, bool flag);
/// With an applied force, N.
double trainAccelSum(double x, double v, double force);
/// Coasting under the pneumatic brake of a brake-pipe reduction, Pa, with the forecast correction applied.
double trainAccelSum(double x, double v, double pressureDrop, double sinceApplication, double untilRelease);
/// The traction state of a current set-point; false (outputs untouched) without an integrator.
bool tractionState(double current, double maxForce, double v, int position, double* outCurrent, double* outVoltage,
                   double* outForce);

// Resistances, m/s², and the traction characteristics, N.
double mainResistenceTjaga(double v);
double mainResistenceVibeg(double v);
/// m: the coordinate between x1 and x2 where the gradient resistance is least.
double uklonResistenceMin(double x1, double x2);
double electrobrakeForce(double armatureCurrent, double fieldCurrent);
double tractionForce(double current, int position);

// Model coefficients: a value is taken only within (0.25, 2.1).
double getCoefVybeg();  ///< Kv; 0.0 without an integrator
void setCoefVybeg(double k);
double getCoefTraction();  ///< Kt; 0.0 without an integrator
void setCoefTraction(double k);
double getCoefBrake();  ///< Kb; 1.0 without an integrator
/// Kb without the integrator lock (the brake model's callers may hold it); 1.0 without an integrator.
double getCoefBrakeUnlocked();
/// Takes no integrator lock.
void setCoefBrake(double k);
double getEpsilonMistaceCoord();     ///< m, the curve step
double getEpsilonMistaceVelocity();  ///< m/s, the velocity step
bool isConstructed();

// Forecasts.
ProbegResult probeg(ProbegTask task, ProbegForceSource source, ProbegLimitations limitation, ProbegPointArray& points);
ProbegResult probeg(ProbegTask task, TProbegLimitations limitation);
ProbegResult probeg(ProbegTask task, ProbegForceSource source, TProbegLimitations limitation);
ProbegResult probeg(ProbegTask task, ProbegLimitations limitation);
ProbegResult probeg(ProbegTask task, ProbegForceSource source, ProbegLimitations limitation);

// The speed curves at a coordinate, m, in m/s, each with the operating speed limit at x unless said otherwise.
double getVelLimBrake(double x);
double getVelLimBrakeWithoutOperatingVLim(double x);
/// The speed-limit table at the point after the one that holds x.
double getVelLims(double x);
short getVelLimBrakeType(double x);
bool IsVelLimBrakeGorizont(double x);
double getVelLimVybeg(double x);
short getVelLimVybegType(double x);
/// The coasting curve leads to a stop at x.
bool IsVelLimVybegNull(double x);
/// One character for the screens: how v stands to the coasting curve at x; "?" without an integrator.
std::string sGetVelLimVybegType(double x, double v);
double getMinVelLimBrake(double x, double length);
si::xv getMinVelLimBrakePoint(double x, double length);
/// The next feature of the coasting curve ahead of x.
si::xv getMinVel(double x);
/// m: where the coasting section ahead of x ends.
double traceVybegCurve(double x);
/// m: where the braking trace ahead of x ends; v is not used.
double traceBrakeCurve(double x, double v);
double getCalcedFrom();    ///< m, start of the window last recomputed
double getCalcedLength();  ///< m, end of that window

/// Recomputes the curves between two coordinates, m; false while route objects are being recorded, without an
/// integrator or while it is not constructed.
bool restructVlims(double xFrom, double xTo);

// Braking forecasts of the pneumatic brake model.
/// N: the brake force of the model for a reduction, Pa, at v, m/s, and the times since application and until
/// release, s. Works also without an integrator.
double forcePneumoBrake(double pressureDrop, double v, double sinceApplication, double untilRelease, bool corrected);
/// A minimum application followed by the lap position.
ProbegResult getMinPerekrBrake(double x, double v, ProbegPointArray& points);
/// An application until the velocity falls to vEnd, m/s.
ProbegResult getBrakeVEnd(double x, double v, double vEnd, ProbegPointArray& points);
/// The release of an application in force.
ProbegResult getBrakeOtpusk(double x, double v, ProbegPointArray& points);

}  // namespace integrator
