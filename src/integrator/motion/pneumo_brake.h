#pragma once
/// The pneumatic brake model of the forecasts, the braking curves and the emulated brake unit: for one brake-pipe
/// reduction it gives the brake force of the own train at a velocity, a time since the application and a time until
/// the release, from built-in pressing curves that depend on each vehicle's place in the train. A plain value built
/// for one use in the caller's thread; it takes a snapshot of the own train when it is built, for forecasts that ask
/// it many times. `forceOnce` asks once and reads the coaches only as far as the force reaches.
#include <optional>
#include <vector>

#include "kelvo/api.h"
namespace integrator {

/// Pressing value K over time: y0 up to x0, y2 from x2 on, linear between.
struct KELVO_API PneumoCurve {
    double x0 = 0.0, x1 = 0.0, x2 = 0.0;  ///< s
    double y0 = 0.0, y1 = 0.0, y2 = 0.0;
    double at(double t) const;
};

/// The curves of the front vehicle (position 0) and of position 81; other positions interpolate (and extrapolate
/// beyond 81) every number of the two.
struct KELVO_API PneumoCurvePair {
    static constexpr double pLo = 0.0;
    static constexpr double pHi = 81.0;
    PneumoCurve lo;
    PneumoCurve hi;
    PneumoCurve at(double position) const;
};

class KELVO_API PneumoBrakeModel {
public:
    static constexpr double kReferenceDrop = 70000.0;    // Pa: the curves are those of a 0.7 atm reduction
    static constexpr double kForecastCorrection = 0.35;  // the force of forecasts against the full model

    /// @param pressureDrop  Pa
    explicit PneumoBrakeModel(double pressureDrop);

    /// N, the brake force of the own train. @param v m/s  @param sinceApplication s
    /// @param untilRelease s; negative: the release happened that long ago
    double force(double v, double sinceApplication, double untilRelease, bool corrected) const;

    /// The same number as `PneumoBrakeModel(pressureDrop).force(...)`, without the snapshot: the emulated brake and the
    /// hosts ask it several times a second, and a released brake stops at the front vehicle.
    static double forceOnce(double pressureDrop, double v, double sinceApplication, double untilRelease,
                            bool corrected);

    const PneumoCurvePair& apply() const { return m_apply; }
    const PneumoCurvePair& release() const { return m_release; }

private:
    enum class Coaches { Snapshot, Live };
    PneumoBrakeModel(double pressureDrop, Coaches coaches);

    /// The force over `coaches` coaches behind the sections; `axlesOf(k)` gives the axles of coach k, none where the
    /// coach is gone.
    template <class AxlesOf>
    double sum(int coaches, const AxlesOf& axlesOf, double v, double b, double c, bool corrected) const;
    /// @param n  the vehicles of the train, sections and coaches
    double pressingValue(int i, int n, double b, double c) const;

    double m_drop;
    PneumoCurvePair m_apply;
    PneumoCurvePair m_release;
    // The own train when the model was built: vehicles from the front, sections first; the axles of each coach only
    // in a snapshot.
    int m_sections = 0;
    std::vector<int> m_axles;
    double m_brakeCoef = 0.0;
    double m_releaseFactor = 1.0;
};

/// N, the brake force of the axles of one vehicle at v, m/s, with pressing value K.
KELVO_API double axleBrakeForce(double v, double K, int axles);

}  // namespace integrator
