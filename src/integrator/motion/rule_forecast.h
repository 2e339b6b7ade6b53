#pragma once
/// The forecast of the train driven by the controller's own rules, the allowed speed dip below the curves, and the
/// profile checks around a coordinate. All run in the caller's thread; the forecast takes the integrator lock only
/// inside each query it makes, and the profile checks read the route database alone.
#include "integrator/motion/probeg_records.h"
#include "kelvo/api.h"

namespace integrator {

struct KELVO_API ProbegAutoResult {
    bool ok = false;
    double time = 0.0;  ///< s
    double x = 0.0;     ///< m
    double v = 0.0;     ///< m/s
};

/// From (xStart, vStart) to xEnd in steps of dt, s: traction at the controller's set-point, coasting above vCoast
/// (when positive), and the coasting and braking curves (in signals mode 30 and 15 km/h beyond the last two signals
/// before the end). `reserved` is not used.
KELVO_API ProbegAutoResult probegAuto(double xStart, double vStart, double xEnd, double reserved, double dt,
                                      bool signalsMode, double vCoast, ProbegPointArray& points);
/// m/s: the dip below the curves that the controller may allow.
KELVO_API double getPitfall();
/// The integrator's own dip under its lock; `without` when there is none.
double integratorPitfall(double without);

/// Some sample p = x, x + 100, … up to x + length has the gradients at p − 50, p and p + 50 all below 150 (profile
/// units); false for a negative length.
KELVO_API bool IsNotClimb(double x, double length);
/// As IsNotClimb with all three above −150.
KELVO_API bool IsNotDescent(double x, double length);
/// The largest break of the profile under the main train ahead of x (tail on a steep descent, head well above).
KELVO_API int maxProfileFractureAhead(double x, double length);
/// The largest break as the own train's head enters a steep descent from level track.
KELVO_API int maxHumpFractureAhead(double x, double length);
/// The largest break as the own train's head climbs while the train descends.
KELVO_API int maxSagFractureAhead(double x, double length);
/// m: how far ahead to look for breaks at v, m/s, by the weight class of the own train.
KELVO_API double fractureLookAhead(double v);
/// m/s: the speed margin by the weight class of the own train.
KELVO_API double weightClassVelMargin();

}  // namespace integrator
