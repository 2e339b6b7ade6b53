// The 2ZI5D side of the traction force regulator: what it reads of the locomotive at every call, the field-weakening
// stage it asks for, the output it hands out, and the current stepping by which every force change is made. The
// locomotive control system follows a new current set-point at a limited rate, so each step leaves a hold-off of
// its current change at AperSec amperes per second.
#include <algorithm>
#include <cstdint>

#include "condevs/regulator/motor_tables.h"
#include "condevs/regulator/traction_regulator.h"
#include "kernel/util/to_int.h"

namespace condevs {
namespace {

constexpr double kKmh = 3.6;
constexpr int kMaxOutput = 1200;           // A
constexpr int kFallbackMaxI = 600;         // A, when the controller's set-point is negative
constexpr double kStartCurrentBelow = 10;  // km/h: below it the starting set-point holds
constexpr int kSmallSteps = 5;             // delta_min steps after each change of direction
constexpr double kCycle = 0.5;             // s, one regulator cycle in the forecasts
constexpr int kMaxCycles = 20;
constexpr double kLongestStepTime = 10.0;  // s; a longer step counts as
constexpr int kLongStepCycles = 4;
constexpr int kFastStep = 40;           // A, lowering far above the target
constexpr double kFastRate = 80.0;      // A/s
constexpr double kFastAbove = 1.0;      // km/h above the target
constexpr int kFastForceExcess = 4000;  // N above needF
constexpr int kTries = 100;
constexpr int kTriesReported = 50;
constexpr int kCurFtoMaxFTries = 1000;

// Field-weakening stage changes: the locomotive control system regulates at its limit.
constexpr int kFullZone = 4;
// The wide gap between the two ratios keeps the stage from hunting: at a ratio of 0.7 in zone 4,
// neither the rise nor the fall is asked for.
constexpr double kRatioUp = 0.95;
constexpr double kRatioDown = 0.5;
constexpr double kStageUpFrom = 50.0;       // km/h
constexpr double kStageUpTargetGap = 10.0;  // km/h below the target
constexpr double kStageUpAccel = 0.01;      // m/s²

constexpr double kHeavyTrain = 1000000.0;  // kg
constexpr int kResetDIstep = 25, kResetMaxDelta = 100, kNudgeF = 6, kTolF = 12, kSeeUpF = 16;
constexpr int kReferenceLow = 50, kReference150 = 150;  // A

// Callers form their products in 64 bits and bring them back here, so large settings give the
// widest possible window instead of an overflowed, negative one.
int saturate(std::int64_t v) {
    return int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// A non-zero current whose force rounds to 0 reports 1 N, so a result of 0 can come only from zero
// current.
int TR_regulator2ZI5D::OUTtoF(int I) {
    const int F = util::toInt<int>(ItoF(I));
    return I != 0 && F == 0 ? 1 : F;
}

int TR_regulator2ZI5D::getMaxF(double kmh, int OP) {
    return tractionForceLimit(kmh, OP, (_s.flags & TrFlags::kWeakCurveAtFullField) != 0);
}

// A speed of 0 stands for "the present speed", so a caller cannot ask for the standstill limit
// while curV is non-zero. The limit belongs to the stage in setOP, which must therefore be up to
// date before the call.
int TR_regulator2ZI5D::maxFatV(double v) {
    if (v == 0) v = curV;
    return getMaxF(v * kKmh, setOP);
}

// A preview of the force one dIstep lower; it changes no state and does not hold the current
// within minI and maxI.
int TR_regulator2ZI5D::FdnStep() {
    return OUTtoF(setOUT - dIstep);
}

int TR_regulator2ZI5D::FupStep() {
    return OUTtoF(setOUT + dIstep);
}

// A voltage equal to the limit does not count as over it. After a reset curU is -1, which exceeds
// no limit from 0 up.
bool TR_regulator2ZI5D::isOverU() {
    const int maxU = util::toInt<int>(_in.uUst());
    if (curU <= maxU) return false;
    _log(TrLog::kMain, "TR: curU %d > %d maxU", curU, maxU);
    return true;
}

// `_s` is copied again right after the read, so the new settings hold here without waiting for the
// next reset.
void TR_regulator2ZI5D::readSettings(const CIniFile& ini) {
    dfltDelta = {25, 25, 25, 200, 0};
    trSettings().read(ini, dfltDelta, _in.locoSections());
    _s = trSettings().get();
}

// Force allowance per ampere of step, joined without jumps: 150 A gives 40, 275 A gives (1100 -
// 600) / 25 + 40 = 60, and 400 A gives 80.
int TR_regulator2ZI5D::_window(int current) const {
    if (current <= 150) return 40;
    if (current <= 400) return (4 * current - 600) / 25 + 40;
    return 80;
}

// The order matters: the speed comes first because the stage choice and maxF use it, then the
// current limit, which may lower maxF, then the output carried over from the last call, which is
// cut to that limit.
bool TR_regulator2ZI5D::get_data() {
    // reset() leaves Fhill at 0 or above, so this branch runs once after a base reset that came
    // without the device reset.
    if (Fhill < 0) {
        _log(TrLog::kExchangeErrors, "TR: get_data NO reset ERROR");
        reset();
    }
    getV(true);
    getUeng(true);
    getIarm(true);
    curF = OUTtoF(curI);

    const double now = _in.now();
    // After a stage request the reported stage is ignored for half of OP_wait, so that an old
    // report does not cancel the request. With OP_wait at 6 s, setOP stands for 3 s, then follows
    // the report, and a new change is possible from 6 s on. A tOP of 0 means that no change has
    // been asked for since the reset.
    if (tOP == 0 || now - tOP >= _s.OP_wait / 2) {
        curOP = _in.curOP();
        setOP = curOP;
        maxF = maxFatV(0);
        const int zone = _in.zone();
        const double alpha = _in.alpha();
        _log(TrLog::kMain, "TR: get_data curOP=%d Zone=%d alpha=%.2f curA=%.4f curV=%.3f (%.3f) V0=%.3f (%.3f)", curOP,
             zone, alpha, curA, curV, curV * kKmh, in_V0, in_V0 * kKmh);
        const bool waited = tOP == 0 || now - tOP >= _s.OP_wait;
        // The stage rises only when the locomotive has used up its regulation and still hardly
        // accelerates well below the target. For example, 60 km/h with a target of 75, zone 4,
        // ratio 0.97 and 0.005 m/s² raise it by one. The test curOP < maxOP() also keeps setOP a
        // valid index for fieldRatio.
        if (curOP >= 0 && curOP < maxOP() && zone == kFullZone && alpha > kRatioUp && curV * kKmh >= kStageUpFrom &&
            (in_V0 - curV) * kKmh >= kStageUpTargetGap && curA < kStageUpAccel && waited) {
            setOP = curOP + 1;
            tOP = now;
        } else if (curOP > 0 && curOP <= maxOP() && (zone != kFullZone || alpha < kRatioDown) && waited) {
            setOP = curOP - 1;
            tOP = now;
        }
        if (setOP != curOP) {
            const int oldMaxF = maxF;
            // The force limit depends on the stage, so it is taken again for the stage now asked
            // for.
            maxF = maxFatV(0);
            // The force of the present armature current at the new stage's field; it goes to the
            // journal line only.
            const int curF_OP = util::toInt<int>(IabtoF(curI, curI * fieldRatio[setOP]));
            _log(TrLog::kMain, "TR: get_data setOP=%d curF=%d curF_OP=%d maxF=%d ==> %d", setOP, curF, curF_OP, oldMaxF,
                 maxF);
        }
    }
    // Drops the floor that decF may have set for a climb; decF sets it again when it is still
    // needed.
    minF = 0;
    minI = 0;
    const double setPoint = curV * kKmh < kStartCurrentBelow ? _in.iUstStart() : _in.iUst();
    maxI = util::toInt<int>(setPoint);
    // A set-point of 0 is accepted as it is, and the clamp further down then brings setOUT to 0.
    if (maxI < 0) {
        _log(TrLog::kExchangeErrors, "TR: get_data maxI=%d ERR set maxI=600", maxI);
        maxI = kFallbackMaxI;
    }
    // Bit 4 of NP marks a changed current limit. prevMaxI is -1 after a reset, so the first call
    // after it always sets the bit.
    if (maxI != prevMaxI) {
        prevMaxI = maxI;
        NP |= 4;
    }
    const int I_maxF = OUTtoF(maxI);
    maxF = std::min(maxF, I_maxF);

    auto& display = regulatorDisplay();
    display.maxI = maxI;
    display.shownCurrent = prevV0 != 0 && in_V0 == 0 ? 0 : curI;

    // The output carried into this call; a set-point that the last call had to cut resumes, but never above the
    // present current limit.
    if (setOUT < 0) setOUT = curI;
    // A negative saveOUT means that there is nothing to resume: -1 after a reset, -2 when the last
    // output was not cut.
    if (saveOUT >= 0) setOUT = saveOUT;
    setOUT = std::min(std::max(setOUT, minI), maxI);
    setF = OUTtoF(setOUT);
    _log(TrLog::kMain, "TR: get_data curU=%d curI=%d maxI=%d setI=%d setOUT=%d setF=%d I_maxF=%d maxF=%d", curU, curI,
         maxI, saveOUT, setOUT, setF, I_maxF, maxF);

    // ldF is the allowance for one delta_min step; ndF widens it to near_time seconds of
    // half-second cycles. With 275 A, delta_min 2 and near_time 3, ldF is 60 * 2 = 120 N and ndF
    // is 120 * 3 * 2 = 720 N.
    ldF = saturate(std::int64_t(_window(curI)) * _s.delta_min);
    ndF = saturate(std::int64_t(ldF) * _s.near_time * 2);
    return true;
}

void TR_regulator2ZI5D::resultOUT() {
    setOUT = std::max(setOUT, minI);
    // Only the velocity mode, where F0 is negative, is cut. With max_dOUT 100, a measured 300 A
    // and a set-point of 450 A, the call hands out 400 A and keeps 450 in saveOUT, so the stepping
    // goes on from 450 next time.
    if ((_s.flags & TrFlags::kLimitRiseAboveCurrent) && F0 < 0 && _s.max_dOUT != 0) {
        if (setOUT - curI > _s.max_dOUT) {
            saveOUT = setOUT;
            setOUT = curI + _s.max_dOUT;
        } else {
            saveOUT = -2;
        }
    }
    // Taken after the cut, so setF describes the output handed out and not the one kept in
    // saveOUT.
    setF = OUTtoF(setOUT);
    auto& display = regulatorDisplay();
    display.setOUT = setOUT;
    // Newtons per motor become kilonewtons for the locomotive: 20000 N on 8 motors show as 160. A
    // negative curF shows as -1.
    display.sumFKN = curF < 0 ? -1 : saturate(std::int64_t(setF) * nMover / 1000);
    display.needReachesMaxF = needF >= maxF ? 1 : 0;
    display.setF = setF;
    display.in_F0 = MaxF / 1000;
    display.setOP = setOP;
    _log(TrLog::kMain, "TR: result saveOUT=%d outData=%d SumF_KH=%d SumNeedF_KH=%d", saveOUT, setOUT,
         display.sumFKN.load(), display.needFKN.load());
}

// Gives up the commanded output and goes on from the measured current. curI itself is cut to maxI,
// and setF is also held to maxF, so it can be lower than the force of the new setOUT.
int TR_regulator2ZI5D::get_cur_OUT() {
    if (curI > maxI) curI = maxI;
    const int F = std::min(OUTtoF(curI), maxF);
    _log(TrLog::kMain, "TR: get_cur_OUT setOUT %d <== %d, setF %d <== %d", setOUT, curI, setF, F);
    setOUT = curI;
    setF = F;
    return curI;
}

// The settings are copied first because the rest of the reset reads them. Fhill must be set after
// baseReset(), otherwise get_data would take the device reset as not done and run it again.
void TR_regulator2ZI5D::reset() {
    _s = trSettings().get();
    minI = 0;
    maxI = kMaxOutput;
    curU = curI = -1;
    dIstep = kResetDIstep;
    maxDelta = kResetMaxDelta;
    const int oldMovers = nMover;
    nMover = 4 * _in.locoSections();
    W = _in.trainMass();
    heavy = W > kHeavyTrain;
    // Without sections there are no movers: the division is skipped and Ma keeps its former value.
    if (nMover > 0) {
        // A correction as heavy as the train itself would leave no mass to accelerate: it is not applied then.
        const double correction = _s.M_corr * 1000.0;
        // Example: a train of 4,000,000 kg with M_corr 200 and 8 movers gives (4,000,000 -
        // 200,000) / 8 = 475,000 kg per mover.
        Ma = (correction < W ? W - correction : W) / nMover;
        if (nMover != oldMovers)
            _log(TrLog::kMain, "TR: 2ZI5D reset nMover %d ==> %d M_corr=%d MperMover=%.0f W=%.0f lokoW=%.0f", oldMovers,
                 nMover, _s.M_corr, Ma, W, _in.locoWeight());
    }
    baseReset();
    // Must not be negative even when the hill current is switched off, since the sign tells
    // get_data that this reset has run.
    Fhill = _s.min_hill_IF > 0 ? OUTtoF(_s.min_hill_IF) : 0;
    F150 = OUTtoF(kReference150);
    curOP = 0;
    tOP = 0;
    prevMaxI = -1;
    saveOUT = -1;
    minOutF = OUTtoF(kReferenceLow);
    nudgeF = kNudgeF;
    tolF = kTolF;
    seeUpF = kSeeUpF;
    _log(TrLog::kMain, "TR: 2ZI5D reset");
}

// ---- Current stepping --------------------------------------------------------------------------------------------

int TR_regulator2ZI5D::_stepSize(int F, int cur, bool up) {
    // The full step is used only far from both the aim and the force limit, and after the first
    // small steps. With 10000 N, an aim of 10500 and ndF 720, the 500 N left call for delta_min. A
    // negative F means no aim, and only the limit and the count decide.
    int dI = _s.delta;
    if (F >= 0 && (up ? F - cur : cur - F) < ndF) dI = _s.delta_min;
    if ((up ? maxF - cur : cur - minF) < ndF) dI = _s.delta_min;
    if (count < kSmallSteps) dI = _s.delta_min;
    if (dI < _s.delta) ++count;
    return dI;
}

// The clock starts only when no hold-off is pending, so steps made in one go add up to a single
// wait from the first one: 10 A and then 20 A at 20 A/s give 1.5 s.
void TR_regulator2ZI5D::addWait(int dI) {
    if (stopT_1 == 0) tStop1 = _in.now();
    stopT_1 += dI / _s.AperSec;
}

// Makes at most one step up. Returns 0 when stepped with the aim still ahead, 1 when the aim is
// met exactly, 2 when the step would pass the aim and nothing moved, 3 when a finer step to the
// aim was tried, -1 at maxF, -2 when no step is left and -3 at maxI. A delta of 0 sets no cap, and
// a negative F no aim.
int TR_regulator2ZI5D::incF(int delta, int F) {
    minF = 0;
    minI = 0;
    if (stepDir <= 0) {
        stepDir = 1;
        count = 0;
    }
    _log(TrLog::kStepping, "TR: incF+ delta=%d F0=%d setOUT=%d maxI=%d cnt=%d", delta, F, setOUT, maxI, count);
    // The measured force lags behind the commanded one while the locomotive follows the set-point,
    // so the flag changes how near the aim seems to be.
    const int cur = (_s.flags & TrFlags::kFromMeasuredForce) ? curF : setF;
    int result;
    bool fine = false;
    if (setOUT >= maxI) {
        result = -3;
    } else {
        int dI = _stepSize(F, cur, true);
        if (delta != 0 && delta < dI) dI = delta;
        // These choices come after the cap by delta and replace it. The test for flg == -1 stands
        // last and so wins over the others.
        if (starting) {
            if (tFa < 0 || flg == 0) {
                dI = _s.delta;
            } else {
                if (F < 0) dI = _s.delta_start;
                if (curV > 0) dI = _s.delta;
            }
            if (flg == -1) dI = _s.delta_start;
        }
        if (assembling) dI = tStart == 0 ? _s.delta : _s.delta_start;
        int next = setOUT + dI;
        if (next > maxI) {
            next = maxI;
            // The hold-off is computed from dI, so it must shrink with the step that maxI cuts
            // short.
            dI = next - setOUT;
        }
        if (dI <= 0) {
            result = -2;
        } else {
            const int newF = OUTtoF(next);
            // Without an aim the new force counts as the aim, so a completed step returns 1 and
            // clears count, like any other finished approach.
            const int aim = F < 0 ? newF : F;
            if (newF > maxF) {
                result = -1;
                fine = tune_Ip(maxF, dI, maxI) != 0;
            } else if (newF > aim) {
                result = 2;
                if (F > 0 && cur <= F) {
                    fine = tune_Ip(F, dI, maxI) != 0;
                    result = 3;
                }
            } else {
                setOUT = next;
                addWait(dI);
                result = newF == aim ? 1 : 0;
                _log(TrLog::kStepping, "TR: incF- wait=%.3f dI=%d setOUT=%d setF=%d count=%d ret=%d", stopT_1, dI,
                     setOUT, newF, count, result);
            }
        }
    }
    // tune_Ip moves setOUT but not setF, so the force is derived again on every path.
    setF = OUTtoF(setOUT);
    if (result < 0 || result > 1) {
        if (fine)
            _log(TrLog::kStepping, "TR: incF- count=%d ret=%d", count, result);
        else
            _log(TrLog::kStepping, "TR: incF- setOUT=%d setF=%d count=%d ret=%d", setOUT, setF, count, result);
    }
    if (result != 0) count = 0;
    return result;
}

// The mirror of incF with the same result codes, where -1 stands for minF and -3 for minI. The
// floor it sets stays in force for resultOUT and see_time_Fm until the next step or get_data.
int TR_regulator2ZI5D::decF(int delta, int F) {
    minF = 0;
    minI = 0;
    if (isClimb() && heavy) {
        // A heavy train on a climb must not lose its hold.
        minI = _s.min_hill_IF;
        // Fhill is the force of the same current as minI, so the current clamp and the force test
        // stop at the same point.
        minF = Fhill;
        _log(TrLog::kMain, "TR: decF minI=%d minF=%d", minI, minF);
    }
    if (stepDir >= 0) {
        stepDir = -1;
        count = 0;
    }
    // A request with neither cap nor aim skips the small steps, as count starts at its threshold.
    // A stepDir of 0 makes the next call in either direction count as a change of direction.
    if (delta == 0 && F == -1) {
        stepDir = 0;
        count = kSmallSteps;
    }
    _log(TrLog::kStepping, "TR: decF+ delta=%d F0=%d setOUT=%d cnt=%d", delta, F, setOUT, count);
    const int cur = (_s.flags & TrFlags::kFromMeasuredForce) ? curF : setF;
    int result;
    bool fine = false;
    if (setOUT <= minI) {
        result = -3;
    } else {
        int dI = _stepSize(F, cur, false);
        if (delta != 0 && delta < dI) dI = delta;
        // The fast step replaces both the chosen size and the caller's cap; only minI can still
        // shorten it.
        if ((_s.flags & TrFlags::kFastLowering) && curV > in_V0 + kFastAbove / kKmh && setF > needF + kFastForceExcess)
            dI = kFastStep;
        const int next = std::max(setOUT - dI, minI);
        dI = setOUT - next;
        if (dI <= 0) {
            result = -2;
        } else {
            const int newF = OUTtoF(next);
            const int aim = F < 0 ? newF : F;
            if (newF < minF) {
                fine = tune_Im(minF, dI) != 0;
                result = -1;
            } else if (newF < aim) {
                result = 2;
                if (F > 0 && F <= cur) {
                    fine = tune_Im(F, dI) != 0;
                    result = 3;
                }
            } else {
                setOUT = next;
                addWait(dI);
                // Halves the whole pending hold-off, not just the part of this step.
                if (_s.flags & TrFlags::kHalveLoweringWait) stopT_1 /= 2;
                // Assigned, not added: a full fast step waits 40 / 80 = 0.5 s whatever was pending
                // before.
                if (dI == kFastStep) stopT_1 = kFastStep / kFastRate;
                result = newF == aim ? 1 : 0;
                _log(TrLog::kStepping, "TR: decF- wait=%.3f dI=%d setOUT=%d setF=%d count=%d ret=%d", stopT_1, dI,
                     setOUT, newF, count, result);
            }
        }
    }
    setF = OUTtoF(setOUT);
    if (result < 0 || result > 1) {
        if (fine)
            _log(TrLog::kStepping, "TR: decF- count=%d ret=%d", count, result);
        else
            _log(TrLog::kStepping, "TR: decF- setOUT=%d setF=%d count=%d ret=%d", setOUT, setF, count, result);
    }
    if (result != 0) count = 0;
    return result;
}

// Called when a step of dI would pass the aim: finds the largest smaller step that does not. If 5
// A is too much and 4 A still is, but 3 A fits, the output rises by 3 A with the hold-off of 3 A.
// Returns 0 and moves nothing when not even 1 A fits.
int TR_regulator2ZI5D::tune_Ip(int aim, int dI, int max_I) {
    if (_s.flags & TrFlags::kNoFineRise) return 0;
    _log(TrLog::kStepping, "TR: tune_Ip F0=%d dI=%d max_I=%d", aim, dI, max_I);
    int result = 0, tries = 0;
    for (int d = dI - 1; d >= 1 && tries < kTries; --d, ++tries) {
        const int F = OUTtoF(setOUT + d);
        if (F <= aim) {
            setOUT += d;
            addWait(d);
            _log(TrLog::kStepping, "TR: tune_Ip wait=%.3f dI=%d setOUT=%d setF=%d", stopT_1, d, setOUT, F);
            result = 1;
            break;
        }
    }
    if (tries > kTriesReported) _log(TrLog::kLoopLimit, "TR: tune_Ip ERR while_count=%d", tries);
    return result;
}

// Called when a fall of dI would pass the aim: looks for the largest fall that still leaves the
// force above it and goes 1 A further. If 4 A is not above the aim but 3 A is, the output falls by
// 4 A. When no larger try is above it, the fall is 1 A without a force test.
int TR_regulator2ZI5D::tune_Im(int aim, int dI) {
    _log(TrLog::kStepping, "TR: tune_Im F0=%d dI=%d", aim, dI);
    int result = 0, tries = 0;
    for (int d = dI - 1; d >= 1 && tries < kTries; --d, ++tries) {
        const int tried = d == 1 ? 0 : d;  // the last try is the output itself
        if (tried == 0 || OUTtoF(setOUT - tried) > aim) {
            const int fall = tried + 1;
            setOUT -= fall;
            addWait(fall);
            if (_s.flags & TrFlags::kHalveLoweringWait) stopT_1 /= 2;
            if (dI == kFastStep) stopT_1 = fall / kFastRate;
            _log(TrLog::kStepping, "TR: tune_Im wait=%.3f dI=%d setOUT=%d setF=%d", stopT_1, fall, setOUT,
                 OUTtoF(setOUT));
            result = 1;
            break;
        }
    }
    if (tries > kTriesReported) _log(TrLog::kLoopLimit, "TR: tune_Im ERR while_count=%d", tries);
    return result;
}

// Rounds the time of a step up to whole half-second cycles, at least one: 1.2 s counts as 3.
int TR_regulator2ZI5D::get_time_count(int dI) {
    const double t = dI / _s.AperSec;
    if (t > kLongestStepTime) {
        _log(TrLog::kExchangeErrors, "TR: get_time_count ERR dI=%d AperS=%.2f SET count=%d", dI, _s.AperSec,
             kLongStepCycles);
        return kLongStepCycles;
    }
    int n = 1;
    while (n < kMaxCycles && n * kCycle < t) ++n;
    return n;
}

// Plays the rise through on simOUT and simF, leaving setOUT and the hold-off alone. The caller
// must set simOUT first, and it stays at the last step that fitted, so a further forecast can go
// on from there. Returns seconds.
double TR_regulator2ZI5D::see_time_Fp(int fromF, int toF, int limF, int delta) {
    _log(TrLog::kSeeTime, "TR: see_time_F+ delta=%d fromF=%d toF=%d set_OUT=%d maxI=%d Max_F=%d (%d)", delta, fromF,
         toF, simOUT, maxI, limF, maxF);
    int cycles = 0, small = 0, result = 0, passes = 0;
    while (passes < kTries && simOUT < maxI) {
        ++passes;
        // Taken from the simulated current, because the allowance grows as the forecast climbs.
        const int near = saturate(std::int64_t(_window(simOUT)) * _s.delta_min * _s.near_time * 2);
        int dI = _s.delta;
        if (toF - fromF < near || maxF - fromF < near || small < kSmallSteps) dI = _s.delta_min;
        if (dI < _s.delta) ++small;
        if (delta != 0 && delta < dI) dI = delta;
        const int next = std::min(simOUT + dI, maxI);
        const int F = OUTtoF(next);
        if (F > limF) {
            // The step that would pass the limit is not made but costs one cycle: three steps of
            // one cycle each and this one make 4 cycles, or 2 s.
            ++cycles;
            result = -1;
            break;
        }
        if (F > toF) {
            ++cycles;
            result = 2;
            break;
        }
        simOUT = next;
        simF = F;
        cycles += get_time_count(dI);
        if (F == toF) {
            result = 1;
            break;
        }
        fromF = F;
    }
    if (passes > kTriesReported) _log(TrLog::kLoopLimit, "TR: see_time_F+ ERR while_count=%d", passes);
    _log(TrLog::kSeeTime, "TR: see_time_F+ ret=%d code=%d", cycles, result);
    return cycles * kCycle;
}

// The falling counterpart of see_time_Fp, bounded by the minF and minI now in force; an aim below
// minF is raised to it.
double TR_regulator2ZI5D::see_time_Fm(int fromF, int toF, int delta) {
    toF = std::max(toF, minF);
    _log(TrLog::kSeeTime, "TR: see_time_F- delta=%d fromF=%d toF=%d set_OUT=%d minI=%d", delta, fromF, toF, simOUT,
         minI);
    int cycles = 0, small = 0, result = 0, passes = 0;
    while (passes < kTries && simOUT > minI) {
        const bool first = passes == 0;
        ++passes;
        const int near = saturate(std::int64_t(_window(simOUT)) * _s.delta_min * _s.near_time * 2);
        int dI = _s.delta;
        if (fromF - toF < near || fromF - minF < near || small < kSmallSteps) dI = _s.delta_min;
        if (dI < _s.delta) ++small;
        if (delta != 0 && delta < dI) dI = delta;
        const int next = std::max(simOUT - dI, minI);
        const int F = OUTtoF(next);
        int stepCycles = get_time_count(dI);
        // Whole-number halving: 3 cycles count as 1, and a single cycle as 0.
        if (_s.flags & TrFlags::kHalveLoweringWait) stepCycles /= 2;
        if (F < minF) {
            ++cycles;
            result = -1;
            break;
        }
        if (F < toF) {
            // Unlike the rise, a step past the aim is carried out, so simF can end below toF. Only
            // when the very first step would pass it does the simulated output stay where it is.
            if (first) {
                ++cycles;
            } else {
                simOUT = next;
                simF = F;
                cycles += stepCycles;
            }
            result = 2;
            break;
        }
        simOUT = next;
        simF = F;
        cycles += stepCycles;
        if (F == toF) {
            result = 1;
            break;
        }
        fromF = F;
    }
    if (passes > kTriesReported) _log(TrLog::kLoopLimit, "TR: see_time_F- ERR while_count=%d", passes);
    _log(TrLog::kSeeTime, "TR: see_time_F- ret=%d code=%d", cycles, result);
    return cycles * kCycle;
}

// Brings the output under a lowered maxF in one call, 1 A at a time, stopping at minI. The whole
// fall is one hold-off: 30 A at 20 A/s wait 1.5 s.
void TR_regulator2ZI5D::CurFtoMaxF() {
    int fall = 0, tries = 0;
    while (setOUT > minI && OUTtoF(setOUT) > maxF && tries < kCurFtoMaxFTries) {
        --setOUT;
        ++fall;
        ++tries;
    }
    addWait(fall);
    const int F = OUTtoF(setOUT);
    _log(TrLog::kStepping, "TR: CurFtoMaxF wait=%.3f dI=%d setOUT=%d setF=%d", stopT_1, fall, setOUT, F);
    setF = F;
    // The aim is lowered to the force reached, so that the regulator does not step up again at
    // once; maxF_flg records that the limit and not the forecast set it.
    if (needF > F) {
        needF = F;
        maxF_flg = true;
    }
    if (tries > kTries) _log(TrLog::kLoopLimit, "TR: CurFtoMaxF ERR while_count=%d", tries);
}

}  // namespace condevs
