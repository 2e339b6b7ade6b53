#include "condevs/regulator/generic_regulator.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "condevs/params/named_params.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"

namespace condevs {

namespace {

constexpr double kForceModeFrom = 200.0 / 3.6;  // m/s: a target at or above it is a force task
constexpr double kVelocityModeTo = 90.0 / 3.6;  // m/s: the highest target of velocity mode
constexpr int kForceModeMaxForce = 1300000;     // N, a force task at or above it is not passed on
constexpr double kStartCurrentLimit = 1200.0;   // A
constexpr double kSmallSetPoint = 25.0;         // A: dropped while the train moves
constexpr double kMovingSpeed = 5.0 / 3.6;      // m/s
constexpr double kNoSetPoint = -1.0;

std::atomic<double> lastGood{kNoSetPoint};

bool isAnswer(const TR_out& out) {
    return out.code != 0 && out.code != 1;
}

}  // namespace

double lastGoodSetPoint() {
    return lastGood;
}

void forgetLastGoodSetPoint() {
    lastGood = kNoSetPoint;
}

TrHandlePort::TrHandlePort(TR_handle& handle) : _handle(handle) {
    _handle.regulator().setResetHook(&forgetLastGoodSetPoint);
}

ForceRegulatorPort& systemForceRegulator() {
    static TrHandlePort port(theTRregulator());
    return port;
}

Regulator::Regulator(ForceRegulatorPort& regulator, const double& sampledSpeed)
    : _regulator(regulator), _sampledSpeed(sampledSpeed) {}

void Regulator::start(double v, double F) {
    _regulator.reset();
    setTask(v, F, kStartCurrentLimit);
}

void Regulator::setTask(double v, double F, double maxI) {
    _v = v;
    _maxForce = F;
    _maxI = maxI;
    if (maxI < 0) {
        auto& log = logs::get(logs::Tract);
        log << logs::Error << util::signedTimeToString(os::dayTime(), 0, false, true, true) << " Regulator::setTask"
            << " v = " << util::speedToString(v, 4, 1, false)
            << " max_force = " << util::floatToString(F / 1000.0, 3, 0, false)
            << " maxI = " << util::floatToString(maxI, 4, 0, false) << std::endl;
    }
}

Regulator::Output Regulator::step(double forceSum) {
    // A task that is no number cannot be followed: it is a stop request.
    const bool stopTask = _v == 0.0 || !std::isfinite(_v) || !std::isfinite(_maxForce);
    if (stopTask) {
        // The force regulator follows the removal of the task in velocity mode with the target 0.
        (void)_regulator.regulate(forceSum, _maxForce, 0.0, -1.0);
        _out = {};
        return _out;
    }
    // Without a force sum this step the set-point stays as it was.
    if (!std::isfinite(forceSum)) return _out;

    int op = 0;
    double r = kNoSetPoint;
    if (_v >= kForceModeFrom) {
        const int force = util::toInt<int>(_maxForce);
        if (force >= 0 && force < kForceModeMaxForce) {
            const TR_out out = _regulator.regulate(forceSum, _maxForce, kForceModeFrom, -1.0);
            if (isAnswer(out)) r = out.OUT;
        }
    } else if (_v >= 0.0 && _v <= kVelocityModeTo) {
        const TR_out out = _regulator.regulate(forceSum, _maxForce, _v, -1.0);
        if (isAnswer(out)) {
            r = out.OUT;
            op = out.OP;
        }
    }

    if (r >= 0)
        lastGood = r;
    else
        r = std::max(lastGood.load(), 0.0);
    if (r < kSmallSetPoint && _sampledSpeed > kMovingSpeed) r = 0.0;
    r = std::max(std::min(r, tractionRegParams()[TractionRegParams::cUBAUMax]), 0.0);
    _out = {r, op};
    return _out;
}

}  // namespace condevs
