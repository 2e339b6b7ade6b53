#pragma once
/// The pneumatic brake model of the forecasts, the braking curves and the emulated brake unit: for one brake-pipe
/// reduction it gives the brake force of the own train at a velocity, a time since the application and a time until
/// the release, from built-in pressing curves that depend on each vehicle's place in the train. A plain value built
/// for one use in the caller's thread.
#include "kelvo/api.h"

namespace integrator {

/// Pressing value K over time: y0 up to x0, y2 from x2 on, linear between.
struct KELVO_API PneumoCurve {
    double x0 = 0.0, x1 = 0.0, x2 = 0.0;  ///< s
    double y0 = 0.0, y1 = 0.0, y2 = 0.0;
    double at(double t) const;
};

/// The curves of the front vehicle (position `pLo`) and of position `pHi`; other positions interpolate (and
/// extrapolate beyond `pHi`) every number of the two.
struct KELVO_API PneumoCurvePair {
    double pLo = 0.0;
    double pHi = 81.0;
    PneumoCurve lo;
    PneumoCurve hi;
    PneumoCurve at(double position) const;
};

/// The two curve pairs of one reduction and nothing else: it owns nothing, and reads the own train when it is asked.
class KELVO_API PneumoBrakeModel {
public:
    static constexpr double kReferenceDrop = 70000.0;    // Pa: the curves are those of a 0.7 atm reduction
    static constexpr double kForecastCorrection = 0.35;  // the force of forecasts against the full model

    /// @param pressureDrop  Pa
    explicit PneumoBrakeModel(double pressureDrop);

    /// N, the brake force of the own train, read as far along it as the force reaches. @param v m/s
    /// @param sinceApplication s  @param untilRelease s; negative: the release happened that long ago
    double force(double v, double sinceApplication, double untilRelease, bool corrected);
    double force(double v, double sinceApplication, double untilRelease, bool corrected) const;

    /// The same number as `PneumoBrakeModel(pressureDrop).force(...)`: the emulated brake and the hosts ask it
    /// several times a second.
    static double forceOnce(double pressureDrop, double v, double sinceApplication, double untilRelease,
                            bool corrected);

    const PneumoCurvePair& apply() const;
    const PneumoCurvePair& release() const;
    /// Whether the model brakes at all: a reduction of 0 or less gives no force, also during the release.
    bool brakes() const;
    /// The pressing value K of vehicle i from the front of n vehicles, b s after the application and c s until the
    /// release.
    double pressingValue(int i, int n, double b, double c) const;

private:
    PneumoCurvePair m_apply;
    PneumoCurvePair m_release;
};

/// N, the brake force of the axles of one vehicle at v, m/s, with pressing value K.
KELVO_API double axleBrakeForce(double v, double K, int axles);

}  // namespace integrator
