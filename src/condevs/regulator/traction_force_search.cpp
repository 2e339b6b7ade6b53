// The force search of the velocity mode. When the speed is off the target, the regulator plans three phases from
// the present speed and acceleration: the force changes step by step to a candidate (phase 1), is held while the
// train accelerates evenly (phase 2), and changes to the balancing force as the speed arrives just below the target
// (phase 3). Phases 1 and 3 take the time of the simulated current stepping, so the plan knows how long the device
// needs. Accelerations are tried from max_A downward; the first plan whose held phase lasts maxF_time wins,
// otherwise the one with the longest held phase of at least min_t2.
#include <algorithm>
#include <cmath>

#include "condevs/regulator/traction_regulator.h"
#include "kernel/util/format.h"
#include "kernel/util/to_int.h"

namespace condevs {
namespace {

constexpr double kKmh = 3.6;
constexpr double kMinT2 = 0.5;              // s, the shortest held phase worth a plan
constexpr double kAccelDivisor = 20.0;      // candidate accelerations step by max_A / 20
constexpr double kArriveBelow = 0.2 / 3.6;  // m/s: phase 3 ends this much below the target
constexpr int kCandidates = 100;
constexpr int kCandidatesReported = 50;
constexpr double kLongestHeld = 3600.0;    // s: a longer plan is none
constexpr double kNoAccel = 1e-05;         // m/s²
constexpr double kWeakAccel = 0.005;       // m/s²
constexpr double kForecastWithin = 300.0;  // s of held phase for the end-force forecast

// Result codes of the searches.
constexpr int kFoundLong = 1, kFoundBest = 2, kAccepted = 8, kKeepCurrent = 18, kSecondPassFailed = 20;
constexpr int kTooMany = -1, kPassedBalancing = -2, kZeroAccel = -3, kReachedCurrent = -4, kSimPassedBalancing = -5;
constexpr int kTooShort = -8, kTooShortFarSide = -28, kDownhillAbove = -11, kNoForceAbove = -12, kWeakAim = -22;

// Bits of the speed state.
constexpr int kEqual = 1, kNear = 2, kAbove = 4;

struct Plan {
    int F = 0;
    double t2 = 0.0;
};
struct Kept {
    double A = 0.0, t1 = 0.0, t3 = 0.0, v1 = 0.0, v2 = -1.0;
};

}  // namespace

int TR_regulator::get_need_F(int state) {
    tNeedF = _in.now();
    double A = _s.max_A;
    double MA = A * Ma;
    if (state & kEqual) A = MA = 0;
    const int balancing = util::toInt<int>(-mFa);
    int ret = balancing;
    if (state & kAbove)
        ret -= util::toInt<int>(MA);
    else
        ret += util::toInt<int>(MA);
    const int u = ret;
    ret = clampF(ret);
    _log(TrLog::kSearchDetail, "TR: get_need_F st=%d Ma=%.0f A=%.4f Aa=%.4f ret_F=%d (%d)", state, MA, A, 0.0, ret, u);
    if (state & kEqual) return ret;

    const int retF = ret;
    int res = 0;
    const int cur = clampF((_s.flags & TrFlags::kFromMeasuredForce) ? curF : setF);
    int toF = clampF(balancing);
    const bool above = (state & kAbove) != 0;
    const char* name = above ? "see_Fm" : "see_Fp";
    const auto search = [&](int pass) {
        return above ? see_Fm(pass, retF, toF, ret, A) : see_Fp(pass, retF, toF, ret, A);
    };

    if (above && mFa >= 0) {
        ret = minF;
        res = kDownhillAbove;
    } else if (above && cur == 0) {
        ret = minF;
        res = kNoForceAbove;
    } else {
        bool searched = true;
        if (!above && maxF_flg) {
            // The force was cut to maxF in this step: does the force aimed at so far still reach the target?
            searched = false;
            maxF_flg = false;
            const double Ap = (needF + mFa) / Ma;
            if (std::abs(Ap) < kWeakAccel) {
                res = kWeakAim;
            } else {
                simOUT = setOUT;
                simF = -1;
                double t1 = 0;
                int g = cur;
                if (cur < needF) {
                    t1 = see_time_Fp(cur, needF, maxF, 0);
                    g = needF;
                }
                if (simF < 0) simF = g;
                const double t3 = simF > toF ? see_time_Fm(simF, toF, 0) : 0;
                const double v1 = curV + (Ap + curA) * t1 / 2;
                const double v2 = in_V0 - Ap * t3 / 2;
                const double t2 = (v2 - v1) / Ap;
                _log(TrLog::kSearchDetail, "TR: get_need_F++ A=%.4f t1=%.3f t2=%.3f t3=%.3f v1=%.3f v2=%.3f", Ap, t1,
                     t2, t3, v1 * kKmh, v2 * kKmh);
                if (t2 > 0) {
                    ret = retF;
                    calcV0 = v2;
                }
            }
        }
        if (searched) {
            const int toF0 = toF;
            res = search(0);
            if (above)
                _log(TrLog::kMain, "TR: see_Fm_0 st=%d retF=%d ret_F=%d calcV0=%.3f (%.3f)", res, retF, ret, calcV0,
                     kmhOf(calcV0));
            else
                _log(TrLog::kMain, "TR: see_Fp_0 st=%d retF=%d ret_F=%d calcV0=%.3f (%.3f) toF=%d <== %d", res, retF,
                     ret, calcV0, kmhOf(calcV0), toF, toF0);
            if ((_s.flags & TrFlags::kSecondPass) && res > 0 && std::abs(toF0 - toF) >= tolF) {
                const int p = ret;
                const double pc = calcV0;
                res = search(1);
                if (ret != p || calcV0 != pc)
                    _log(TrLog::kMain, "TR: %s_1 st=%d toF %+d  ret_F %d %c=> %d  calcV0 %.3f ==> %.3f", name, res,
                         toF - toF0, p, ret != p ? '!' : '=', ret, pc * kKmh, calcV0 * kKmh);
                if (res < 0 && pc >= 0) {
                    ret = p;
                    res = kSecondPassFailed;
                }
            }
        }
        if (calcV0 < 0) {
            // No usable plan: stay near the present force, nudged toward the target, or go to the balancing force
            // when that reaches the target in time.
            const int toward = above ? -nudgeF : nudgeF;
            if (!above && balancing >= maxF) {
                // Below the target with the grade beyond the largest force: the train slows even under maxF, so no
                // plan can reach the target and anything less than maxF only slows it faster. A nudge from a low
                // force would never rise to it: the train stalled on climbs with the force there all along.
                ret = maxF;
            } else if (state & kNear) {
                ret = balancing + (above ? -tolF : tolF);
                if (setF == needF && (above ? curA >= 0 : curA <= 0)) ret = setF + toward;
            } else if (calcV0 == -7 || calcV0 == -5) {
            } else if (res != kTooShortFarSide) {
                ret = cur + toward;
            } else {
                const double t = above ? see_time_Fp(cur, toF, maxF, 0) : see_time_Fm(cur, toF, 0);
                const double v = curV + curA * t / 2;
                if (above ? v > in_V0 : v < in_V0) {
                    ret = cur + toward;
                } else {
                    ret = toF;
                    calcV0 = in_V0;
                    gtV0 |= above ? 4 : 8;
                }
                _log(TrLog::kMain, "TR: see_X new_V=%.3f (%.3f) in_V0=%.3f t=%f", v, v * kKmh, in_V0, t);
            }
        }
        ret = clampF(ret);
    }
    _log(TrLog::kMain, "TR: get_need_F%c st=%d ret_F=%d calcV0=%.3f (%.3f) %s", above ? '-' : '+', res, ret, calcV0,
         kmhOf(calcV0), res < 0 ? "ERR_V" : "");
    return ret;
}

int TR_regulator::see_Fp(int pass, int F, int& toF, int& chosen, double A) {
    return _searchForce(false, pass, F, toF, chosen, A);
}

int TR_regulator::see_Fm(int pass, int F, int& toF, int& chosen, double A) {
    return _searchForce(true, pass, F, toF, chosen, A);
}

double TR_regulator::_timeTo(int fromF, int toF) {
    return toF > fromF ? see_time_Fp(fromF, toF, maxF, 0) : see_time_Fm(fromF, toF, 0);
}

// The two searches are mirror images: dir is +1 for a higher force and an acceleration, -1 for a lower force and a
// deceleration, and every comparison is made in that direction.
int TR_regulator::_searchForce(bool lowering, int pass, int F, int& toF, int& chosen, double A) {
    const int dir = lowering ? -1 : 1;
    const char* name = lowering ? "see_Fm" : "see_Fp";
    const double Amax = _s.max_A;
    const double a0 = curA;
    toF = clampF(toF);
    _log(TrLog::kSearchDetail, "TR: %s_%d retF=%d toF=%d Ma=%.3f actA=%.3f", name, pass, F, toF, A * Ma, A);
    const int cur = clampF((_s.flags & TrFlags::kFromMeasuredForce) ? curF : setF);
    const double Vt = in_V0 - kArriveBelow;
    int far = 0, n = 0, state = 0;
    bool firstFar = true;
    Plan best, longest{toF + dir, 0.0};
    Kept kept;
    double lastA = A;
    for (;;) {
        if (++n > kCandidates) {
            state = kTooMany;
            break;
        }
        F = clampF(F);
        if (dir * (F - toF) < 0) {
            state = kPassedBalancing;
            break;
        }
        if (A <= 0) {
            state = kZeroAccel;
            break;
        }
        if (dir * (F - cur) <= 0 && best.t2 > 0) {
            state = kReachedCurrent;
            break;
        }
        simOUT = setOUT;
        simF = -1;
        double t1 = 0, t3 = 0;
        bool justFar = false;
        const double saveA = A;
        if (dir * (F - cur) < 0 && firstFar) {
            // The first candidate past the present force is the present force at the measured acceleration.
            ++far;
            firstFar = false;
            justFar = true;
            A = std::abs(curA);
            F = cur;
            _log(TrLog::kSearchDetail, "TR: %s_%d A=%.4f retF=%d EQ", name, pass, A, F);
        } else {
            if (dir * (F - cur) < 0) ++far;
            if (F != cur) t1 = _timeTo(cur, F);
        }
        lastA = A;
        if (A < kNoAccel) {
            _log(TrLog::kSearchDetail, "TR: %s_%d zA=%e", name, pass, A);
        } else {
            if (simF == -1) simF = F;
            if (dir * (simF - toF) < 0) {
                state = kSimPassedBalancing;
                break;
            }
            if (simF != toF) t3 = _timeTo(simF, toF);
            const double v1 = curV + dir * (A + dir * a0) * t1 / 2;
            const double v2 = Vt - dir * A * t3 / 2;
            const double t2 = dir * (v2 - v1) / A;
            _log(TrLog::kSearchDetail, "TR: %s_%d t1=%.3f t2=%.3f t3=%.3f v1=%.3f v2=%.3f", name, pass, t1, t2, t3, v1,
                 v2);
            if (t2 > kLongestHeld) {
                _log(TrLog::kSearchDetail, "TR: %s_%d zA=%e t2=%.3f", name, pass, A, t2);
            } else if (dir * (v1 - curV) < 0 || dir * (v2 - Vt) > 0) {
                _log(TrLog::kSearchDetail, "TR: %s_%d STATE -7 v1=%.3f v2=%.3f", name, pass, v1, v2);
            } else {
                const Kept plan{A, t1, t3, v1, v2};
                if (t2 >= _s.maxF_time) {
                    best = {F, t2};
                    kept = plan;
                    state = kFoundLong;
                    break;
                }
                if (t2 >= kMinT2 && t2 > best.t2) {
                    best = {F, t2};
                    kept = plan;
                    state = kFoundBest;
                }
                if (t2 > longest.t2) {
                    longest = {F, t2};
                    kept = plan;
                }
            }
        }
        A = justFar ? saveA : A - Amax / kAccelDivisor;
        F = util::toInt<int>(dir * A * Ma - mFa);
        if (_s.logFlags & TrLog::kSearchDetail) {
            std::string line = util::format("TR: %s_%d Ma=%.0f A=%.4f retF=%d count=%d", name, pass, A * Ma, A, F, n);
            if (!lowering) line += util::format(" max_F=%d", maxF);
            _in.journal(line);
        }
    }
    if (n > kCandidatesReported) _log(TrLog::kLoopLimit, "TR: %s_%d ERR while_count=%d", name, pass, n);
    if (state == kTooMany || state == kSimPassedBalancing)
        _log(TrLog::kMain, "TR: %s_%d ERR state=%d", name, pass, state);
    if (lowering && state == kReachedCurrent && best.t2 == 0) best = longest;
    // Lowering plans are cut by half the time correction only.
    const double correction = lowering ? _s.T_corr / 2.0 : _s.T_corr;
    if (best.t2 <= correction) {
        const int s = state;
        state = far > 0 && (s == kPassedBalancing || s == kZeroAccel) && dir * (cur - toF) > 0 ? kTooShortFarSide
                                                                                               : kTooShort;
        _log(TrLog::kMain, "TR: %s_%d state %d ==> %d max_t2=%+.3f max_f=%d toF=%d", name, pass, s, state, longest.t2,
             longest.F, toF);
        return state;
    }
    if (dir * (best.F - cur) > 0 && Vpm == 2 * dir && dir * curA > kWeakAccel && gtV0 != 0) {
        chosen = cur;
        calcV0 = kept.v2;
        _log(TrLog::kMain, "TR: %s_%d state %d ==> %d [F=%d V=%.3f]", name, pass, state, kKeepCurrent, best.F, kept.v2);
        return kKeepCurrent;
    }
    chosen = best.F;
    double t2p = best.t2, v2p = kept.v2;
    _log(TrLog::kMain, "TR: %s_%d t2=%.3f v2=%.3f Tm=%d v1=%.3f a=%.4f", name, pass, best.t2, kept.v2, _s.T_corr,
         kept.v1, kept.A);
    if (_s.T_corr != 0) {
        t2p = std::max(best.t2 - correction, kMinT2);
        v2p = kept.v1 + dir * t2p * kept.A;
        if (dir * (v2p - kept.v1) < 0 || dir * (v2p - Vt) > 0) {
            t2p = best.t2;
            v2p = kept.v2;
        }
    }
    calcV0 = v2p;
    if (pass == 0 && t2p < kForecastWithin && (_s.flags & TrFlags::kSecondPass))
        forecastToF(toF, kept.A, kept.t1, t2p, kept.t3, kept.v1, v2p, lowering, lastA);
    if (t2p != best.t2)
        _log(TrLog::kSearchDetail, "TR: %s_%d t2=%.3f ==> %.3f v2=%.3f ==> %.3f", name, pass, best.t2, t2p,
             kept.v2 * kKmh, v2p * kKmh);
    _log(TrLog::kMain, "TR: %s_%d state %d ==> %d calcV0=%.3f", name, pass, state, kAccepted, calcV0);
    return kAccepted;
}

int TR_regulator::forecastToF(int& toF, double A, double t1, double t2, double t3, double v1, double v2, bool lowering,
                              double lastA) {
    const double sign = lowering ? -1.0 : 1.0;
    const double x0 = _in.x();
    const double s1 = curV * t1 + sign * (A + curA) * t1 * t1 / 4;
    const double s2 = v1 * t2 + sign * (lowering ? lastA : A) * t2 * t2 / 2;
    const double x2 = x0 + s1 + s2;
    int F2 = tFa / nMover;
    if (x2 > x0) F2 = util::toInt<int>(_in.trainForceSum(x2, v2) / nMover);
    const double s3 = v2 * t3 + sign * A * t3 * t3 / 4;
    const double x3 = x2 + s3;
    int F3 = F2;
    if (x0 < x2 && x2 < x3)
        F3 = util::toInt<int>(_in.trainForceSum(x3, lowering ? in_V0 - kArriveBelow : in_V0) / nMover);
    const int F23 = (F2 + F3) / 2;
    _log(TrLog::kMain, "TR: x0=%.0f s1=%.0f s2=%.0f s3=%.0f x3=%.0f mFa=%.0f F2=%d F3=%d F23=%d", x0, s1, s2, s3, x3,
         mFa, F2, F3, F23);
    toF = -F23;
    return 1;
}

}  // namespace condevs
