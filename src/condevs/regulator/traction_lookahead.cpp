// The grade look-ahead of the velocity mode. Every force change takes time, so waiting until the grade changes
// under the train makes the speed overshoot or sag: seeDH lowers the force early before a down-grade, seeUH raises
// it early before the target speed is reached on a resisting stretch.
#include <algorithm>
#include <limits>

#include "condevs/regulator/traction_regulator.h"
#include "kernel/util/to_int.h"

namespace condevs {
namespace {

constexpr double kNearAhead = 200.0;      // m
constexpr double kFarAhead = 400.0;       // m
constexpr double kAccelerating = 0.01;    // m/s²
constexpr double kDecelerating = -0.01;   // m/s²
constexpr double kSafetyTime = 3.0;       // s kept in hand before the target speed
constexpr double kLongestReach = 3000.0;  // m
constexpr double kRaiseMargin = 1.33;     // the raise must fit well inside the time left

constexpr int kEqual = 1;

// Codes of the look-ahead; negative ones are kept in Fdn or Fup.
constexpr int kAct = 1, kHold = 2, kNoDecision = -10, kNotMoving = -11, kNothingAhead = -12, kAtTarget = -13;
constexpr int kWeakHolding = -13, kNotAboveSet = -14, kTargetReached = -15, kNothingFits = -16, kTooFar = -16;

}  // namespace

int TR_regulator::seeDH() {
    const int oldNeedF = needF;
    const double x = _in.x();
    const int F1 = util::toInt<int>(_in.trainForceSum(x + kNearAhead, curV) / nMover);
    const int F2 = util::toInt<int>(_in.trainForceSum(x + kFarAhead, curV) / nMover);
    hillAhead = F1 > 0 && F2 > 0 && mFa < F1 && mFa < F2 ? 1 : 0;

    int decision = 0;
    if (Fdn < 0) {
        if (curA < kAccelerating || Vpm <= 0)
            decision = kNotMoving;
        else if (hillAhead == 0)
            decision = kNothingAhead;
    } else if (st & kEqual) {
        decision = kAtTarget;
    }
    if (decision == 0 && in_V0 <= curV) decision = kTargetReached;

    if (decision == 0) {
        const int dn = std::max(util::toInt<int>(-mFa), minF);
        _log(TrLog::kLookAhead, "TR: seeDH min_f=%d setF=%d Fdn=%d", dn, setF, Fdn);
        // The time to the target at the present acceleration; with none, the time is unlimited.
        const double tx = curA != 0 ? (in_V0 - curV) / curA : std::numeric_limits<double>::infinity();
        const double txKept = tx > kSafetyTime ? tx - kSafetyTime : tx;
        // A step of 0 would never move on: then only needF itself is tried.
        const int step = ldF > 0 ? ldF : 0;
        for (int F = needF;; F -= step) {
            if (F <= dn) {
                needF = dn;
                decision = kNothingFits;
                break;
            }
            const double tUp = setF < F ? see_time_Fp(setF, F, maxF, 0) : 0;
            const double tDn = see_time_Fm(F, dn, maxDelta);
            _log(TrLog::kLookAhead, "TR: seeDH (%.1f+%.1f=)%.1f tx=%.1f (%.1f) need_F=%d", tUp, tDn, tUp + tDn, txKept,
                 tx, F);
            if (tUp + tDn < txKept) {
                Fdn = F;
                needF = F;
                decision = kAct;
                break;
            }
            if (step == 0) {
                needF = dn;
                decision = kNothingFits;
                break;
            }
        }
    }
    _log(TrLog::kLookAhead, "TR: seeDH ret=%+d needF=%d <== %d (%d) Fa=%.0f F1=%.0f F2=%.0f Vpm=%d st=%d curA=%.4f",
         decision, needF / 1000, oldNeedF / 1000, (needF - oldNeedF) / 1000, mFa / 1000, double(F1 / 1000),
         double(F2 / 1000), Vpm, st, curA);
    if (decision < 0)
        Fdn = decision;
    else
        calcV0 = -3;
    return needF;
}

int TR_regulator::seeUH() {
    const int cur = setF;
    _log(TrLog::kLookAhead, "TR: seeUH Fup=%d set_F=%d actF=%.0f Vpm=%d", Fup, setF, mFa, Vpm);
    int decision = kNoDecision;
    double dx = 0, Tx = 0, tx = 0;
    int Fx = 0, Fx0 = 0, raised = 0;
    bool decided = false;
    if (!(Vpm == -1 && mFa < 0)) {
        decision = kNotMoving;
    } else if (Fup > 0 && (st & kEqual)) {
        decision = kNothingAhead;
    } else if (curA > kDecelerating) {
        decision = kTargetReached;
    } else {
        dx = (in_V0 * in_V0 - curV * curV) / curA;
        if (dx > kLongestReach) {
            decision = kTooFar;
        } else {
            Fx0 = util::toInt<int>(-mFa);
            Fx = util::toInt<int>(-(_in.trainForceSum(_in.x() + dx, in_V0) / nMover));
            if (Fx0 < minOutF || Fx < minOutF) {
                decision = kWeakHolding;
            } else {
                Fx = std::min(Fx, maxF);
                if (Fx <= cur) {
                    decision = kNotAboveSet;
                } else {
                    Tx = see_time_Fp(cur, Fx, maxF, maxDelta);
                    tx = (in_V0 - curV) * kRaiseMargin / curA;
                    if (Tx > tx) {
                        raised = cur + seeUpF;
                        decision = kAct;
                        decided = true;
                    } else if (Fup > 0) {
                        raised = cur;
                        decision = kHold;
                        decided = true;
                    }
                }
            }
        }
    }
    if (decided) {
        raised = std::min(raised, maxF);
        if (raised < minOutF) raised = minF;
        raised = std::min(raised, util::toInt<int>(-mFa));
        _log(TrLog::kLookAhead, "TR: seeUH ret=%d dx=%.0f Tx=%.1f tx=%.1f Fup=%d Fx=%d Fx0=%d", decision, dx, Tx, tx,
             raised, Fx, Fx0);
        Fup = raised;
        calcV0 = -3;
        return raised;
    }
    _log(TrLog::kLookAhead, "TR: seeUH ret=%+d Fup=%d Fx=%d Fx0=%d set_F=%d actF=%.0f Vpm=%d st=%d curA=%.4f", decision,
         Fup / 1000, Fx / 1000, Fx0 / 1000, setF / 1000, mFa / 1000, Vpm, st, curA);
    Fup = decision;
    return needF;
}

}  // namespace condevs
