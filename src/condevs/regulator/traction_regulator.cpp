// The shared part of the traction force regulator: reset, hold-off timers, measurements, the two modes, the main
// step, the force-set step FST and the output record.
#include "condevs/regulator/traction_regulator.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "kernel/settings/ini_file.h"
#include "kernel/util/format.h"
#include "kernel/util/to_int.h"

namespace condevs {
namespace {

constexpr double kKmh = 3.6;                  // km/h per m/s
constexpr double kForceModeFrom = 200 / 3.6;  // m/s: a target at or above it is a force task
constexpr double kVelocityModeTo = 120 / 3.6;
constexpr double kDecV = 0.3 / 3.6;     // m/s: a velocity target is aimed this much lower
constexpr double kGatePeriod = 0.5;     // s between regulating passes
constexpr double kGateSlack = 0.05;     // s: a timer counts as run out this much early
constexpr double kWheelslipHold = 1.0;  // s
constexpr double kNeedFRefresh = 7.0;   // s: a search older than this is run again
constexpr double kSameForecast = 0.1;   // km/h
constexpr double kOvershoot = 0.1;      // km/h above the target: lower with the largest step
constexpr double kSteadyAccel = 0.05;   // m/s²: below it the train counts as not decelerating
// Marks a1 and a2 as empty. _measureAcceleration tests for this exact value, so it has to stay
// outside the range of real accelerations.
constexpr double kNoAccelSample = 1000.0;
constexpr int kStopTaskMaxF = 950000;  // N per mover: no limit while a stop task winds down
constexpr int kSmallestOutput = 50;    // A: below it the output is 0
constexpr int kBigTargetChange = 5;    // km/h
constexpr int kLoopGuard = 16;         // passes of the velocity loop; it ends after three at most

// Step codes of the velocity mode's speed state.
constexpr int kAbove = 4, kBelow = 8, kNear = 2, kEqual = 1;

// Bits of np and NP.
constexpr int kNpForceSum = 1, kNpTarget = 2, kNpMaxF = 4, kNpMaxFRose = 8, kNpStale = 0x10;
// np holds the changes seen in one call. NP gathers them over the steps that a hold-off swallows,
// until velocityMode has set a force and clears it.
constexpr int kNPSomething = 1, kNPTarget = 2, kNPBigTarget = 8;

}  // namespace

RegulatorDisplay& regulatorDisplay() {
    static RegulatorDisplay display;
    return display;
}

TR_regulator::TR_regulator(TrInputs& inputs) : _in(inputs), _s(trSettings().get()) {}

// The bit is tested before formatting, so a switched-off line costs no string work; its arguments
// are still evaluated by the caller.
void TR_regulator::_log(int bit, const char* format, ...) {
    if (!_logs(bit)) return;
    std::va_list args;
    va_start(args, format);
    const std::string line = util::vformat(format, args);
    va_end(args);
    _in.journal(line);
}

// The upper limit is applied last, so maxF wins if the limits cross: with minF 5000 and maxF 3000
// the result is 3000.
int TR_regulator::clampF(int F) const {
    return std::min(std::max(F, minF), maxF);
}

// Negative values of calcV0 are codes, not speeds, and pass through unscaled: -7 is logged as -7,
// while 10 m/s becomes 36.
double TR_regulator::kmhOf(double value) const {
    return value >= 0 ? value * kKmh : value;
}

void TR_regulator::_setCalcV0(double value, const char* why) {
    if (calcV0 != value) _log(TrLog::kCalcV0, "TR: calcV0=%.0f%s", value, why);
    calcV0 = value;
}

// Builds the state as a sum of bits, with narrower bands above the target than below it. With
// V0_eq = 2 the speed counts as equal up to 0.2 km/h above but up to 1.0 km/h below. A speed
// exactly on the target counts as below, so with non-negative bands it gives 8 + 2 + 1 = 11.
int TR_regulator::velocityState() const {
    const double dV = (curV - in_V0) * kKmh;
    const double m = std::abs(dV);
    int s = curV > in_V0 ? kAbove : kBelow;
    if ((dV >= 0 && m <= _s.V0_near / 4.0) || (dV < 0 && m <= _s.V0_near / 2.0)) s += kNear;
    if ((dV >= 0 && m <= _s.V0_eq / 10.0) || (dV < 0 && m <= _s.V0_eq / 2.0)) s += kEqual;
    return s;
}

// Clears the run state but leaves the task fields (tFa, F0, in_V0, MaxF) to the calling mode,
// which fills them in afterwards.
void TR_regulator::baseReset() {
    if (_resetHook) _resetHook();
    setOUT = -1;
    setOP = 0;
    dOUT = 0;
    boksF = needF = Fup = Fdn = prevTFa = side = -1;
    p_st = st = 0;
    FR = -5;
    fst1 = Vpm = NP = 0;
    nw_ret = -1;
    prevMaxF = -1;
    starting = assembling = false;
    startF = 0;
    startA = 0.0;
    flg = 0;
    tStart = tStart2 = 0.0;
    startSec = sobrSec = -1;
    count = stepDir = 0;
    Fhill = -1;
    const double now = _in.now();
    // A negative speed means there is no previous sample: getV then does not average, and
    // _noteVelocityTask treats the task as a new target even if the number is the same.
    prevV = curV = -1.0;
    curA = 0.0;
    stopT_1 = 0.0;
    tStop1 = 0.0;
    // Dated back by a second, so that the 0.5 s gate has already run out and the first step after
    // a reset may regulate at once.
    tStop2 = now - 1.0;
    stopT_2 = kGatePeriod;
    tNeedF = now;
    out = {0.0, 0, 3};
    code = 3;
    a1 = a2 = kNoAccelSample;
    _log(TrLog::kMain, "TR: base reset nMover=%d", nMover);
    calcV0 = -1.0;
    const int sections = _in.locoSections();
    if (nSect != sections) {
        _log(TrLog::kMain, "TR: base reset nSect=%d <== %d", sections, nSect);
        nSect = sections;
    }
}

// Returns 0 when regulating is allowed, otherwise 1 for the one-shot hold-off stopT_1, 2 for the
// periodic gate stopT_2, or 3 for both. Both timers are looked at each time, so the gate can run
// out and restart while stopT_1 still blocks the step.
int TR_regulator::checkStopTimes() {
    const double now = _in.now();
    int result = 0;
    if (stopT_1 != 0) {
        // The slack absorbs jitter in the step times: for a hold-off of 0.5 s, 0.46 s elapsed
        // gives 0.51 and counts as run out.
        const double curT = now - tStop1 + kGateSlack;
        if (curT >= stopT_1) {
            stopT_1 = 0;
        } else {
            result += 1;
            _log(TrLog::kHoldOff, "TR: curT=%.4f < stopT_1=%.4f", curT, stopT_1);
        }
    }
    if (stopT_2 != 0) {
        const double curT = now - tStop2 + kGateSlack;
        if (curT >= stopT_2) {
            tStop2 = now;
            stopT_2 = kGatePeriod;
        } else {
            result += 2;
            _log(TrLog::kHoldOff, "TR: curT=%.4f < stopT_2=%.4f", curT, stopT_2);
        }
    }
    if (result != 0) code = 2;
    nw_ret = result;
    return result;
}

// A refresh averages the new sample with the last smoothed value, not the last raw one: from 10,
// two samples of 12 give 11 and then 11.5. Each refresh moves the filter on, so extra refreshes
// within a step change its result. Without refresh the stored value is returned.
double TR_regulator::getV(bool refresh) {
    if (refresh) {
        prevV = curV;
        curV = _in.v();
        // Zero and negative values are never averaged, so a standstill shows as 0 at once and the
        // -1 of a reset does not leak into the speed.
        if (prevV > 0 && curV > 0) curV = (curV + prevV) / 2;
    }
    return curV;
}

int TR_regulator::getIarm(bool refresh) {
    if (refresh) curI = util::toInt<int>(_in.armatureCurrentMean());
    return curI;
}

int TR_regulator::getUeng(bool refresh) {
    if (refresh) curU = util::toInt<int>(_in.motorVoltage());
    return curU;
}

void TR_regulator::setMovers() {
    // Forces inside the regulator are per mover, so tFa and MaxF get divided by this number. Both
    // modes check that it is positive before they call step().
    nMover = 4 * _in.locoSections();
}

bool TR_regulator::isClimb() {
    return !_in.isNotClimb(_in.x(), 0.0);
}

bool TR_regulator::isWheelspin() {
    return _in.isWheelspin();
}

// ---- The modes -------------------------------------------------------------------------------------------------

TR_out TR_regulator::forceMode(int newTFa, int newF0) {
    _s = trSettings().get();
    _logExchangeState();
    setMovers();
    auto& display = regulatorDisplay();
    display.in_V0 = 200.0;
    display.in_F0 = newF0 / 1000;
    if (nMover > 0) {
        _log(TrLog::kMain, " TR: Force+ tFa=%d F0=%d in_V0=%.3f", newTFa, newF0, in_V0);
        // in_V0 is -1 only while the force mode is in charge, so any other value means the mode
        // has changed. A force task rising from 0 also starts afresh.
        if (in_V0 != -1.0 || (F0 == 0 && newF0 > 0)) baseReset();
        const int np = (newTFa != tFa ? kNpForceSum : 0) | (newF0 != F0 ? kNpTarget : 0);
        if (np != 0 && _logs(TrLog::kMain)) {
            std::string line = "TR: new_params";
            if (np & kNpForceSum) line += util::format(" tFa:%d ==> %d", tFa, newTFa);
            if (np & kNpTarget) line += util::format(" F0:%d ==> %d", F0, newF0);
            _in.journal(line);
        }
        prevTFa = tFa;
        tFa = newTFa;
        needF = -1;
        F0 = MaxF = newF0;
        // Has to be set before step(): the -1 makes step() work with mFa = 0 and skip the branches
        // meant for a speed target.
        prevV0 = in_V0 = -1.0;
        const int r = step();
        if (r == 0) FST(F0 / nMover);
        _setCalcV0(-4, "");
        _log(TrLog::kMain, " TR: Force- fu_ret=%d nw_ret=%d", r, nw_ret);
    }
    return result();
}

TR_out TR_regulator::velocityMode(int newTFa, double V0, int newMaxF) {
    _s = trSettings().get();
    _logExchangeState();
    setMovers();
    if (V0 == 0) newTFa = 0;
    int s_tFa = 0;
    if (_s.flags & TrFlags::kForceSumFromModel) {
        s_tFa = newTFa;
        newTFa = util::toInt<int>(_in.trainForceSum(_in.x(), _in.v()));
    }
    auto& display = regulatorDisplay();
    display.in_V0 = V0 * kKmh;
    display.in_F0 = newMaxF / 1000;
    // Small targets are left alone so that the aim never reaches zero or below, where it would
    // read as a stop or as force mode. 60 km/h is aimed at as 59.7, while 0.2 km/h stays 0.2.
    const double target = V0 > kDecV ? V0 - kDecV : V0;
    if (nMover <= 0) return result();

    if (prevV0 != 0 && in_V0 == 0) newTFa = prevTFa;
    _log(TrLog::kMain, " TR: Velocity tFa=%d (%+d) s_tFa=%d in_F0=%d MaxF=%d V0=%.3f (%.3f) <= %.3f", newTFa,
         newTFa - tFa, s_tFa, F0, newMaxF, target, target * kKmh, V0 * kKmh);
    // F0 is -1 while the velocity mode is in charge, so another value means a mode change. The
    // reset has to come before _noteVelocityTask, which recognises it by the negative curV.
    if (F0 != -1 || (in_V0 == 0 && target > 0)) baseReset();
    // Compares the new task with the stored one, so it must run before the assignments below
    // overwrite the old values.
    const int np = _noteVelocityTask(newTFa, target, newMaxF);
    prevTFa = tFa;
    tFa = newTFa;
    prevV0 = in_V0;
    in_V0 = target;
    MaxF = newMaxF;
    F0 = -1;

    const int r = step();
    const bool stopTask = in_V0 == 0 && MaxF == 0;
    if (stopTask)
        _aimAtStop();
    else
        _noteVelocityStep(r, np);
    if (!stopTask && r <= 1) _decideNeedF(np, r);
    // A stop task sets the force whatever step() returned, even during a hold-off; other tasks do
    // so only after a regulating step. The changes gathered in NP have been used by then.
    if (stopTask || r <= 1) {
        FR = needF >= 0 ? FST(needF) : -6;
        NP = 0;
    }
    // Must come before result(), which copies the set output into the returned record.
    _lowerAboveTarget();
    return result();
}

void TR_regulator::_logExchangeState() {
    if (!_logs(TrLog::kMain)) return;
    const auto x = _in.exchangeStatus();
    _log(TrLog::kMain, "TR: %d_%d%d%d", x.state, x.lastError, x.currentError, x.requestState);
}

int TR_regulator::_noteVelocityTask(int newTFa, double target, int newMaxF) {
    int np = 0;
    if (newTFa != tFa) np |= kNpForceSum;
    if (target != in_V0 || curV < 0) np |= kNpTarget;
    if (newMaxF != MaxF) np |= kNpMaxF;
    if (np != 0 && _logs(TrLog::kMain)) {
        std::string changes;
        if (np & kNpForceSum) changes += util::format(" tFa:%d ==> %d", tFa, newTFa);
        if (np & kNpTarget) changes += util::format(" V0:%.3f ==> %.3f Fup=%d Fdn=%d", in_V0, target, Fup, Fdn);
        if (np & kNpMaxF) changes += util::format(" MaxF:%d ==> %d", MaxF, newMaxF);
        _log(TrLog::kMain, "TR: new_params%s", changes.c_str());
    }
    if (np & kNpTarget) {
        // A new target: the plans and the marks of the old one go.
        p_st = 0;
        Vpm = 0;
        gtV0 = 0;
        // Only live look-ahead forces are dropped; negative values are already codes. For Fdn a
        // force of 0 is still a live plan, for Fup it is not.
        if (Fup > 0) Fup = -3;
        if (Fdn >= 0) Fdn = -3;
    }
    return np;
}

void TR_regulator::_aimAtStop() {
    needF = minF;
    Fup = Fdn = -5;
    _setCalcV0(-2, "");
}

void TR_regulator::_noteVelocityStep(int r, int np) {
    // Records from which side the target is approached, and only when nothing is recorded yet: a
    // new target or a speed at the target clears it.
    if (Vpm == 0) Vpm = in_V0 > curV ? 1 : in_V0 < curV ? -1 : 0;
    if (r == 2) needF = -1;
    if (r == 3) {
        // A hold-off runs: what arrived meanwhile is kept for the next regulating pass.
        if (np != 0) NP |= kNPSomething;
        if (in_V0 != prevV0) {
            NP |= kNPTarget;
            if (std::abs(prevV0 - in_V0) >= kBigTargetChange / kKmh) NP |= kNPBigTarget;
        }
    }
    _log(TrLog::kMain, "TR: Vel0 mFa=%.0f needF=%d FR=%d calcV0=%.3f (%.3f) p_st=%d ret=%d nw_ret=%d np=%d NP=%d", mFa,
         needF, FR, calcV0, kmhOf(calcV0), p_st, r, nw_ret, np, NP);
}

void TR_regulator::_decideNeedF(int np, int r) {
    if (np == 0 && prevMaxF < maxF) {
        np = kNpMaxFRose;
        _log(TrLog::kMain, "TR: new_params maxF:%d ==> %d", prevMaxF, maxF);
    }
    prevMaxF = maxF;
    // Saved before _invalidateForecast replaces the speed by a code. The passes need it to know
    // whether there was a forecast and to restore it if the search brings nothing better.
    const double oldC = calcV0;
    // get_need_F restarts this time, so each search gives its result up to 7 s before a new one is
    // forced.
    if (_in.now() - tNeedF > kNeedFRefresh) np |= kNpStale;
    if (np != 0 || NP != 0 || r == 1 || needF < 0 || maxF_flg) _invalidateForecast();
    const int balancing = util::toInt<int>(-mFa);
    int fl = 0, n = 0;
    for (int pass = 0; pass < kLoopGuard && _velocityPass(oldC, balancing, fl, n); ++pass) {
    }
    _settleNeedF(balancing, fl);
}

// The code remembers what was dropped. A real forecast becomes -6, which lets _searchNeedF bring
// the old one back. The held balancing force, -7, becomes -5, which _velocityPass turns back into
// -7 unless a plan is found or the speed moves away from the target.
void TR_regulator::_invalidateForecast() {
    const double before = calcV0;
    if (calcV0 >= 0)
        calcV0 = -6;
    else if (calcV0 == -7)
        calcV0 = -5;
    if (before != calcV0) _log(TrLog::kCalcV0, "TR: calcV0=%.0f <== %.3f maxF_flg=%d", calcV0, before, int(maxF_flg));
}

bool TR_regulator::_velocityPass(double oldC, int balancing, int& fl, int& n) {
    const int oldSide = side;
    side = curV > in_V0 ? kAbove : kBelow;
    // The speed has crossed an unchanged target. fl = 2 suppresses the search, and the balancing
    // force is taken instead unless the speed is still moving away. After a reset side is -1, so
    // the first pass cannot count as a crossing.
    if (oldSide != side && oldSide > 0 && in_V0 == prevV0 && !(NP & kNPTarget)) {
        calcV0 = -10;
        fl = 2;
    }
    if (calcV0 <= -8) {
        _log(TrLog::kCalcV0, "TR: calcV0=-7 <== %.0f", calcV0);
        calcV0 = -7;
        gtV0 |= 1;
    }
    pst = st;
    st = velocityState();
    if (calcV0 < 0) {
        fst1 = 0;
        if (st & kEqual) {
            if (_holdsAtTarget(oldC, balancing)) return false;
        } else if ((side == kAbove && curA >= 0) || (side == kBelow && curA <= 0)) {
            // The speed moves away from the target: the balancing force is no longer held.
            gtV0 &= ~1;
            // With -7 or -5, _withoutPlan would hand back the given force outside the near band;
            // -4 lets it nudge the force toward the target.
            if (calcV0 == -7 || calcV0 == -5) calcV0 = -4;
        }
        _log(TrLog::kMain, "TR: Vel1 dV=%+.3f calcV0=%.3f (%.3f) st=%d pst=%d needF=%d Fup=%d Fdn=%d gtV0=%d",
             (curV - in_V0) * kKmh, calcV0, kmhOf(calcV0), st, pst, needF, Fup, Fdn, gtV0);
        // A live look-ahead force has priority over the search, which would otherwise overwrite
        // it.
        if (Fup <= 0 && Fdn < 0 && fl < 2) _searchNeedF(oldC, balancing, fl, n);
        if (calcV0 == -5) calcV0 = -7;
        if (calcV0 == -7) {
            fl = gtV0 != 0 ? 3 : 0;
            Vpm = -3;
        }
    }
    // A plan just made is not tested against the present speed in the same pass. Clearing p_st
    // keeps an old side from showing up as a crossing of the new forecast.
    if (n != 0 || calcV0 < 0) {
        p_st = 0;
        return false;
    }
    return _forecastMet(fl);
}

bool TR_regulator::_holdsAtTarget(double oldC, int balancing) {
    gtV0 = 0;
    Vpm = 0;
    if (Fup > 0) Fup = -4;
    if (Fdn >= 0) Fdn = -4;
    // A forecast just dropped by new parameters is searched again even at the target.
    if (calcV0 == -6 && oldC >= 0) return false;
    // Makes _settleNeedF take the balancing force, whatever the look-ahead returned.
    fst1 = 1;
    if ((_s.flags & TrFlags::kNudgeAtTarget) && setF == needF) {
        const double dV = (curV - in_V0) * kKmh;
        if (dV >= 0)
            needF = balancing - nudgeF;
        else if (std::abs(dV) > _s.V0_eq / 4.0)
            needF = balancing + nudgeF;
    }
    return true;
}

void TR_regulator::_searchNeedF(double oldC, int balancing, int& fl, int& n) {
    const int p = needF;
    needF = get_need_F(st);
    ++n;
    if (calcV0 >= 0) {
        // A doubled value marks an approach with an accepted plan. ForceSearch::finish looks for
        // it before keeping the present force, and seeUH acts only on the undoubled -1.
        if (std::abs(Vpm) == 1 && needF > minOutF) Vpm *= 2;
        if (p != needF && oldC >= 0 && calcV0 != oldC) {
            // A forecast hardly different from the one before keeps the one before.
            if (std::abs(oldC - calcV0) * kKmh < kSameForecast && std::abs(p - needF) < tolF) {
                calcV0 = oldC;
                needF = p;
                // Without a counted search, _velocityPass goes on to test the restored forecast
                // against the speed.
                if (fl == 0) n = 0;
            } else {
                // After a met forecast fl is 1, which would make _settleNeedF choose the balancing
                // force. A clearly different plan brings it to 0, so the new force stands.
                fl -= 1;
            }
        }
    }
    _log(TrLog::kMain, "TR: Vel2 calcV0=%.3f Fa=%.0f needF=%d (%+7d) FR=%d vpm=%d%c", calcV0, mFa, needF, needF - p, FR,
         Vpm, (st & kEqual) ? '*' : ' ');
    if (calcV0 == -6 && oldC >= 0 &&
        ((in_V0 == prevV0 && !(NP & kNPTarget)) || std::abs(prevV0 - in_V0) * kKmh < kSameForecast)) {
        // No new plan, and the target as it was: the old forecast stands.
        calcV0 = oldC;
        needF = gtV0 != 0 ? balancing : p;
        n = 0;
    }
}

bool TR_regulator::_forecastMet(int& fl) {
    // Has the speed met the forecast, or passed it toward the target? Then search again at once.
    fst1 = 0;
    int lst = curV > calcV0 ? kAbove : kBelow;
    const double e = std::abs(curV - calcV0) * kKmh;
    // The speed has jumped over the forecast between two steps. Both bits together report it as
    // met, even if no sample fell inside the narrow band around it.
    if (((p_st & kBelow) && (lst & kAbove)) || ((p_st & kAbove) && (lst & kBelow))) {
        p_st = lst;
        lst = kAbove | kBelow;
    } else {
        p_st = lst;
    }
    // Being between forecast and target is enough: with calcV0 at 59.5 and the target at 59.7
    // km/h, a speed of 59.6 has met the forecast.
    const bool met = e <= _s.V0_eq / 10.0 || lst == (kAbove | kBelow) ||
                     (calcV0 <= in_V0 && calcV0 <= curV && curV <= in_V0) ||
                     (calcV0 > in_V0 && in_V0 <= curV && curV <= calcV0);
    if (!met) return false;
    _log(TrLog::kMain, "TR: calcV0 -9 dV=%.3f lst=%d plst=%d", e, lst, p_st);
    // The set force is still above the one wanted, so the lowering goes on before anything new is
    // planned.
    if (setF > needF) return false;
    calcV0 = -9;
    fl = 1;
    return true;
}

void TR_regulator::_settleNeedF(int balancing, int fl) {
    // The order matters: seeDH starts from the needF that seeUH leaves, so an early lowering has
    // the last word over an early raise.
    needF = seeUH();
    needF = seeDH();
    if (Fup > 0 || Fdn >= 0) fl = -1;
    if (fst1 != 0 || fl > 0) {
        needF = balancing;
        calcV0 = -7;
    }
    const double dV = (curV - in_V0) * kKmh;
    int corF = 0;
    if ((_s.flags & TrFlags::kDeltaBelowAtTarget) && fst1 != 0 && dV > 0 &&
        (curA >= 0 || std::abs(curA) < kSteadyAccel)) {
        // Turns an output step of delta into a force at the present working point, as the
        // difference of two conversions.
        corF = OUTtoF(setOUT + _s.delta) - OUTtoF(setOUT);
        needF -= corF;
    }
    needF = clampF(needF);
    _log(TrLog::kMain, "TR: Vel3 dV=%+.3f calcV0=%.3f (%.3f) st=%d needF=%d 1corF=%d fst1=%d fl=%d gtV0=%d", dV, calcV0,
         kmhOf(calcV0), st, needF, corF, fst1, fl, gtV0);
}

void TR_regulator::_lowerAboveTarget() {
    // Above the target with nothing lowering the force: one lowering step.
    if ((_s.flags & TrFlags::kForceLoweringAboveTarget) && in_V0 > 0 && curV > in_V0 &&
        !(FR == 0 && needF >= 0 && needF < curF) && (curA >= 0 || std::abs(curA) < kSteadyAccel)) {
        _log(TrLog::kMain, "TR: curV=%.3f > %.3f=in_V0 && (needF=%d >= %d=curF || needF < 0) ERR", curV, in_V0, needF,
             curF);
        decF(0, -1);
        // Keeps needF in line with the force just set, as the tests for setF == needF elsewhere
        // rely on it.
        needF = setF;
    }
}

// ---- The step ----------------------------------------------------------------------------------------------------

int TR_regulator::step() {
    auto& display = regulatorDisplay();
    display.stepMark = display.stepMark == ' ' ? 't' : ' ';
    const int oldF = curF;
    // A positive value pushes the train forward, so -mFa is the force per mover that balances it.
    mFa = in_V0 == -1.0 ? 0.0 : double(tFa) / nMover;
    display.speed = curV;
    if (!get_data()) return int(TrStep::NoData);
    _limitMaxF();
    // Measured before the hold-off check, so the running mean gets its sample also in steps that
    // do not regulate.
    _measureAcceleration();
    display.climb = isClimb() && heavy ? 1 : 0;
    _logMeasurements(oldF);
    code = 10;
    maxF_flg = false;

    // The first step with a target of 0 goes ahead of the hold-off timers, so a stop does not wait
    // for them.
    if (prevV0 != 0 && in_V0 == 0) return int(TrStep::RegulateAfterChange);
    if (checkStopTimes() != 0) return int(TrStep::HoldOff);
    if (_handleWheelslip()) return int(TrStep::Wheelslip);
    if (curF > maxF) {
        _log(TrLog::kMain, "TR: curF %d > %d maxF", curF, maxF);
        if (in_V0 < 0) return int(TrStep::Regulate);
    }
    if (setF > maxF && in_V0 >= 0) {
        decF(0, maxF);
        if (needF > setF) {
            needF = setF;
            // Tells the later decision that the aim was cut: the forecast is dropped, and below
            // the target get_need_F checks whether the former aim still gets there.
            maxF_flg = true;
        }
        return int(TrStep::RegulateAfterChange);
    }
    if (need_start()) {
        code = 4;
        if (_s.OldStart != 0)
            old_start();
        else
            do_start();
        _setCalcV0(-2, "");
        return int(TrStep::Start);
    }
    if (need_sobrati()) {
        code = 5;
        do_sobrati();
        return int(TrStep::Assembly);
    }
    return int(TrStep::Regulate);
}

void TR_regulator::_limitMaxF() {
    if (MaxF < 0) return;
    const int lim = MaxF / nMover;
    if (F0 >= 0) {
        maxF = lim;
    } else {
        // The velocity mode only tightens the limit already in maxF, while the force mode replaces
        // it. For a stop task the limit would be 0, and step() would cut the force to it at once,
        // hence the override below.
        maxF = std::min(maxF, lim);
        if (in_V0 <= 0 && MaxF <= 0) maxF = kStopTaskMaxF;
    }
}

void TR_regulator::_measureAcceleration() {
    const double sample = _in.a();
    curA = sample;
    if (_s.flags & TrFlags::kMeanAcceleration) {
        // Filling both places with the first sample avoids a false start: a first 0.3 gives a mean
        // of 0.3, where the marker values would give about 667.
        if (a1 == kNoAccelSample) a1 = sample;
        if (a2 == kNoAccelSample) a2 = sample;
        curA = (a1 + a2 + sample) / 3;
        a1 = a2;
        a2 = sample;
    }
    _log(TrLog::kMain, "TR: curA=%.4f dps_a=%.4f c_a=%.4f preFa=%+.0f mFa=%+.0f", curA, sample,
         (double(tFa) / nMover + curF) / Ma, Ma * curA - curF, mFa);
}

void TR_regulator::_logMeasurements(int oldF) {
    if (!_logs(TrLog::kMain)) return;
    const double x = _in.x();
    _log(TrLog::kMain, "TR: curV=%.3f (%.3f)%c curF=%d cur_dF=%d maxF=%d minF=%d curA=%.4f", curV, curV * kKmh,
         curV == 0 ? 'z' : ' ', curF, curF - oldF, maxF, minF, curA);
    _log(TrLog::kMain, " + ldF=%d ndF=%d tFa2=%d preFa=%d x=%.0f", ldF, ndF,
         util::toInt<int>(_in.trainForceSum(x, curV)), util::toInt<int>(_in.trainForceSum(x + 10 * curV, curV)), x);
}

bool TR_regulator::_handleWheelslip() {
    if (_s.boks_K == 0 || !_in.isCheckWheelspin()) return false;
    if (isWheelspin()) {
        // The force drops to a share of what slipped, taken over from the measured current, and is held there.
        if (boksF < 0) {
            // If the wheels still slip after the hold, boksF is -2 and a new share of the now
            // lower force is taken. With boks_K = 0.8, 100000 N goes to 80000 and then to 64000.
            boksF = util::toInt<int>(curF * _s.boks_K);
            needF = boksF;
            get_cur_OUT();
        }
        if (FST(boksF) != 0) {
            // The hold has to be set after FST, which clears stopT_1 when the force is already
            // there.
            tStop1 = _in.now();
            stopT_1 = kWheelslipHold;
            boksF = -2;
        }
        _log(TrLog::kMain, "TR: Boksovanie curF=%d setF=%d boksF=%d", curF, setF, boksF);
        return true;
    }
    if (boksF > 0 || boksF == -2) {
        boksF = -3;
        _log(TrLog::kMain, "TR: Boksovanie END");
    }
    return false;
}

int TR_regulator::FST(int F) {
    int r = -5;
    const int cur = (_s.flags & TrFlags::kFstFromMeasuredForce) ? curF : setF;
    const int unclamped = F;
    F = clampF(F);
    if (_logs(TrLog::kMain)) {
        std::string line = util::format("TR: FST cur_F=%d needF=%d F=%d dF=%d", cur, needF, F, needF - cur);
        if (F != unclamped) line += util::format(" (%d)", unclamped);
        _in.journal(line);
    }
    // With no gap set, the force is left alone and the caller gets -5.
    if (_s.gap == 0) return r;

    int delta = 0;
    if (F < cur) {
        if (in_V0 >= 0) {
            if ((curV - in_V0) * kKmh > kOvershoot || (Fdn >= 0 && F == Fdn)) {
                delta = maxDelta;
            } else if (F <= util::toInt<int>(-mFa)) {
                // The smallest step that does not carry the speed above the target while the force comes down.
                for (;;) {
                    // The acceleration is taken to fade evenly to zero during the change, so the
                    // speed gains curA * t / 2: 0.2 m/s² over 4 s adds 0.4 m/s. The first estimate
                    // uses step 0; if it fits, delta_min is used. Otherwise the step grows by a
                    // quarter of maxDelta up to maxDelta, and the check for a zero quarter keeps
                    // the loop from running forever.
                    const double t = see_time_Fm(cur, F, delta);
                    if (delta == 0) delta = _s.delta_min;
                    if (curV + curA * t / 2 <= in_V0) break;
                    delta += maxDelta / 4;
                    if (delta > maxDelta || maxDelta / 4 <= 0) {
                        delta = maxDelta;
                        break;
                    }
                }
            }
        }
        r = decF(delta, F);
    } else if (F > cur) {
        // seeUH timed this raise with maxDelta, so it is carried out with the same step; a smaller
        // one could arrive late.
        if (in_V0 >= 0 && Fup > 0 && F == Fup) delta = maxDelta;
        r = incF(delta, F);
    } else {
        r = 5;
        // The force is already right, so nothing has to settle and the next step need not wait for
        // a hold-off.
        stopT_1 = 0;
    }
    _log(TrLog::kMain, "TR: FST ret=%d setF=%d delta=%d", r, setF, delta);
    return r;
}

TR_out TR_regulator::result() {
    resultOUT();
    auto& display = regulatorDisplay();
    display.curA = curA;
    display.calcV0 = calcV0;
    display.tFaKN = tFa / 1000;
    display.needFKN = needF < 0 ? -1 : util::toInt<int>(double(needF) * nMover / 1000);
    display.startSec = startSec;
    display.sobrSec = sobrSec;
    if (nMover <= 0) {
        out.code = 1;
        if (nMover > -10) _log(TrLog::kMain, "TR: nMover <= 0 ERR");
        nMover = std::max(nMover - 1, -10);
    } else if (util::toInt<int>(out.OUT) != setOUT || out.OP != setOP || out.code != code) {
        if (util::toInt<int>(out.OUT) != setOUT) {
            dOUT = setOUT - util::toInt<int>(out.OUT);
            if (dOUT == -1) _log(TrLog::kMain, "TR: Delta=%d-%d", setOUT, util::toInt<int>(out.OUT));
        }
        out = {double(setOUT), setOP, code};
    } else {
        dOUT = 0;
    }
    // Outputs of 1 to 49 go out as 0, and setF follows so that the next change starts from no
    // force. setOUT keeps its value.
    if (out.OUT < kSmallestOutput) {
        out.OUT = 0;
        out.OP = 0;
        setF = 0;
    }
    _log(TrLog::kMain, "TR: result (%.0f,%d, %d) %+d", out.OUT, out.OP, out.code, dOUT);
    return out;
}

// ---- The handle --------------------------------------------------------------------------------------------------

TR_out TR_handle::regulate(double a, double b, double V, double) {
    if (!std::isfinite(V) || !std::isfinite(b)) {
        // A task that is no number cannot be followed: take it as a stop request.
        return _regulator.velocityMode(util::toInt<int>(std::isfinite(a) ? a : 0.0), 0.0, 0);
    }
    // Tested after V and b, so an unusable task still leads to a stop even when the force sum is
    // missing too.
    if (!std::isfinite(a)) return _regulator.lastOut();  // no force sum this step: keep the set-point
    if (V >= kForceModeFrom) return _regulator.forceMode(util::toInt<int>(a), util::toInt<int>(b));
    if (V >= 0 && V <= kVelocityModeTo) return _regulator.velocityMode(util::toInt<int>(a), V, util::toInt<int>(b));
    // Reached by negative targets and by those between 120 and 200 km/h, which belong to neither
    // mode. The regulator's state is left untouched.
    return {0.0, 0, 0};
}

void TR_handle::readSettings(const CIniFile& ini) {
    _regulator.readSettings(ini);
}

void TR_handle::readSettings() {
    readSettings(kernel::mainSettings());
}

void TR_handle::writeSettings() {
    trSettings().write(kernel::mainSettings());
    kernel::saveSettingsDelayed();
}

TrParams TR_handle::getParams() const {
    return trSettings().getParams();
}

void TR_handle::setParams(const TrParams& params) {
    // Changes the shared settings; the regulator picks them up at its next mode call, since both
    // modes read them again at their start.
    trSettings().setParams(params);
}

TR_handle& theTRregulator() {
    static TR_handle handle(systemTrInputs());
    return handle;
}

}  // namespace condevs
