/*
 * Chooses among coasting, rolling, braking for a limit and braking for excess speed by comparing
 * coasting forecasts with the braking and coasting curves. isActive sets the forecast speed and
 * band, has _decide propose a mode and a target, may yield to a brake test, and then stores both.
 * getAction runs isActive itself and turns the stored mode into a command, while the text and
 * speed getters only read what the last decision left. Because _mode widens bands and relaxes
 * tests in the next pass, it is overwritten only after _decide has used the old value.
 */
#include "controller/logic/css_vlim.h"

#include <algorithm>
#include <cmath>

#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"

namespace controller {

namespace {

using integrator::ProbegForceSource;
using integrator::ProbegLimitations;
using integrator::ProbegResult;
using integrator::ProbegTask;

constexpr double kStandingStartGap = kmh(3.0);
constexpr double kCurrentPerSpeed = 600.0;  // A of mean armature current taken as 1 m/s of band
constexpr double kBandInMode = kmh(3.5);
constexpr double kBandBase = kmh(2.5);
constexpr double kBandFree = kmh(2.0);
constexpr double kNearLimitMargin = kmh(5.0);
constexpr double kNearLimitDistance = 600.0;  // m
constexpr double kReachTime = 30.0;           // s of travel that counts as near
constexpr double kCoastRun = 180.0;           // m that F+ must cover for coasting
constexpr double kFlatAhead = 500.0;          // m
constexpr double kRollSlack = kmh(0.5);
constexpr double kCurveGap = kmh(0.1);
constexpr double kTargetBehind = 1000.0;  // m
constexpr double kTargetSpeedDiff = kmh(2.0);
constexpr double kBrakeTestBack = 300.0;   // m
constexpr double kCauseForecast = 6000.0;  // m

enum LimitKind : int { KindSignal = 1, KindThree = 3, KindFour = 4, KindFive = 5 };

bool endedOnBrakeCurve(const ProbegResult& r) {
    return r.result == ProbegResult::probeg_res_upper;
}

}  // namespace

// Forecasts a run without a force source for a given time; coastTo does the same up to a
// coordinate. The limit is a ProbegLimitations constant passed as int, and it decides what may end
// the run early.
integrator::ProbegResult coastFor(Neighbours& world, double x, double v, double seconds, int limit) {
    ProbegTask task(x, v, integrator::probeg_forward);
    task.setDT(seconds);
    return world.probeg(task, ProbegForceSource(),
                        ProbegLimitations(static_cast<integrator::TProbegLimitations>(limit), 0.0, 0.0));
}

integrator::ProbegResult coastTo(Neighbours& world, double x, double v, double target, int limit) {
    ProbegTask task(x, v, integrator::probeg_forward);
    task.setX2(target);
    return world.probeg(task, ProbegForceSource(),
                        ProbegLimitations(static_cast<integrator::TProbegLimitations>(limit), 0.0, 0.0));
}

// A mode already running or traction already off is enough; otherwise traction is given up only
// where the track at c is not a climb.
bool css_vlim::_tractionOrGrade(double c) {
    return _mode != None || _world.isTractionFree() || _world.isNotClimb(c, 0.0);
}

bool css_vlim::_tractionFree() {
    return _mode != None || _world.isTractionFree();
}

// A light that is not permissive passes every kind. Under a permissive one, unless isPoUdaleniju
// holds, KindSignal and KindFive are refused.
bool css_vlim::_signalTest(int k) {
    if (sensors::alsn::isPermissiveLight(_world.light()) && !_world.isPoUdaleniju())
        return k != KindFive && k != KindSignal;
    return true;
}

// Fails only for a follower with current data on the train ahead and a light that is not
// permissive.
bool css_vlim::_followerTest() {
    return !_world.isFollower() || !_world.isForwardTrainInfoActual() ||
           sensors::alsn::isPermissiveLight(_world.light());
}

// Full traction would carry the train past the end of the coasting descent without touching the braking curve:
// coasting now would be early.
bool css_vlim::_tractionReach(double x, double u, double tv) {
    constexpr double kReach = 25.0;        // s
    constexpr double kReachPodkat = 50.0;  // s, while a roll target of the traction process is active
    constexpr double kBeyond = 60.0;       // s of travel past the descent
    const double t = _world.isPodkatActive() ? kReachPodkat : kReach;
    // At 20 m/s the descent must end within 500 m, or 1000 m with a roll target active; beyond
    // that the question is not asked and coasting is allowed.
    if (!(_coastAt(x) > u) || !(u * t + x > tv)) return false;
    ProbegTask task(x, u + kmh(0.5), integrator::probeg_forward);
    task.setX2(tv + kBeyond * u);
    const ProbegResult r = _world.probeg(task, ProbegForceSource(_world.tractionUBAUMax(), _world.tractionFMax()),
                                         ProbegLimitations(ProbegLimitations::probeg_lim_brake, 0.0, 0.0));
    return r.result == ProbegResult::probeg_res_ok;
}

// True when 30 s of coasting would end more than 0.5 km/h above the braking curve. isActive then
// keeps its decision even with a brake test place close by.
bool css_vlim::_brakeTestCoast(double x, double v) {
    constexpr double kSeconds = 30.0;
    const ProbegResult r = coastFor(_world, x, v, kSeconds, ProbegLimitations::probeg_lim_stop);
    return r.end.v > _brakeAt(r.end.x) + kmh(0.5);
}

bool css_vlim::_rollTest(double x, double u, si::xv pm, si::xv pM) {
    constexpr double kPodkatNear = 1000.0;  // m
    // Equals 288 s of travel: 5760 m at 20 m/s, halved to 2880 m when the electric brake is
    // enabled.
    double roll = u * kForecastTime * 0.4;
    if (isEnabledElectro()) roll *= 0.5;
    const double limit = _world.maxVLim() * getVLimCoef();
    // The largest drop below the permitted speed accepted on the way. A pitfall of 15 km/h gives
    // 16.5 without a mode and 18 with one, so a running mode is not dropped at the edge.
    const double dip = _pitfall * (_mode == None ? 1.1 : 1.2);

    if (_world.isPodkatActive() && _world.podkat().x - x < kPodkatNear) return true;

    // Clearly below an existing coasting curve the curve's own low point is judged; otherwise the
    // minimum of the forecast, pm, is judged further down.
    if (u + kmh(0.5) < _coastAt(x) && !_world.isVybegNull(x)) {
        const si::xv low = _world.minVel(x);
        if (low.x - x > roll && _mode == None) return false;
        const double a = std::min(_brakeAt(low.x), limit);
        // With 60 km/h permitted at the low point, a speed there under 40 refuses the roll, or
        // under 30 once a mode runs.
        if (low.v < a / (_mode == None ? 1.5 : 2.0)) return false;
        const double b = std::min(_brakeAt(pm.x), limit);
        if (b - pm.v < dip && (low.x < _targetX || _targetX == 0.0) && pm.x != x) return true;
        const double c = std::min(_brakeAt(low.x), limit);
        if (c - low.v < dip * 1.1) return true;
        if (low.x - kmh(2.5) < pm.x && getVLimCoef() < 0.96) return true;
        const double end = _world.traceBrakeCurve(low.x, low.v);
        // Accepts a low point from which the trace meets the braking curve soon, but not at once:
        // at 20 m/s between 100 m and 1200 m further on.
        if (end - low.x < u * 60.0 && end > low.x + 100.0) return true;
        return pM.v > u && pM.x < low.x;
    }

    const double e = pm.x - x;
    if (e > 0.9 * roll && _mode == None) return false;
    // Since a far minimum without a mode has already returned, this yields 5 km/h while a mode
    // runs and 3 km/h otherwise.
    const double g = e > 0.9 * roll || _mode != None ? kmh(5.0) : kmh(3.0);
    const double G = _brakeAt(pm.x) - g;
    constexpr double kDownhill = -0.01;
    if ((_world.uklon(x) < kDownhill || _world.uklon(x + 20.0 * u) < kDownhill) &&
        (_mode != None || _world.isTractionFree()))
        return true;
    // Example without a mode: 70 km/h on the braking curve gives G = 67, and with a limit of 80
    // the floor h is 44.7. The drop test that follows is stricter here: with a dip of 16.5 the
    // minimum must exceed 50.5.
    const double h = std::min(limit, G / (_mode == None ? 1.5 : 2.0));
    if (pm.v < h) return false;
    if (!(std::min(G, limit) - pm.v < dip)) return false;
    // The minimum must lie before the kept target, unless there is no target yet, the minimum is
    // at the train itself or the target has been passed.
    if (!(pm.x < _targetX) && _targetX != 0.0 && pm.x != x && !(x > _targetX)) return false;
    // Equal points of minimum and maximum mean a forecast with no dip to roll through.
    return e < roll && pm.x != pM.x;
}

css_vlim::Point css_vlim::_brakeEnd(const si::xv& p) {
    const double end = _world.traceBrakeCurve(p.x, p.v);
    return {end, _brakeAt(end)};
}

// The order of the blocks is the priority: OverSpeed, Limit, Coast, Roll. The caller fills
// candidate with the kept target, so a return that leaves it alone keeps that target.
int css_vlim::_decide(double x, double u, double d, Point& candidate) {
    const auto forecast = [&](double speed) {
        return coastFor(_world, x, speed, kForecastTime, ProbegLimitations::probeg_lim_brake);
    };
    // The present speed and a band of d on both sides. fPlus shows whether slightly more speed
    // would already meet the braking curve.
    const ProbegResult f0 = forecast(u);
    const ProbegResult fPlus = forecast(u + d);
    const ProbegResult fMinus = forecast(u - d);
    const double tv = _world.traceVybegCurve(x);
    const double tb = _world.traceBrakeCurve(x, u);
    const double coast = _coastAt(x);

    int k = _world.velLimBrakeType(f0.end.x);
    if (isEnabledElectro()) k = KindFour;
    if (!_world.isValidBrakeVelocity(f0.end.v)) k = KindFour;
    // While coasting or braking for a limit, KindFive is replaced by the kind at a neighbouring
    // forecast's end, so one borderline end point does not change the signal test.
    if ((_mode == Coast || _mode == Limit) && k == KindFive) {
        if (_world.velLimBrakeType(fMinus.end.x) == KindFive)
            k = _world.velLimBrakeType(fPlus.end.x);
        else if (_world.velLimBrakeType(fPlus.end.x) == KindFive)
            k = _world.velLimBrakeType(fMinus.end.x);
    }
    const bool nearLimit =
        f0.end.x - x < kNearLimitDistance && u > coast && (k == KindThree || k == KindFour || k == KindFive);
    const double m = nearLimit ? kNearLimitMargin : 0.0;

    // Above the coasting curve with a limit 400 m ahead, 56 km/h under a braking curve of 60
    // already counts as overspeed, because the margin is 5.
    if (_brakeAt(x) < u + m) {
        candidate = _brakeEnd(fPlus.end);
        return OverSpeed;
    }

    if (endedOnBrakeCurve(f0) && f0.end.x != tb) {
        // Within 30 s of travel, 600 m at 20 m/s, the grade, signal and roll tests can no longer
        // refuse the mode.
        const bool near = u * kReachTime > f0.end.x - x;
        if (!_tractionOrGrade(x) && !near) return None;
        if (!_signalTest(k) && !(near || _mode != None || _world.isTractionFree() || coast > u)) return None;
        if (!_rollTest(x, u, f0.minVel, f0.maxVel) && !near) return None;
        candidate = _brakeEnd(f0.end);
        return Limit;
    }

    if (!_followerTest() || !_tractionOrGrade(x)) return None;
    const bool pastTarget = x > _targetX + _world.coordEpsilon();
    // The faster forecast meets the curve, so there is at most d of speed in hand. The run must
    // exceed 180 m, except for a Coast still short of its target.
    if (endedOnBrakeCurve(fPlus) && (fPlus.ds() > kCoastRun || (_mode == Coast && !pastTarget))) {
        if (tv - x <= kFlatAhead && _mode == None && !_world.isTractionFree() && _world.isBrakeGorizont(x)) return None;
        if (!_tractionOrGrade(x)) return None;
        if (!_signalTest(k) && _mode == None && !_world.isTractionFree()) return None;
        if (!(coast > u) || _world.isVybegNull(x)) return None;
        if (_tractionReach(x, u, tv)) return None;
        // A running Coast keeps its target until it is passed; otherwise each new forecast would
        // move it.
        if (!(_mode == Coast && !pastTarget)) candidate = _brakeEnd(fPlus.end);
        return Coast;
    }

    const double slack = _mode == None ? 0.0 : kRollSlack;
    // The coasting curve must lie above u but by less than d; while a mode runs it may also be up
    // to 0.5 km/h below u.
    if (!_followerTest() || !(coast - d < u) || !(coast > u - slack)) return None;
    if (tv - x <= u * kReachTime) {
        // When the descent ends within 30 s, the two curves must still be apart 30 s of travel
        // beyond it, or the roll would lead straight onto the braking curve.
        const double p = tv + u * kReachTime;
        if (!(_brakeAt(p) - _coastAt(p) > kCurveGap)) return None;
    }
    if (!(tv > x) || _world.isVybegNull(x)) return None;
    if (!_rollTest(x, u, fPlus.minVel, f0.maxVel)) return None;
    if (!_signalTest(k) && !(coast > u)) return None;
    if (_world.light() == sensors::alsn::Yellow) return None;
    candidate = {tv, _coastAt(tv)};
    return Roll;
}

bool css_vlim::isActive() {
    _pitfall = _world.pitfall();
    const double x = _world.x();
    const double v = _world.v();

    if (_world.isStoppedSensor() && _brakeAt(x) > v + kStandingStartGap) {
        _mode = None;
        return false;
    }

    // A mean current of 300 A counts as 0.5 m/s, or 1.8 km/h, making the band 4.3 km/h. With a
    // mode running it is 6 km/h, and the addition below makes that 8.
    double d = (_mode == None ? _world.iarmMean() / kCurrentPerSpeed : kBandInMode) + kBandBase;
    double u = v;
    // Above the coasting band the forecasts start faster than the train runs. With v = 70, a
    // braking curve of 76 and d = 6, u becomes 73. This uses d before kBandFree is added.
    if (v - d > _coastAt(x)) u = v + std::min(std::abs(_brakeAt(x) - v) * 0.5, d);
    if (_mode != None || _world.isTractionFree()) d += kBandFree;

    Point candidate{_targetX, _targetV};
    const int mode = _decide(x, u, d, candidate);

    if (_world.isBrkTestModeActive() && !_brakeTestCoast(x, v)) {
        // Without a place behind or ahead the empty record (at 0 m) must not silence the strategy.
        const storage::brkchk::elem place = _world.brakeTestPlace(x - kBrakeTestBack);
        // Yields when the test place plus 300 m comes before the target. The kept target stays as
        // it was, since the update below is skipped.
        if (place.found && place.begin + kBrakeTestBack < candidate.x) {
            _mode = None;
            return false;
        }
    }

    // With 12000 m and 60 km/h kept, a candidate at 11500 m and 61 km/h is ignored, while one at
    // 12050 m replaces it. This stops the brake command from following small jumps backwards.
    if (candidate.x > _targetX || candidate.x < _targetX - kTargetBehind ||
        std::abs(candidate.v - _targetV) > kTargetSpeedDiff) {
        _targetX = candidate.x;
        _targetV = candidate.v;
    }
    _mode = mode;
    return _mode != None;
}

action::Action css_vlim::getAction() {
    isActive();
    switch (_mode) {
        case Coast:
        case Roll:
            return action::createTractor(tractor::CComand(tractor::sbros, 0.0));
        case Limit:
        case OverSpeed:
            // Uses the kept target, not the latest candidate, so the command has the same
            // hysteresis.
            _brake = action::brakeToSpeedAt(_targetV, _targetX);
            return action::createBrake(_brake);
        default:
            return action::tolerance();
    }
}

double css_vlim::getTargetSpeed() {
    const double x = _world.x();
    switch (_mode) {
        case None:
        case Coast:
        case Roll:
            return _world.isVybegNull(x) ? _brakeAt(x) : _coastAt(x);
        case Limit:
        case OverSpeed:
            return _brakeAt(x);
        default:
            return 0.0;
    }
}

std::string css_vlim::getStateText() {
    std::string text;
    if (_mode >= None && _mode <= Roll)
        text = "в:"_cp;
    else if (_mode == Limit || _mode == OverSpeed)
        text = "т:"_cp;
    text += util::speedToString(getTargetSpeed(), 4, 1, true);
    const double x = _world.x();
    const double v = _world.v();
    // Above the braking curve the mark takes the place of the coasting type text.
    text += v > _brakeAt(x) ? std::string("!") : _world.vybegTypeText(x, v);
    return text;
}

std::string css_vlim::getCause() {
    // Indexed by _mode, so the order must match the Mode enum.
    static constexpr std::string_view kPrefix[] = {"нет ограничений: "_cp, "выбег: "_cp, "подкат: "_cp, "огран: "_cp,
                                                   "превыш.: "_cp};
    std::string text(_mode >= None && _mode <= OverSpeed ? kPrefix[_mode] : "не определено: "_cp);
    text += std::to_string(static_cast<long long>(std::floor(_targetV * 3.6 + 0.5)));
    text += "на"_cp;
    const double x = _world.x();
    double at = _targetX;
    // A target already behind would name a place passed; the end of a fresh coasting forecast of
    // up to 6000 m is shown instead.
    if (_mode == OverSpeed && x > _targetX) {
        ProbegTask task(x, _world.v(), kCauseForecast, integrator::probeg_forward);
        at = _world.probeg(task, ProbegForceSource(), ProbegLimitations(ProbegLimitations::probeg_lim_brake, 0.0, 0.0))
                 .end.x;
    }
    return text + _world.kmPiketText(at);
}

}  // namespace controller
