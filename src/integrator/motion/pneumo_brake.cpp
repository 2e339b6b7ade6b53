#include "integrator/motion/pneumo_brake.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "facades/brake.h"
#include "facades/controller.h"
#include "integrator/motion/motion.h"
#include "integrator/motion/train_brake_model.h"
#include "integrator/train/train.h"
#include "kernel/sync/lock.h"
#include "storage/limits/vlims.h"

namespace integrator {
namespace {

constexpr double kNegligibleForce = 0.1;  // N: the vehicles behind one that brakes this little add nothing
constexpr int kLocoSectionAxles = 4;
constexpr double kShoeForcePerK = 19620.0;  // N per unit of pressing value and axle
constexpr double kModelMaxVelocity = 200.0 / 3.6;
constexpr double kLapMargin = 3.0;  // s beyond the reduction and the lap

PneumoCurvePair scaled(PneumoCurvePair pair, double factor) {
    for (PneumoCurve* c : {&pair.lo, &pair.hi}) {
        c->y0 *= factor;
        c->y1 *= factor;
        c->y2 *= factor;
    }
    return pair;
}

double lerp(double a, double b, double w) {
    return a + (b - a) * w;
}

}  // namespace

double PneumoCurve::at(double t) const {
    if (t <= x0) return y0;
    if (t >= x2) return y2;
    if (t <= x1) return y0 + (y1 - y0) * (t - x0) / (x1 - x0);
    return y1 + (y2 - y1) * (t - x1) / (x2 - x1);
}

PneumoCurve PneumoCurvePair::at(double position) const {
    const double w = (position - pLo) / (pHi - pLo);
    return {lerp(lo.x0, hi.x0, w), lerp(lo.x1, hi.x1, w), lerp(lo.x2, hi.x2, w),
            lerp(lo.y0, hi.y0, w), lerp(lo.y1, hi.y1, w), lerp(lo.y2, hi.y2, w)};
}

namespace {

/// The train as a force sum reads it: vehicles from the front, the sections first.
struct Vehicles {
    int sections = 0;
    int coaches = 0;
    double brakeCoef = 0.0;
    double releaseFactor = 1.0;
};

/// The force of the train's vehicles under `model`; `axlesOf(k)` gives the axles of coach k, none where the coach is
/// gone.
template <class AxlesOf>
double trainForce(const PneumoBrakeModel& model, const Vehicles& train, const AxlesOf& axlesOf, double v, double b,
                  double c, bool corrected) {
    // No reduction, no force: the release formula would divide 0 by 0.
    if (!model.brakes()) return 0.0;
    const int n = train.sections + train.coaches;
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
        int axles = kLocoSectionAxles;
        if (i >= train.sections) {
            const std::optional<int> coachAxles = axlesOf(i - train.sections);
            if (!coachAxles) break;  // the consist became shorter while the live train was read
            axles = *coachAxles;
        }
        const double f = axleBrakeForce(v, model.pressingValue(i, n, b, c), axles);
        total += f;
        if (std::abs(f) <= kNegligibleForce) break;
    }
    double result = train.brakeCoef * total * getCoefBrakeUnlocked();
    if (c < 0.0) result *= train.releaseFactor;
    if (corrected) result *= PneumoBrakeModel::kForecastCorrection;
    return result;
}

Vehicles ownTrain(int coaches) {
    return {CLocomotiv::sections(), coaches, train::single().brakeCoef(), controller::brakeSettings().releaseForceCoef};
}

}  // namespace

PneumoBrakeModel::PneumoBrakeModel(double pressureDrop) {
    const double factor = pressureDrop / kReferenceDrop;
    m_apply = scaled({0.0, 81.0, {2.06, 4.57, 27.3, 0.0, 1.0, 1.07}, {5.69, 8.73, 31.35, 0.0, 0.71, 0.85}}, factor);
    m_release = scaled({0.0, 81.0, {2.0, 14.0, 38.0, 1.07, 0.2, 0.0}, {12.0, 33.0, 40.0, 0.85, 0.14, 0.0}}, factor);
}

const PneumoCurvePair& PneumoBrakeModel::apply() const {
    return m_apply;
}

const PneumoCurvePair& PneumoBrakeModel::release() const {
    return m_release;
}

bool PneumoBrakeModel::brakes() const {
    // The front's pressing value 1.0 of the reference reduction, scaled by the reduction: positive exactly when the
    // reduction is (a NaN reduction brakes no more than 0).
    return m_apply.lo.y1 > 0.0;
}

double PneumoBrakeModel::pressingValue(int i, int n, double b, double c) const {
    if (c >= 0.0) return m_apply.at(i).at(b);
    // During the release the rear applies the release curve of the front, and the force scales down from the value
    // reached at the moment of the release.
    const double j = n - i;
    const PneumoCurve release = m_release.at(j);
    const double atRelease = release.at(0.0);
    if (!(atRelease > 0.0)) return 0.0;
    return release.at(-c) * m_apply.at(j).at(b + c) / atRelease;
}

double PneumoBrakeModel::force(double v, double sinceApplication, double untilRelease, bool corrected) const {
    if (!brakes()) return 0.0;  // before any of the train is read
    const CTrain& train = train::single();
    const auto axlesOf = [&train](int k) -> std::optional<int> {
        Coache coach;
        if (!train.getCoach(k, coach)) return std::nullopt;
        return Train::getCoachAxesByItsType(coach.getType());
    };
    return trainForce(*this, ownTrain(train.getCoachCount()), axlesOf, v, sinceApplication, untilRelease, corrected);
}

double PneumoBrakeModel::force(double v, double sinceApplication, double untilRelease, bool corrected) {
    return std::as_const(*this).force(v, sinceApplication, untilRelease, corrected);
}

double PneumoBrakeModel::forceOnce(double pressureDrop, double v, double sinceApplication, double untilRelease,
                                   bool corrected) {
    const PneumoBrakeModel model(pressureDrop);
    return model.force(v, sinceApplication, untilRelease, corrected);
}

TrainBrakeModel::TrainBrakeModel(double pressureDrop) : m_model(pressureDrop) {
    CTrain& train = train::single();
    m_sections = CLocomotiv::sections();
    for (const Coache& coach : train.coaches()) m_axles.push_back(Train::getCoachAxesByItsType(coach.getType()));
    m_brakeCoef = train.brakeCoef();
    m_releaseFactor = controller::brakeSettings().releaseForceCoef;
}

double TrainBrakeModel::force(double v, double sinceApplication, double untilRelease, bool corrected) const {
    const auto axlesOf = [this](int k) { return std::optional<int>(m_axles[static_cast<std::size_t>(k)]); };
    const Vehicles train{m_sections, static_cast<int>(m_axles.size()), m_brakeCoef, m_releaseFactor};
    return trainForce(m_model, train, axlesOf, v, sinceApplication, untilRelease, corrected);
}

double axleBrakeForce(double v, double K, int axles) {
    const double V = 3.6 * v;
    const double phi = 0.44 * (K + 20.0) / (4.0 * K + 20.0) * (V + 150.0) / (2.0 * V + 150.0);
    return axles * phi * K * kShoeForcePerK;
}

double forcePneumoBrake(double pressureDrop, double v, double sinceApplication, double untilRelease, bool corrected) {
    os::Lock lock(integrator::lock());
    return PneumoBrakeModel::forceOnce(pressureDrop, v, sinceApplication, untilRelease, corrected);
}

ProbegResult getMinPerekrBrake(double x, double v, ProbegPointArray& points) {
    const double firstStep = controller::brakeSettings().firstStep;
    const ProbegForceSource source(firstStep, 0.0, brake::getRazradkaTime() + brake::getPerekrTime() + kLapMargin,
                                   true);
    ProbegTask task(x, v, probeg_forward);
    task.setDT(brake::getTotalOtpuskTime());
    return probeg(task, source, ProbegLimitations(probeg_lim_stop, 0.0, storage::vlims::getMaxVLimUnlocked()), points);
}

ProbegResult getBrakeVEnd(double x, double v, double vEnd, ProbegPointArray& points) {
    const double firstStep = controller::brakeSettings().firstStep;
    const double brakeTime = brake::getMaxBrakeTime();
    const ProbegForceSource source(firstStep, 0.0, brakeTime, true);
    ProbegTask task(x, v, probeg_forward);
    task.setDT(brakeTime);
    return probeg(task, source, ProbegLimitations(probeg_lim_band, vEnd, kModelMaxVelocity), points);
}

ProbegResult getBrakeOtpusk(double x, double v, ProbegPointArray& points) {
    const double firstStep = controller::brakeSettings().firstStep;
    const ProbegForceSource source(firstStep, brake::getRazradkaTime() + brake::getPerekrTime(), 0.0, true);
    ProbegTask task(x, v, probeg_forward);
    task.setDT(brake::getFullOtpuskTime() + brake::getZavyshenieTime());
    return probeg(task, source, ProbegLimitations(probeg_lim_stop, 0.0, storage::vlims::getMaxVLimUnlocked()), points);
}

}  // namespace integrator
