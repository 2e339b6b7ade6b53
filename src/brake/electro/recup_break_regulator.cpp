// The holder of the brake force regulator.
#include "brake/electro/recup_break_regulator.h"

#include <cmath>

#include "brake/director/brake_units.h"
#include "kernel/sync/lock.h"
#include "kernel/util/to_int.h"

namespace brake {

namespace {
constexpr double kForceModeSpeed = units::kmh(200.0);
// Speeds between this bound and 200 km/h serve neither mode: 150 km/h passed to regulate goes to
// velocity, which answers the zero record.
constexpr double kHighestTargetSpeed = units::kmh(120.0);
}  // namespace

RecupBreakRegulator::RecupBreakRegulator(BrInputs& inputs) : _regulator(std::make_unique<BR_regulator2ZI5D>(inputs)) {}

RecupBreakRegulator::RecupBreakRegulator() = default;

BR_out RecupBreakRegulator::force(double tFa, double F) {
    os::Lock lock(_lock);
    if (!_regulator || !std::isfinite(tFa)) return {};
    if (!std::isfinite(F)) F = 0.0;
    return _regulator->forceMode(util::toInt<int>(tFa), util::toInt<int>(F));
}

BR_out RecupBreakRegulator::velocity(double tFa, double v, double Flim, double c) {
    os::Lock lock(_lock);
    if (!_regulator || !std::isfinite(tFa)) return {};
    // One bad value zeroes both, which asks for a stop with no force. This must come before the
    // range check, since NaN compares false with both bounds and would pass it.
    if (!std::isfinite(v) || !std::isfinite(Flim)) v = Flim = 0.0;
    if (v < 0.0 || v > kHighestTargetSpeed) return {};
    return _regulator->velocityMode(util::toInt<int>(tFa), v, util::toInt<int>(Flim), util::toInt<int>(c));
}

// Takes no lock itself, as the chosen method does. A NaN speed fails the comparison and so ends as
// a stop request in velocity.
BR_out RecupBreakRegulator::regulate(double tFa, double F, double v, double c) {
    if (v >= kForceModeSpeed) return force(tFa, F);
    return velocity(tFa, v, F, c);
}

void RecupBreakRegulator::reset() {
    os::Lock lock(_lock);
    if (_regulator) _regulator->reset();
}

bool RecupBreakRegulator::getSettings(int values[4], double& maxA) {
    os::Lock lock(_lock);
    if (!_regulator) return false;
    // The parameters are static to the regulator class, not held per object; the lock keeps a step
    // through this holder from running meanwhile.
    BR_regulator2ZI5D::getParams(values, maxA);
    return true;
}

bool RecupBreakRegulator::setSettings(const int values[4], double maxA) {
    os::Lock lock(_lock);
    if (!_regulator) return false;
    BR_regulator2ZI5D::setParams(values, maxA);
    return true;
}

bool RecupBreakRegulator::writeSettings() {
    os::Lock lock(_lock);
    if (!_regulator) return false;
    _regulator->writeSettings();
    return true;
}

RecupBreakRegulator& recupBreakRegulator() {
    // Initialisation of a local static is thread-safe, so concurrent first callers get the same
    // holder.
    static RecupBreakRegulator holder(systemBrInputs());
    return holder;
}

}  // namespace brake
