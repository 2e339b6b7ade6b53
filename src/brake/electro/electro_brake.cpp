// The electric brake process: activity, the target speed and the questions of the director and the pneumatic logic.
#include "brake/electro/electro_brake.h"

#include <algorithm>
#include <cmath>

#include "brake/director/brake_units.h"
#include "brake/regulator/br_regulator.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/util/number_text.h"

namespace brake {

using namespace units;

namespace {

constexpr int kPriority = -1;
constexpr std::uint32_t kStackSize = 0x50000;
constexpr std::int32_t kProcessId = 11;

constexpr double kIdleWait = 0.5;  // s, the wait for activity
constexpr double kInitialVst = kmh(50.0);
constexpr double kFinishedVst = kmh(85.0);  // far from any target, so that the next target starts from the limits
constexpr double kTolerance = kmh(1.0);

constexpr double kLowArmature = 37.5;     // A
constexpr double kForecastTravel = 30.0;  // s of travel at the present speed

constexpr double kPassed = 100.0;    // m behind the train
constexpr double kFarAhead = 300.0;  // s of travel: beyond five minutes
constexpr double kCoastMarginFinished = kmh(0.8);
constexpr double kCoastMargin = kmh(1.6);
constexpr double kCoastLookAhead = 60.0;  // s, besides the pre-braking times

constexpr double kHoldMargin = kmh(2.0);
constexpr double kHoldLimitMargin = kmh(0.5);
constexpr double kHoldAbove = kmh(7.0);
constexpr double kHoldTravel = 200.0;  // s of travel
constexpr double kHoldExtra = 60.0;    // s × the hysteresis speed

constexpr double kStabilLookAhead = 60.0;       // s
constexpr double kStabilLookAheadHeavy = 90.0;  // s, above 4500 t
constexpr double kFollowerMargin = 10.0;        // s after the train ahead clears its signal

constexpr double kSignalLimit = kmh(50.0);
constexpr double kFollowerSignalLimit = kmh(40.0);
constexpr double kAfterRelease = kmh(0.99);

constexpr double kNeutralLookAhead = 120.0;       // s
constexpr double kNeutralLookAheadHeavy = 200.0;  // s, above 4500 t
constexpr double kNeutralCoastMargin = kmh(2.5);
constexpr double kNeutralBeyond = 500.0;  // m
constexpr double kNeutralSlowDown = kmh(5.0);

constexpr double kVybegFloor = kmh(0.5);

constexpr double kFinishCoast = 60.0;  // s
constexpr double kFinishMarginSeen = kmh(0.5);
constexpr double kFinishMargin = kmh(1.0);

constexpr double kRelaxAhead = 3.0;        // s of travel
constexpr double kRelaxMinForce = 60.0;    // s of travel
constexpr double kRelaxFullForce = 120.0;  // s
constexpr double kNearLimitMargin = kmh(0.5);

constexpr int kModeExtended = 0x40;

}  // namespace

ElectroBrake::ElectroBrake(BrakeInputs& in)
    : LoopProcess(kPriority, "ElectroBrake", kStackSize, kProcessId), _in(in), _vst(kInitialVst) {}

ElectroBrake::~ElectroBrake() {
    stopThread();
}

// The stop is requested before the wake, so that the thread, once woken from its pause between
// steps, already finds the request. A thread waiting for activity is not woken by `_wake`; it
// notices the stop when its wait of `kIdleWait` runs out. The reset comes after the join, when the
// thread no longer waits on the event.
void ElectroBrake::stopThread() {
    Process::stop();
    _wake.set();
    join(-1.0);
    _wake.reset();
}

std::string ElectroBrake::_timeOfDay() {
    return util::signedTimeToString(_in.dayTime(), 0, false, true, true);
}

double ElectroBrake::dV() {
    return _in.brakeSettings().electroDeltaSpeed;
}

command ElectroBrake::currentCommand() {
    os::Lock lock(_lock);
    return _command;
}

bool ElectroBrake::isActive() {
    return _activeEvent.test();
}

void ElectroBrake::_activate() {
    // The regime starts afresh before the event wakes the process thread into its first step. The target too starts
    // again from the limits and the present speed: the one left by an earlier braking (or the value from
    // construction) would pin the new braking to the speed at which that one ended.
    if (!_activeEvent.test()) {
        _holding = false;
        _vst = kFinishedVst;
        onActivation();
    }
    _activeEvent.set();
}

// Takes the command while the traction device is free; otherwise the earlier command and activity
// stay as they are, and the return value is still true. The command is stored before the activity
// is set, since setting it releases the process thread into its step.
bool ElectroBrake::operate(const command& cmd) {
    os::Lock lock(_lock);
    if (_in.isTractionFree()) {
        _command = cmd;
        _activate();
        onStart(cmd);
    }
    return true;
}

bool ElectroBrake::onStart(const command&) {
    finishSeen = false;
    return true;
}

void ElectroBrake::resume() {
    os::Lock lock(_lock);
    if (_in.isTractionFree()) _activate();
}

// An immediate stop also withdraws a pending request, which would otherwise end the next braking
// from its first step. The delayed form leaves the activity set, because the thread must keep
// stepping for `finish` to wind the brake down.
void ElectroBrake::stop(bool now) {
    os::Lock lock(_lock);
    if (now) {
        _activeEvent.reset();
        _stopRequest = false;
    } else {
        _stopRequest = true;
    }
}

void ElectroBrake::code() {
    if (!_activeEvent.waitFor(kIdleWait) || isStopRequested()) return;
    bool stopRequested;
    {
        os::Lock lock(_lock);
        stopRequested = _stopRequest;
    }
    if (stopRequested) {
        if (finish()) {
            os::Lock lock(_lock);
            _activeEvent.reset();
            _stopRequest = false;
            return;
        }
    } else if (!iterate()) {
        os::Lock lock(_lock);
        _activeEvent.reset();
        return;
    }
    waitFullPeriod(_wake, period());  // the regulator steps only after a full period
}

bool ElectroBrake::iterate() {
    if (!isActive()) return false;
    finishSeen = isFinished();
    if (finishSeen) {
        {
            os::Lock lock(_lock);
            _holding = false;
            _vst = kFinishedVst;
        }
        if (finish()) return false;
        os::Lock lock(_lock);
        _vst = 0.0;
    } else {
        step();
    }
    return isActive();
}

// A check braking ends when 60 s of coasting, started slightly faster than now, average below the
// command's speed. The head start is 1 km/h at first and 0.5 km/h once the test has held, so that
// a small change of speed does not switch the ending off again. A service braking ends at
// standstill; other kinds do not end by themselves.
bool ElectroBrake::isFinished() {
    const command cmd = currentCommand();
    if (cmd.kind == command::Service) return _in.isStopped();
    if (cmd.kind == command::ElectroCheck) {
        const double dv = finishSeen ? kFinishMarginSeen : kFinishMargin;
        const RunResult r = _in.probeg(Run::forTime({_in.x(), _in.v() + dv}, kFinishCoast).limited(Run::Limit::Stop));
        return r.averageVel() < cmd.v;
    }
    return false;
}

// The order of the tests is the rule. A check braking and a train without pneumatic braking are
// accepted whatever the speed; the speed range then binds the present and the commanded speed
// alike; a yellow light or `isPoUdaleniju` accepts without a forecast. What remains is a service
// command, decided by `isEnoughForBraking`.
bool ElectroBrake::isApplicable(const command& cmd) {
    if (cmd.kind == command::ElectroCheck) return true;
    if (!_in.isEnabledPneumatic()) return true;
    const ElBrake p = _in.elBrake();
    const double v = _in.v();
    if (v < p.V_MIN || v > p.V_MAX) return false;
    if (cmd.v < p.V_MIN || cmd.v > p.V_MAX) return false;
    if (!isPermitted()) return false;
    if (_in.light() == LightYellow) return true;
    if (_in.isPoUdaleniju()) return true;
    if (cmd.kind != command::Service) return false;
    return isEnoughForBraking({_in.x(), v}, cmd.x);
}

// Chains forecasts, each starting where the one before ended: coasting while the scheme is
// assembled, the pre-braking, then full electric force. Reaching the braking curve on the way
// counts against the electric brake, except from low current with the automatic brake allowed,
// when the run of `minPerekrBrake` must not end below the coasting curve.
bool ElectroBrake::isEnoughForBraking(Point p, double xDest) {
    const bool noPneumo = !_in.isAutoBrakeAllowed();
    const bool lowCurrent = std::fabs(_in.iarmMax()) < kLowArmature;
    const ElBrake params = _in.elBrake();
    if (lowCurrent) {
        // Without current the scheme has still to be assembled: the train coasts meanwhile.
        const RunResult coast = _in.probeg(Run::forTime(p, params.T_PT).limited(Run::Limit::BrakeCurve));
        p = coast.end;
        if (coast.reason == RunResult::Upper) {
            const RunResult m = _in.minPerekrBrake(p.x, p.v);
            if (_in.velLimVybeg(m.end.x) > m.end.v) return false;
            if (noPneumo) return false;
        }
    }
    const double pt = ptTime;
    if (pt > 1.0 && noPneumo) {
        const RunResult r = _in.probeg(Run::forTime(p, pt).by(Run::Force::ElectroPT).limited(Run::Limit::BrakeCurve));
        p = r.end;
        if (r.reason == RunResult::Upper) return false;
    }
    const double xEnd = noPneumo ? xDest : p.x + kForecastTravel * p.v;
    const RunResult full =
        _in.probeg(Run::toCoordinate(p, xEnd).by(Run::Force::ElectroFull).limited(Run::Limit::BrakeCurve));
    if (full.reason != RunResult::Upper) return true;
    if (noPneumo || !lowCurrent) return false;
    const RunResult m = _in.minPerekrBrake(full.end.x, full.end.v);
    return _in.velLimVybeg(m.end.x) < m.end.v;
}

void ElectroBrake::_logTrue(const char* marker, const char* condition) {
    if (logs::isEnabled(logs::Ebrake, logs::Debug))
        logs::get(logs::Ebrake) << logs::Debug << _timeOfDay() << " prohodimPodVxNaVybege" << marker << condition
                                << std::endl;
}

// Four tests, with the costly forecast left to the end; the first that holds answers yes. `dv`
// shrinks from 1.6 to 0.8 km/h once the finish was seen, which eases the speed tests, so that the
// answer does not flicker near the boundary.
bool ElectroBrake::prohodimPodVxNaVybege(const command& cmd) {
    const double dv = finishSeen ? kCoastMarginFinished : kCoastMargin;
    const double x = _in.x();
    const double v = _in.v();
    const double xd = cmd.x;
    if (xd < x - kPassed) {
        _logTrue(" I ", " x_dest < xv.x-100");
        return true;
    }
    if (xd - x - v * kFarAhead > 0.0) {
        _logTrue(" II ", " x_dest - xv.x - xv.v*5*si::minute >0");
        return true;
    }
    if (_in.velLimVybeg(x) > v + dv) {
        _logTrue(" III ", " getVelLimVybeg(xv.x) > xv.v + dv");
        return true;
    }
    const double vlb = _in.velLimBrake(x);
    if (v + dv > vlb) return false;
    const double xEnd = x + v * (_in.elBrake().T_PT + kCoastLookAhead + ptTime);
    // The band runs from a third of the braking limit to the limit less `dv`: at 90 km/h and a
    // margin of 1.6 km/h, from 30 to 88.4 km/h. Leaving it at the bottom shows that coasting alone
    // slows the train strongly; leaving it at the top leads to the final `return false`.
    const RunResult r = _in.probeg(Run::toCoordinate({x, v + dv}, xEnd).limited(Run::Limit::Band, vlb / 3.0, vlb - dv));
    double vst;
    {
        os::Lock lock(_lock);
        vst = _vst;
    }
    const bool crashToTheGround = r.reason == RunResult::Lower;
    const bool reachedWithFineV = r.reason == RunResult::Reached && r.end.v <= vst;
    if (crashToTheGround || reachedWithFineV) {
        _logTrue(" IV ", " bCrashToTheGround || bXIsReachedWithFineV");
        return true;
    }
    return false;
}

// The steps are ordered by priority, later ones overriding earlier: hold, look-ahead, signals,
// release and neutral section shape the target, the speed limits cap it, the coasting curve then
// raises it if needed, and the speed range of the electric brake has the last word. A check
// braking returns its command's speed before all this and leaves `_vst` untouched.
double ElectroBrake::calcVst() {
    const command cmd = currentCommand();
    if (cmd.kind == command::ElectroCheck) return cmd.v;
    os::Lock lock(_lock);
    const Point p{_in.x(), _in.v()};
    const double dv = dV();
    double vt = cmd.v - dv;
    // Asked when the stored target lies more than 1 km/h from the command's. If relaxing is
    // allowed, the target follows the limit: with a limit of 80, `dv` of 3, a command of 60 and a
    // speed of 70 km/h, `_vst` becomes 70 and `vt` 80, and the cap further down brings `vt` to 77
    // at most.
    if (std::fabs(vt - _vst) > kTolerance && isRelaxable()) {
        _vst = std::max(0.0, std::min(_in.velLims(p.x) - dv, p.v));
        vt = _in.velLims(p.x);
    }
    vt = _holdSpeed(p, vt, kTolerance);
    vt = _vStabil(p, vt);
    vt = _limitBySignals(p, vt);
    vt = _limitAfterRelease(p, vt);
    vt = _limitBeforeNeutralSection(p, vt);
    vt = std::min(vt, _in.velLims(p.x) - dv);
    vt = std::min(vt, _in.velLims(p.x + p.v * ptTime) - dv);
    vt = std::max(vt, _in.velLimVybeg(p.x) - kVybegFloor);
    const ElBrake params = _in.elBrake();
    vt = std::max(vt, 0.0);
    vt = std::max(vt, params.V_MIN);
    vt = std::min(vt, params.V_MAX);
    _vst = vt;
    return vt;
}

double ElectroBrake::_holdSpeed(Point p, double vt, double tol) {
    const double h = _holding ? kHoldMargin : 0.0;
    const double vS = std::min(_in.velLims(p.x) - kHoldLimitMargin, p.v + kHoldAbove + h);
    const RunResult a = _in.probeg(Run::toCoordinate({p.x, vS}, p.x + kHoldTravel * p.v + kHoldExtra * h)
                                       .by(Run::Force::ElectroFull)
                                       .limited(Run::Limit::Stop));
    if (!a.avoidsLimit) {
        _holding = false;
        return vt;
    }
    // The speed is held where the hold began. A target taken again from the present speed at every step would lie
    // below it whatever the brake did, and sink with it until the train stood on the open line. The held speed is
    // the train's alone: the command's target and the caps after the hold apply afresh at each step.
    if (_holding) return std::min(vt, _heldV);
    const RunResult b = _in.probeg(
        Run::toCoordinate(p, a.end.x + kHoldExtra * h).by(Run::Force::ElectroFull).limited(Run::Limit::Stop));
    _heldV = b.avoidsLimit ? p.v - tol / 2.0 : p.v - tol;
    _holding = true;
    return std::min(_vst, std::min(vt, _heldV));
}

// Compares the limit at one point ahead with the present speed: 60 s of travel away, 90 s for a
// heavy train, or, for a follower at a light that is not permissive, 10 s after the train ahead
// clears. If the limit there is lower, the target falls to the lowest braking limit on the way,
// but not below zero.
double ElectroBrake::_vStabil(Point p, double vt) {
    double T = _in.isWeightAbove4500t() ? kStabilLookAheadHeavy : kStabilLookAhead;
    if (_in.isVirtualFollower() && !_in.isPermissiveLight(_in.light()))
        T = _in.forwardTrainClearTime() + kFollowerMargin;
    if (_in.velLims(p.x + p.v * T) < p.v) {
        const Point lowest = _in.minVelLimBrakePoint(p.x, p.v * T);
        vt = std::max(0.0, std::min(vt, lowest.v));
        if (logs::isEnabled(logs::Ebrake, logs::Trace))
            logs::get(logs::Ebrake) << logs::Debug << _timeOfDay() << " ElectroBrake::vStabil ProtectVLimStep "
                                    << " v_st = " << util::speedToString(vt, 4, 1, false)
                                    << " vlim = " << util::speedToString(lowest.v, 4, 1, false)
                                    << " vf = " << util::speedToString(p.v, 4, 1, false) << std::endl;
    }
    return vt;
}

double ElectroBrake::_limitBySignals(Point p, double vt) {
    const bool yellow = _in.light() == LightYellow;
    if (_in.isVirtualFollower()) {
        if (!yellow) return vt;
        const SignalAhead signal = _in.signalAhead(p.x);
        if (!_in.isExitOrEntrySignal(signal.type)) return vt;
        return _in.isYellowMainTrackMode() ? signal.vel : std::min(signal.vel, kFollowerSignalLimit);
    }
    if (yellow || _in.isPoUdaleniju()) vt = std::min(vt, kSignalLimit);
    return vt;
}

double ElectroBrake::_limitAfterRelease(Point p, double vt) {
    if (_in.isZavyshenieRecent()) vt = std::min(vt, p.v + kAfterRelease);
    return vt;
}

// At 20 m/s the section matters from 2400 m away, or 4000 m for a train above 4500 t, and while
// the speed plus 2.5 km/h exceeds the coasting curve. The forecast coasts through the section and
// 500 m beyond; if that run does not avoid the limit, the target drops to 5 km/h below the present
// speed, so that the braking is done beforehand.
double ElectroBrake::_limitBeforeNeutralSection(Point p, double vt) {
    const NeutralSectionAhead ns = _in.neutralSectionAhead(p.x);
    if (!ns.found) return vt;
    const double T = _in.isWeightAbove4500t() ? kNeutralLookAheadHeavy : kNeutralLookAhead;
    if (ns.begin - p.x < T * p.v && p.v + kNeutralCoastMargin > _in.velLimVybeg(p.x)) {
        const RunResult r = _in.probeg(Run::toCoordinate(p, ns.end + kNeutralBeyond).limited(Run::Limit::Stop));
        if (!r.avoidsLimit) vt = std::max(0.0, std::min(vt, p.v - kNeutralSlowDown));
    }
    return vt;
}

// Not a pure question: for commands other than service, a refusal stores the present speed as the
// target. The lock is re-entrant, which lets `calcVst` ask while holding it.
bool ElectroBrake::isRelaxable() {
    const command cmd = currentCommand();
    const double x = _in.x();
    const double v = _in.v();
    if (cmd.kind == command::Service) {
        const double xd = cmd.x;
        if (_isNearLimit()) return false;
        if (x + kRelaxAhead * v >= xd && _in.velLims(x) > v) return true;
        // Two runs in a row must succeed: the weakest force up to the destination, or over 60 s of
        // travel if that is nearer, and then full force for 120 s from the point reached. The
        // second shows that the brake can still be tightened in time after the target was relaxed.
        const RunResult a = _in.probeg(Run::toCoordinate({x, v}, std::min(xd, x + kRelaxMinForce * v))
                                           .by(Run::Force::ElectroMin)
                                           .limited(Run::Limit::BrakeCurve));
        if (a.reason != RunResult::Reached) return false;
        const RunResult b =
            _in.probeg(Run::forTime(a.end, kRelaxFullForce).by(Run::Force::ElectroFull).limited(Run::Limit::Stop));
        return b.avoidsLimit;
    }
    os::Lock lock(_lock);
    if (cmd.kind == command::ElectroCheck && v + dV() <= cmd.v) return true;
    _vst = v;
    return false;
}

bool ElectroBrake::_isNearLimit() {
    const double x = _in.x();
    const double v = _in.v();
    if (_in.velLims(x) - kNearLimitMargin < v) return true;
    const double horizon = _in.elBrake().T_PT + ptTime + kCoastLookAhead;
    return _in.probeg(Run::forTime({x, v}, horizon).limited(Run::Limit::BrakeCurve)).reason == RunResult::Upper;
}

bool ElectroBrake::isBelowTarget() {
    const double v = _in.v();
    os::Lock lock(_lock);
    return !finishSeen && v < _vst - kTolerance;
}

// While the regime waits, the stored target is not being pursued, so the driver sees the command's
// speed, or 0 with the `kModeExtended` bit set.
double ElectroBrake::shownVst() {
    os::Lock lock(_lock);
    if (!relaxed) return _vst;
    return (_in.userMode() & kModeExtended) != 0 ? 0.0 : _command.v;
}

void ElectroBrake::popup(const std::string& text) {
    _in.message(stateText(), text, 3, 1, 1, 0);
}

}  // namespace brake
