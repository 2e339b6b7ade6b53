#pragma once
/// The motion model's free functions: the motion equation (accelerations and forces from the resistance and gradient
/// tables of the one motion integrator of the loaded route), the model coefficients, the forecast `probeg`, the
/// queries of the speed curves, and the recomputation of the curves. Any thread may call. Each function that reads
/// the integrator takes its lock "Intergator" (recursive, before the route database's speed-limit lock) for its own
/// duration; a forecast holds it for its whole run. Without an integrator each answers the neutral value given here.
#include <string>

#include "facades/integrator.h"
#include "integrator/motion/probeg_records.h"
#include "kelvo/api.h"
#include "kernel/util/xv.h"

namespace integrator {

/// Whether a motion integrator exists (under the lock).
bool hasIntegrator();

/// v below 0 gives 0 and above 200 km/h gives 200 km/h, each with a warning; anything else passes. No lock.
KELVO_API double clampVelocity(double v);

// Accelerations, m/s², and forces, N; each clamps v first; 0.0 without an integrator.
KELVO_API double trainAccelSum(double x, double v, bool traction);
KELVO_API double trainForceSum(double x, double v, bool traction);
/// Under traction from an armature current set-point, A, capped by maxForce, N. `position` and `flag` change nothing.
KELVO_API double trainAccelSum(double x, double v, double current, double maxForce, unsigned int position, bool flag);
/// With an applied force, N.
KELVO_API double trainAccelSum(double x, double v, double force);
/// Coasting under the pneumatic brake of a brake-pipe reduction, Pa, with the forecast correction applied.
KELVO_API double trainAccelSum(double x, double v, double pressureDrop, double sinceApplication, double untilRelease);
/// The traction state of a current set-point; false (outputs untouched) without an integrator.
KELVO_API bool tractionState(double current, double maxForce, double v, int position, double* outCurrent,
                             double* outVoltage, double* outForce);

// Resistances, m/s², and the traction characteristics, N.
KELVO_API double mainResistenceTjaga(double v);
KELVO_API double mainResistenceVibeg(double v);
/// m: the coordinate between x1 and x2 where the gradient resistance is least.
KELVO_API double uklonResistenceMin(double x1, double x2);
KELVO_API double electrobrakeForce(double armatureCurrent, double fieldCurrent);
KELVO_API double tractionForce(double current, int position);

// Model coefficients: a value is taken only within (0.25, 2.1).
KELVO_API double getCoefVybeg();  ///< Kv; 0.0 without an integrator
KELVO_API void setCoefVybeg(double k);
KELVO_API double getCoefTraction();  ///< Kt; 0.0 without an integrator
KELVO_API void setCoefTraction(double k);
KELVO_API double getCoefBrake();  ///< Kb; 1.0 without an integrator
/// Kb without the integrator lock (the brake model's callers may hold it); 1.0 without an integrator.
KELVO_API double getCoefBrakeUnlocked();
/// Takes no integrator lock.
KELVO_API void setCoefBrake(double k);
KELVO_API double getEpsilonMistaceCoord();     ///< m, the curve step
KELVO_API double getEpsilonMistaceVelocity();  ///< m/s, the velocity step
KELVO_API bool isConstructed();

// Forecasts.
KELVO_API ProbegResult probeg(ProbegTask task, ProbegForceSource source, ProbegLimitations limitation,
                              ProbegPointArray& points);
KELVO_API ProbegResult probeg(ProbegTask task, TProbegLimitations limitation);
KELVO_API ProbegResult probeg(ProbegTask task, ProbegForceSource source, TProbegLimitations limitation);
KELVO_API ProbegResult probeg(ProbegTask task, ProbegLimitations limitation);
KELVO_API ProbegResult probeg(ProbegTask task, ProbegForceSource source, ProbegLimitations limitation);

// The speed curves at a coordinate, m, in m/s, each with the operating speed limit at x unless said otherwise.
KELVO_API double getVelLimBrake(double x);
KELVO_API double getVelLimBrakeWithoutOperatingVLim(double x);
/// The speed-limit table at the point after the one that holds x.
KELVO_API double getVelLims(double x);
KELVO_API short getVelLimBrakeType(double x);
KELVO_API bool IsVelLimBrakeGorizont(double x);
KELVO_API double getVelLimVybeg(double x);
KELVO_API short getVelLimVybegType(double x);
/// The coasting curve leads to a stop at x.
KELVO_API bool IsVelLimVybegNull(double x);
/// One character for the screens: how v stands to the coasting curve at x; "?" without an integrator.
KELVO_API std::string sGetVelLimVybegType(double x, double v);
KELVO_API double getMinVelLimBrake(double x, double length);
KELVO_API si::xv getMinVelLimBrakePoint(double x, double length);
/// The next feature of the coasting curve ahead of x.
KELVO_API si::xv getMinVel(double x);
/// m: where the coasting section ahead of x ends.
KELVO_API double traceVybegCurve(double x);
/// m: where the braking trace ahead of x ends; v is not used.
KELVO_API double traceBrakeCurve(double x, double v);
KELVO_API double getCalcedFrom();    ///< m, start of the window last recomputed
KELVO_API double getCalcedLength();  ///< m, end of that window

/// Recomputes the curves between two coordinates, m; false while route objects are being recorded, without an
/// integrator or while it is not constructed.
KELVO_API bool restructVlims(double xFrom, double xTo);

// Braking forecasts of the pneumatic brake model.
/// N: the brake force of the model for a reduction, Pa, at v, m/s, and the times since application and until
/// release, s. Works also without an integrator.
KELVO_API double forcePneumoBrake(double pressureDrop, double v, double sinceApplication, double untilRelease,
                                  bool corrected);
/// A minimum application followed by the lap position.
KELVO_API ProbegResult getMinPerekrBrake(double x, double v, ProbegPointArray& points);
/// An application until the velocity falls to vEnd, m/s.
KELVO_API ProbegResult getBrakeVEnd(double x, double v, double vEnd, ProbegPointArray& points);
/// The release of an application in force.
KELVO_API ProbegResult getBrakeOtpusk(double x, double v, ProbegPointArray& points);

}  // namespace integrator
