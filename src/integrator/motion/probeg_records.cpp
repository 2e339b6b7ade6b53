/*
 * Describes one motion forecast as plain values: a task holds the start and the end condition, a
 * force source turns position, speed and elapsed time into an acceleration, a limitation judges
 * each speed, and a point array keeps a thinned trace. The stepping is left to the user of these
 * records. Only the force source and the limitation consult live state such as the own train, the
 * sensors and the speed curves; the task, the result and the array work on their own fields alone.
 */
#include "integrator/motion/probeg_records.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "facades/condevs.h"
#include "facades/sensors.h"
#include "integrator/motion/motion.h"
#include "integrator/traction/ftc_model.h"
#include "integrator/train/train.h"
#include "storage/limits/vlims.h"

namespace integrator {

// Its point pointer stays null, so add() returns before writing anything and forecasts that share
// it leave nothing behind in it.
ProbegPointArray dummy_parray;

ForceSourceExternal::~ForceSourceExternal() = default;

ProbegTask::ProbegTask(double x0, double v0, TProbegDirection dir) : direction(dir), x(x0), v(v0) {}

ProbegTask::ProbegTask(si::xv p, TProbegDirection dir) : ProbegTask(p.x, p.v, dir) {}

ProbegTask::ProbegTask(double x0, double v0, double ds, TProbegDirection dir) : ProbegTask(x0, v0, dir) {
    // Must follow the delegated constructor, because setDS reads both the direction and x.
    setDS(ds);
}

ProbegTask& ProbegTask::setDT(double t) {
    endKind = probeg_end_time;
    endValue = t;
    return *this;
}

ProbegTask& ProbegTask::setX2(double x2) {
    endKind = probeg_end_coord;
    endValue = x2;
    return *this;
}

// Replaces only the start velocity; an end condition set earlier stays in force.
ProbegTask& ProbegTask::setVB(double v0) {
    v = v0;
    return *this;
}

bool ProbegTask::isBackward() const {
    return direction != probeg_forward;
}

ProbegTask& ProbegTask::setDX(double d) {
    return setDS(d);
}

// The end is computed once, from the x and direction held now, and the sign of d is dropped: with
// x = 1000, d = -200 ends at 1200 forward and at 800 backward.
ProbegTask& ProbegTask::setDS(double d) {
    endKind = probeg_end_coord;
    endValue = isBackward() ? x - std::abs(d) : x + std::abs(d);
    return *this;
}

// The comparisons are strict, so a point exactly on the end does not finish the task yet. A task
// without an end condition counts as satisfied at once.
bool ProbegTask::isSatisfied(si::xvt p) const {
    switch (endKind) {
        case probeg_end_time:
            return p.t > endValue;
        case probeg_end_coord:
            return isBackward() ? p.x < endValue : p.x > endValue;
        default:
            return true;
    }
}

ProbegResult::ProbegResult() = default;

ProbegResult::ProbegResult(TProbegResult kind) : result(kind) {}

bool ProbegResult::ok() const {
    return result == probeg_res_ok;
}

bool ProbegResult::ok() {
    return std::as_const(*this).ok();
}

double ProbegResult::ds() const {
    return std::abs(end.x - begin.x);
}

double ProbegResult::ds() {
    return std::as_const(*this).ds();
}

double ProbegResult::averageVel() const {
    return time == 0.0 ? 0.0 : ds() / time;
}

double ProbegResult::averageVel() {
    return std::as_const(*this).averageVel();
}

ProbegLimitations::ProbegLimitations() : kind(probeg_lim_brake), vmax(storage::getMaxVelocity()) {}

// Without the substitution a band with an upper bound of 0 would stop at its first check, since a
// standing train already reaches that bound.
ProbegLimitations::ProbegLimitations(TProbegLimitations k, double lower, double upper)
    : kind(k), vmin(lower), vmax(upper == 0.0 ? storage::vlims::getMaxVLimUnlocked() : upper) {}

// The upper bound is tested before the lower one, so it wins when both are met. Running exactly on
// the braking curve is still allowed for the plain brake kind, while both band kinds already stop
// on equality: with vmin 5 and vmax 20, a speed of 20 gives upper and 5 gives lower.
TProbegResult ProbegLimitations::check(si::xv p) const {
    switch (kind) {
        case probeg_lim_stop:
            return p.v <= 0.0 ? probeg_res_lower : probeg_res_ok;
        case probeg_lim_brake:
            if (p.v > getVelLimBrake(p.x)) return probeg_res_upper;
            return p.v <= 0.0 ? probeg_res_lower : probeg_res_ok;
        case probeg_lim_band:
            if (p.v >= vmax) return probeg_res_upper;
            return p.v <= vmin ? probeg_res_lower : probeg_res_ok;
        case probeg_lim_brake_band:
            if (p.v >= std::min(getVelLimBrake(p.x), vmax)) return probeg_res_upper;
            return p.v <= vmin ? probeg_res_lower : probeg_res_ok;
        default:
            return probeg_res_ok;
    }
}

ProbegPointArray::ProbegPointArray() = default;

// Not std::max: binding a reference to the constant would make it a symbol of the library in an unoptimised build.
ProbegPointArray::ProbegPointArray(si::xv* storage, std::uint32_t cap, double step)
    : points(storage), spacing(step < kMinSpacing ? kMinSpacing : step), capacity(cap) {}

bool ProbegPointArray::isValid() const {
    return points != nullptr;
}

bool ProbegPointArray::isValid() {
    return std::as_const(*this).isValid();
}

void ProbegPointArray::add(si::xv p) {
    // A full array stores nothing more, so the point it measures from can stay its last stored one.
    if (!isValid() || count >= capacity) return;
    // The absolute distance serves runs in both directions. With a spacing of 20, a first point at
    // 15 is dropped and one at 25 is stored; then 45 is dropped, being exactly 20 away, and 46 is
    // stored.
    const double lastX = count == 0 ? 0.0 : points[count - 1].x;
    if (std::abs(p.x - lastX) > spacing) points[count++] = p;
}

std::string forceSourceKindName(std::int32_t kind) {
    switch (kind) {
        case probeg_fs_none:
            return "none";
        case probeg_fs_pneumobrake:
            return "pneumobrake";
        case probeg_fs_traction:
            return "traction";
        case probeg_fs_electrobrake:
            return "electrobrake";
        case probeg_fs_external:
            return "external";
        default:
            return "??";
    }
}

// The function-local static is built once, on first use, and lives until the program ends, so a
// force source may keep a pointer to it.
const ElectrobrakeMinForceSource& ElectrobrakeMinForceSource::instance() {
    static const ElectrobrakeMinForceSource source;
    return source;
}

double ElectrobrakeMinForceSource::getForce(double) const {
    return 40000.0;
}

const ElectrobrakePTForceSource& ElectrobrakePTForceSource::instance() {
    static const ElectrobrakePTForceSource source;
    return source;
}

double ElectrobrakePTForceSource::getForce(double) const {
    return -55000.0;
}

ForceSourcePneumuBrake::ForceSourcePneumuBrake() = default;

ForceSourcePneumuBrake::ForceSourcePneumuBrake(double drop, double since, double until, bool corrects)
    : pressureDrop(drop), sinceApplication(since), untilRelease(until), corrected(corrects) {}

ProbegForceSource::ProbegForceSource() = default;

ProbegForceSource::ProbegForceSource(TProbegForceSource k) : kind(k) {}

// Only the pointer is kept, so the object must outlive this source and each copy of it.
ProbegForceSource::ProbegForceSource(const ForceSourceExternal* e) : kind(probeg_fs_external), external(e) {}

ProbegForceSource::ProbegForceSource(ForceSourceExternal* e)
    : ProbegForceSource(static_cast<const ForceSourceExternal*>(e)) {}

ProbegForceSource::ProbegForceSource(double current, double maxForce)
    : kind(probeg_fs_traction), traction{current, maxForce} {}

ProbegForceSource::ProbegForceSource(double pressureDrop, double sinceApplication, double untilRelease, bool corrected)
    : kind(probeg_fs_pneumobrake), pneumo(pressureDrop, sinceApplication, untilRelease, corrected) {}

double ProbegForceSource::getAccel(si::xv p, double t) const {
    if (!hasIntegrator()) return 0.0;
    const auto coasting = [&] { return trainAccelSum(p.x, p.v, false); };
    const auto mass = [] { return train::single().getMass(); };
    switch (kind) {
        case probeg_fs_none:
            return coasting();
        // The forecast time moves both brake times: with 0 s since the application and 5 s until
        // the release, t = 8 asks for 8 and -3, a brake released 3 s ago.
        case probeg_fs_pneumobrake:
            // Forecasts always take the corrected brake force.
            return trainAccelSum(p.x, p.v, pneumo.pressureDrop, pneumo.sinceApplication + t, pneumo.untilRelease - t);
        case probeg_fs_traction:
            return trainAccelSum(p.x, p.v, traction.current, traction.maxForce, 0, false);
        case probeg_fs_electrobrake:
            return coasting() - ftcont::maxElectrobrakeAccel(p.v);
        // The measured force becomes a deceleration and is capped by what the electric brake can
        // give at this speed: measured 0.1 against a possible 0.3 takes 0.1 off the coasting
        // value. Without a positive mass the measured share is 0.
        case probeg_fs_recuperation: {
            const double m = mass();
            const double measured = m > 0.0 ? sensors::recup::FCurRecup() / m : 0.0;
            return coasting() - std::min(ftcont::maxElectrobrakeAccel(p.v), measured);
        }
        case probeg_fs_external: {
            // Without an object the source is coasting.
            const double m = mass();
            // The negated comparison also catches a NaN mass, which would otherwise spread into
            // the acceleration.
            if (external == nullptr || !(m > 0.0)) return coasting();
            return coasting() + external->getForce(p.v) / m;
        }
        default:
            return 0.0;
    }
}

// The force limit is read once, here; the returned source keeps that number even if the device's
// limit changes later.
ProbegForceSource maxTractionForceSource() {
    return ProbegForceSource(250.0, condevs::traction::GetFMax());
}

}  // namespace integrator
