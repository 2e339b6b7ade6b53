#pragma once
/// The brake director's decisions about the pneumatic brake: whether a braking step, an early step, a second step
/// during lap or a new step during a release is due, whether the brakes may be released, whether a speed allows a
/// step or a release, and how strongly the brake acted. Each answer comes from the present speed and coordinate,
/// the speed curves and forecasts of the motion model, and the times and pressures of the pneumatic brake
/// controller.
///
/// Runs in its caller's thread. Everything but `isValidVelocity` is called under the director's lock, which also
/// guards `_lowSpeedWarned`; `isValidVelocity` reads no field.
#include <optional>

#include "brake/director/brake_inputs.h"

namespace brake {

class ElectroBrake;

class PneumoLogic {
public:
    /// @param electro  the electric brake in use, asked whether it alone will do before a release
    PneumoLogic(BrakeInputs& in, ElectroBrake& electro) : _in(in), _electro(electro) {}

    /// A step or a release may be made at this speed, m/s: above 25 km/h (30 km/h with distributed traction or
    /// 350 axles or more) or below 0.5 km/h, both bounds excluded.
    bool isValidVelocity(double v) const;
    /// The largest armature current exceeds 37.5 A.
    bool isArmatureLoaded() const;
    /// A braking step is due now. @param eActive  the electric brake is active
    bool isMomentToStartStep(bool eActive);
    /// An early step is due while coasting would meet the braking curve on a level or falling stretch.
    /// @param xAhead  m, where the train is after the brake line's reduction time
    bool isMomentToEarlyStep(double xAhead, double v);
    /// A second step is due during lap. @param tFirst  s, time of the first step; @param depth  Pa, charging
    /// pressure less the last step's target; @param steps  steps made in the cycle
    bool isMomentToSecondStep(double tFirst, double depth, int steps);
    /// A new step is due while the brakes are being released. @param tStep  s, time of the last step
    bool isMomentToStepFromOtpusk(double tStep);
    /// The brakes may be released now. @param depth  Pa, charging pressure less the last step's target
    bool isMomentToOtpusk(double tStep, double depth);
    /// The last check of a release whose forecast ends at `end`.
    bool isOtpuskSafe(Point end);
    /// The brake coefficient measured since the lap: the slope of the speed over distance against the forecast's.
    /// @param start  coordinate and speed at the lap; @param tA  s since the first step; @param tB  s since the lap
    /// @return none when the train has not moved, the forecast shows no change of speed or the ratio is not finite
    std::optional<double> estimateCoefBrake(Point start, double tA, double tB);

private:
    void _log(int category, int level, const std::string& text);

    BrakeInputs& _in;
    ElectroBrake& _electro;
    bool _lowSpeedWarned = false;  ///< sound 608 was played for a release refused at a low speed
};

}  // namespace brake
