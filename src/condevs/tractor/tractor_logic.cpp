/*
 * Turns each traction command into a task for the traction device, and plans a roll-up toward a
 * point ahead when the forecast calls for one. A step copies the train's position and speed, lets
 * the neutral-section rules act first, and hands what remains to _processCmd(). That plans or
 * drops the target, then either holds the commanded speed or drives toward the target by force or
 * by a lowered speed. The planner refuses through reset(), which clears target, force, control
 * value and mode together. The target, the mode and the command's speed are shared with other
 * threads.
 */
#include "condevs/tractor/tractor_logic.h"

#include <algorithm>
#include <cmath>

#include "condevs/params/named_params.h"
#include "condevs/text/si_text.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"

namespace condevs {

namespace {

constexpr double kKmh = 1.0 / 3.6;  // m/s

constexpr double kMaxCurrent = 1200.0;             // A, the current limit the logic passes
constexpr double kSmallestSpeedTask = 0.9 * kKmh;  // a smaller target speed takes the traction off
constexpr double kRollUpForceBranch = 20000.0;     // N: above it the roll-up holds a force
// Passed as the speed task when a force is to be held, high enough to leave the force limit in
// charge.
constexpr double kRollUpForceTarget = 200.0 * kKmh;
constexpr double kRollUpSpeedForceCap = 500000.0;  // N
constexpr double kRollUpSpeedMargin = 2.0 * kKmh;
constexpr double kRollUpForceMargin = 2.9 * kKmh;
constexpr double kSetPodkatForceMargin = 0.9 * kKmh;
// A slave holds no speed above its own limit less this, the target that its display shows.
constexpr double kSlaveLimitMargin = 2.0 * kKmh;

constexpr double kCoastingForecast = 10.0;  // s
constexpr double kCoastingOverspeed = 0.5 * kKmh;

constexpr double kBisectionResolution = 1000.0;  // N
constexpr double kForceBand = 1.5 * kKmh;        // the forecast speed band below the target

constexpr double kRollUpCoastMargin = 5.0 * kKmh;
constexpr double kNeutralSectionClearance = 800.0;  // m
constexpr double kFractureBrakeMargin = 20.0 * kKmh;
constexpr double kSignalBehind = 150.0;       // m
constexpr double kMinLookAhead = 150.0;       // m
constexpr double kFlatBrakeCurveTime = 20.0;  // s
constexpr double kBrakeCurveMargin = 1.5 * kKmh;
constexpr double kBrakeTargetMargin = 2.5 * kKmh;
constexpr double kCoastTargetMargin = 1.5 * kKmh;
constexpr double kBrkTestReach = 300.0;  // m
constexpr double kRollUpDip = 2.0;       // how deep the lowest point must dip under the braking curve
constexpr double kNormalDip = 1.5;

enum NeutralSectionState : int { NoSection = 0, HeadAtSection = 1, TailAtSection = 2 };

// The exact comparison of speeds is enough here, since the result only decides whether a debug
// line is written.
bool differs(const tractor::CComand& a, const tractor::CComand& b) {
    return a.kind != b.kind || a.speed != b.speed;
}

double cFtMax() {
    return tractionRegParams()[TractionRegParams::cFtMax];
}

double cUBAUMax() {
    return tractionRegParams()[TractionRegParams::cUBAUMax];
}

std::string timeOfDay() {
    return util::signedTimeToString(os::dayTime(), 0, false, true, true);
}

bool debugOn() {
    return logs::isEnabled(logs::Tract, logs::Debug);
}

// Built during static initialisation. The sbros kind makes the constructor skip the storage lookup
// that razgon would do, so this constant depends on no other subsystem being ready.
const tractor::CComand kSbros{tractor::sbros, 0.0};

}  // namespace

// --- CTractorLogic ---

si::xv CTractorLogic::getPodkat() const {
    // Point and speed are copied under one lock, so a reader never gets the point of one target
    // with the speed of another.
    os::Lock lock(_podkatLock);
    return _podkat;
}

void CTractorLogic::setPodkat(double x, double v) {
    os::Lock lock(_podkatLock);
    _podkat = {x, v};
}

void CTractorLogic::_logDebug(const std::string& text) {
    logs::get(logs::Tract) << logs::Debug << timeOfDay() << text << std::endl;
}

const char* CTractorLogic::_autoText() {
    return _in.isAuto() ? " AUTO   " : " MANUAL ";
}

void CTractorLogic::processCommand(tractor::CComand cmd) {
    // Returns before any state changes, so the last real command remains the previous one for the
    // next step.
    if (!_in.isConnected() || cmd.kind == tractor::nooper) return;
    _curCmd = cmd;
    _targetV = cmd.speed;
    // Planning works from this one copy, so its forecasts and comparisons start from the same
    // point even while the train moves.
    _xv = {_in.x(), _in.v()};
    if (!_handleNeutralSection()) _processCmd(cmd);
    // Must come last: the neutral-section handling sends the previous command to the slaves, and
    // the debug lines are written only when the command differs from it.
    _prevCmd = cmd;
}

bool CTractorLogic::_handleNeutralSection() {
    _ns = _in.neutralSectionState();
    const bool slave = _in.isSlave();
    const bool master = _in.isMaster();
    const auto coast = [this] {
        // The test keeps a new coasting task from being sent each step once the traction is off.
        if (!_in.isFree()) _in.setVibeg();
    };
    if (slave && _curCmd.kind == tractor::sbros) {
        coast();
        return true;
    }
    if (_ns == NoSection) return false;
    if (_in.isAuto() && !slave && _ns == HeadAtSection) {
        coast();
        // The slaves go on with the command they had: the head is under the section, not the slaves.
        if (_in.isAllowed() && master) _in.commandTractor(_prevCmd);
        return true;
    }
    if (master && (_ns == TailAtSection || _curCmd.kind == tractor::sbros)) {
        // Nothing to send when traction is not allowed here and the slaves' traction is already
        // off.
        if (!_in.isAllowed() && _in.isRemoteTractionOff()) return false;
        _in.commandTractor(kSbros);
        return false;
    }
    if (_in.isAuto() && slave && _ns == TailAtSection) {
        coast();
        return true;
    }
    return false;
}

int CTractorLogic::_SbrosTraction() {
    if (debugOn() && differs(_curCmd, _prevCmd))
        _logDebug(std::string(" CTractorLogic::_SbrosTraction()") + _autoText());
    if (_in.isAllowed() && !_in.isFree()) {
        reset();
        // Coasting is the milder choice and is taken unless the forecast shows that the train
        // would run over the limit; then the device is reset instead.
        if (_isCoastingOverspeed())
            _in.sbros();
        else
            _in.setVibeg();
    }
    const bool master = _in.isMaster();
    // With the head at the section the slaves are to keep pulling, so they get no sbros from here.
    if (master && _ns != HeadAtSection) {
        if (debugOn())
            _logDebug(std::string(" CTractorLogicReg::_SbrosTraction() rt::commandTractor(sbros);") + _autoText());
        if (_in.isAllowed() && !_in.isRemoteTractionOff()) _in.commandTractor(kSbros);
    }
    return _in.isFree() && (!master || _in.isRemoteTractionOff()) ? 1 : 0;
}

bool CTractorLogic::_isCoastingOverspeed() {
    integrator::ProbegTask task(_in.x(), _in.v(), integrator::probeg_forward);
    task.setDT(kCoastingForecast);
    const integrator::ProbegResult res =
        _in.probeg(task, integrator::ProbegForceSource(),
                   integrator::ProbegLimitations(integrator::ProbegLimitations::probeg_lim_stop, 0.0, 0.0));
    // The limit is taken at the forecast's end point, not at the train. With 80 km/h there, a
    // forecast of 80.6 km/h is an overspeed and 80.4 km/h is not.
    return res.end.v > _in.velLims(res.end.x) + kCoastingOverspeed;
}

double CTractorLogic::targetVelocity(const tractor::CComand& cmd) {
    if (_mode == kRollUp) {
        const si::xv target = getPodkat();
        // When the coasting curve passes above the target, the train may follow the curve, so its
        // value at the train is the aim; otherwise the target's own speed is.
        if (_in.velLimVybeg(target.x) > target.v) return _in.velLimVybeg(_in.x());
        return target.v > 0 ? target.v : 0.0;
    }
    // The larger of the stored and the passed speed wins, so a caller cannot lower the answer by
    // passing a slower command.
    const double v = std::max(_targetV.load(), cmd.speed);
    return v > 0 ? v : 0.0;
}

std::string CTractorLogic::podkatText(const tractor::CComand&) {
    if (_mode != kRollUp) return {};
    const si::xv target = getPodkat();
    // Rounds to the nearest whole km/h: 16.6 m/s is 59.76, plus 0.5 is 60.26, shown as 60. A
    // negative speed is shown as 0.
    const long kmh = static_cast<long>(std::floor(std::max(target.v, 0.0) * 3.6 + 0.5));
    const std::string place = _in.kmPiketText(target.x);
    // The unit is dropped where the place needs the room on the display.
    const std::string separator = place.size() > 5 ? std::string(" на "_cp) : std::string("км/ч на "_cp);
    return std::string("тяга "_cp) + std::to_string(kmh) + separator + place;
}

// --- CTractorLogicReg ---

CTractorLogicReg::CTractorLogicReg(TractorLogicInputs& inputs)
    : CTractorLogic(inputs), _ubau(cUBAUMax()), _podkatForce(cFtMax()) {}

int CTractorLogicReg::reset() {
    setPodkat(0.0, 0.0);
    _ubau = cUBAUMax();
    _podkatForce = cFtMax();
    _mode = kNormal;
    return kNormal;
}

bool CTractorLogicReg::setPodkatForce(si::xv& target) {
    _podkatForce = _computePodkatForce(target.x, target.v - kSetPodkatForceMargin);
    return true;
}

void CTractorLogicReg::_processCmd(const tractor::CComand& cmd) {
    // Leaving here also skips the forwarding at the end, so the slaves are sent nothing by this
    // function either.
    if (!_in.isAllowed()) return;
    if (cmd.kind == tractor::sbros) {
        reset();
        _SbrosTraction();
        return;
    }
    if (getPodkat().x < _xv.x) reset();  // the target lies behind the train, or there is none
    // Read after the reset above, so that a roll-up whose target has just been passed counts as
    // ended and a new one gets a newly computed force.
    const int m0 = _mode;

    const si::xv target = getPodkat();
    if (_in.isSlave() && !(target.x > _xv.x) && target.v <= 0) {
        reset();  // no target from the master ahead
    } else {
        _ubau = _in.getUBau();
        // A target does not by itself change the mode: if its speed is not below the commanded
        // one, the mode stays as it was.
        if (_planPodkat() == 0 && getPodkat().v < cmd.speed) _mode = kRollUp;
    }

    if (_mode == kNormal) {
        const double v = heldSpeed(cmd.speed, _xv.x);
        // A task of 0.9 km/h or less is not held but takes the traction off. On a slave,
        // heldSpeed() may bring the speed down to this.
        if (v > kSmallestSpeedTask) {
            if (debugOn() && differs(cmd, _prevCmd))
                _logDebug(std::string(" CTractorLogicReg::_processCmd ") + _autoText() +
                          " v = " + util::speedToString(cmd.speed, 5, 1, false) +
                          " vf = " + util::speedToString(_in.v(), 4, 1, false));
            _in.operate(v, cFtMax(), 0, kMaxCurrent);
        } else {
            _SbrosTraction();
        }
    } else {
        const si::xv rollUp = getPodkat();
        // The force is found only on entering the roll-up and then kept, so later steps repeat it
        // instead of searching again. It aims 2.9 km/h below the target speed.
        if (m0 != kRollUp) _podkatForce = _computePodkatForce(rollUp.x, rollUp.v - kRollUpForceMargin);
        const std::string text = debugOn() ? podkatText(cmd) : std::string();
        // Above 20 kN the force is held. At or below that, including the 0 returned for an
        // overshoot, the train is steered by a lowered speed task instead.
        if (_podkatForce > kRollUpForceBranch) {
            if (debugOn())
                _logDebug(" CTractorLogicReg::_processCmd " + text + " " + text + " " +
                          si::asString_kN(_podkatForce, 3, 0, false) + " kN ");
            _in.operate(heldSpeed(kRollUpForceTarget, _xv.x), std::min(_podkatForce, cFtMax()), 0, kMaxCurrent);
        } else {
            if (debugOn())
                _logDebug(" CTractorLogicReg::_processCmd " + text + " " + text + " " +
                          si::asString_kN(_podkatForce, 3, 0, false) + " kN " +
                          " m_vlimv = " + util::speedToString(rollUp.v, 4, 1, false) +
                          " v = " + util::speedToString(_in.v(), 4, 1, false));
            // A target under 2 km/h leaves no speed to aim at: that is a stop request, not a speed to hold.
            const double v = heldSpeed(std::max(std::min(cmd.speed, rollUp.v - kRollUpSpeedMargin), 0.0), _xv.x);
            // A command of 80 km/h with a target of 60 km/h gives a task of 58 km/h, before any
            // lower limit of a slave.
            _in.operate(v, std::min(cFtMax(), kRollUpSpeedForceCap), 0, kMaxCurrent);
        }
    }

    // With the tail at the section the neutral-section handling has already sent sbros to the
    // slaves, and forwarding the command would undo it. The permission is read again because it
    // may have changed during planning.
    if (_in.isMaster() && _in.isAllowed() && _ns != TailAtSection) _in.commandTractor(cmd);
}

// On a slave with a limit of 60 km/h a request for 80 gives 58; under a limit below 2 km/h the
// result is 0, not negative.
double CTractorLogic::heldSpeed(double v, double x) {
    // The master's target may be that of another place, or of a time before the link failed: the own limit holds.
    if (!_in.isSlave()) return v;
    return std::max(std::min(v, _in.velLims(x) - kSlaveLimitMargin), 0.0);
}

bool CTractorLogicReg::forecastTraction(integrator::ProbegResult& result) {
    integrator::ProbegTask task(_xv.x, _xv.v, integrator::probeg_forward);
    task.setDT(_horizon);
    // In roll-up the forecast assumes up to twice the present control value, capped at the
    // maximum, with the full force parameter. In normal mode it uses the present value and the
    // device's own maximum force.
    const integrator::ProbegForceSource force =
        _mode == kRollUp ? integrator::ProbegForceSource(std::min(2.0 * _ubau, cUBAUMax()), cFtMax())
                         : integrator::ProbegForceSource(_ubau, _in.getFMax());
    result = _in.probeg(task, force,
                        integrator::ProbegLimitations(integrator::ProbegLimitations::probeg_lim_brake, 0.0, 0.0));
    return result.result != integrator::ProbegResult::probeg_res_ok;
}

// Bisection over the force, starting at full. If full were 300 kN and overshot, 150 is tried next;
// if that is too slow, 225 follows. It stops when the forecast ends less than 1.5 km/h below vt or
// the bracket is 1 kN or narrower. If full force is too slow, the bracket closes at once and full
// force is returned.
double CTractorLogicReg::_computePodkatForce(double xt, double vt) {
    double lo = 0.0;
    double hi = cFtMax();
    double F = hi;
    double ve = 0.0;  // the speed of a forecast not run
    while (std::abs(hi - lo) > kBisectionResolution) {
        integrator::ProbegTask task(_xv.x, _xv.v, integrator::probeg_forward);
        task.setX2(xt);
        ve = _in.probeg(task, integrator::ProbegForceSource(_ubau, F),
                        integrator::ProbegLimitations(integrator::ProbegLimitations::probeg_lim_stop, 0.0, 0.0))
                 .end.v;
        if (vt - kForceBand < ve && ve < vt) break;
        if (ve >= vt) {
            hi = F;
            F -= (F - lo) / 2;
        } else {
            lo = F;
            F += (hi - F) / 2;
        }
    }
    // An overshoot in the last forecast yields 0, which sends _processCmd() to its speed branch.
    return ve <= vt ? F : 0.0;
}

// Each refusal goes through the lambda, so a result of 1 always means that the target and mode
// have been cleared.
int CTractorLogicReg::_planPodkat() {
    const auto none = [this] {
        reset();
        return 1;
    };
    if (!_in.isEnabledPodkat()) return none();

    integrator::ProbegResult res;
    const bool yellowOrByDistance = _in.isYellow() || _in.isPoUdaleniju();
    if (!forecastTraction(res)) {
        // The margin keeps a running roll-up from flickering. With a forecast end of 70 km/h and a
        // curve of 74 there, normal mode plans nothing, while an active roll-up counts 75 and goes
        // on.
        const double margin = _mode == kRollUp ? kRollUpCoastMargin : 0.0;
        if (res.end.v + margin <= _in.velLimVybeg(res.end.x) || yellowOrByDistance) return none();
    }

    if (_in.isNeutralSectionNear()) {
        const auto section = _in.nearestNeutralSectionForward(_xv.x);
        // With a section ending at 12000 m, a forecast that ends beyond 11200 m rules out the
        // roll-up.
        if (section.begin != 0.0 && res.end.x + kNeutralSectionClearance > section.end) return none();
    }

    // A profile fracture matters only near the braking curve: with the curve at 90 km/h, a speed
    // above 70 gives up the roll-up.
    if (_in.isProfileFractureAhead(_xv.x, _xv.v) && _xv.v > _in.velLimBrake(_xv.x) - kFractureBrakeMargin)
        return none();

    double d = _xv.v * _horizon;
    if (yellowOrByDistance) {
        const auto signal = _in.nearestSignalForward(_xv.x - kSignalBehind);
        // The look-ahead stops at the signal but is never cut below 150 m. At 20 m/s the 180 s
        // give 3600 m; a signal 1000 m ahead makes it 1000, one 50 m ahead 150.
        if (_xv.x + d > signal.x) d = std::max(signal.x - _xv.x, kMinLookAhead);
        if (res.end.v >= signal.v) res.end.v = signal.v;
    }

    const si::xv mv = _in.minVel(_xv.x + d);
    // Where the braking curve is flat at the forecast's end and 20 s of travel beyond it, no new
    // target is chosen and an existing one is kept.
    if (!(_in.isVelLimBrakeGorizont(res.end.x) && _in.isVelLimBrakeGorizont(res.end.x + kFlatBrakeCurveTime * _xv.v)))
        _choosePodkatTarget(res, mv, d);

    si::xv target = getPodkat();
    if (target.x > 0 && target.v > 0) {
        // Applied to kept targets as well as new ones. If the cap brings the speed to 0 or below,
        // the last test drops the target.
        target.v = std::min(target.v, _in.velLimBrake(target.x) - kBrakeCurveMargin);
        setPodkat(target.x, target.v);
    }
    if (_in.isBrkTestModeActive() && target.x > _in.brkTestCoord() + kBrkTestReach) return none();
    if (target.x > 0 && target.v > 0) return 0;
    return none();
}

void CTractorLogicReg::_setBrakeCurveTarget(const integrator::ProbegResult& res) {
    const double x = _in.traceBrakeCurve(res.end.x, res.end.v);
    // The second bound, a share of the highest route limit, keeps the target moderate where the
    // braking curve runs high.
    setPodkat(x, std::min(_in.velLimBrake(x) - kBrakeTargetMargin, _in.vLimCoef() * _in.maxVLim()));
}

// The point of a coasting-curve target: where the braking curve from the lowest point ahead leads, or the begin of
// the speed limit next to the train when that comes first; never behind the train.
double CTractorLogicReg::_limitPoint(const si::xv& mv) {
    double point = _in.traceBrakeCurve(mv.x, mv.v);
    const auto limit = _in.limitNextTo(_xv.x);
    if (limit.valid && limit.begin > _xv.x && limit.begin < point) point = limit.begin;
    // Falls back to the lowest point itself when the traced point is not ahead of the train.
    if (point <= _xv.x) point = mv.x;
    return point;
}

void CTractorLogicReg::_choosePodkatTarget(const integrator::ProbegResult& res, const si::xv& mv, double d) {
    if (_in.isFollowingWithRecentData()) return;  // the train ahead sets the pace
    const bool rollUp = _mode == kRollUp;
    const si::xv target = getPodkat();
    if (rollUp) {
        const double t = _in.traceBrakeCurve(res.end.x, res.end.v);
        // A running roll-up keeps its target unless the new point lies farther on or a higher
        // speed is allowed at the old one. Without this the target would be chosen anew at each
        // step.
        if (t <= target.x && std::min(_in.velLimBrake(target.x) - kBrakeTargetMargin, _targetV.load()) <= target.v)
            return;
    }
    // At or above the coasting curve, or where that curve is null, it cannot supply a target, so
    // the braking curve is used.
    if (_xv.v >= _in.velLimVybeg(_xv.x) || _in.isVelLimVybegNull(_xv.x)) {
        _setBrakeCurveTarget(res);
        return;
    }
    // A larger divisor asks for a deeper dip. With the braking curve at 90 km/h, normal mode
    // accepts a lowest point of up to 60 km/h and an active roll-up only up to 45.
    const double k = rollUp ? kRollUpDip : kNormalDip;
    if (mv.v <= std::min(_in.velLimBrake(mv.x) / k, _targetV.load())) {
        _setBrakeCurveTarget(res);
        return;
    }
    if (std::abs(mv.x - _xv.x) <= d || (rollUp && target.x >= _xv.x)) {
        const double x = _limitPoint(mv);
        setPodkat(x, _in.velLimVybeg(x) - kCoastTargetMargin);
    } else {
        // The lowest point is too far off to act on yet. The cleared target makes _planPodkat()
        // report that there is none.
        reset();
    }
}

CTractorLogic& theTractorLogic() {
    static CTractorLogicReg logic(systemTractorLogicInputs());
    return logic;
}

}  // namespace condevs
