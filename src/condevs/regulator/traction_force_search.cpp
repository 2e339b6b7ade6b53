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
    if (above && mFa >= 0) {
        ret = minF;
        res = kDownhillAbove;
    } else if (above && cur == 0) {
        ret = minF;
        res = kNoForceAbove;
    } else {
        res = !above && maxF_flg ? _checkAimAfterCut(cur, toF, retF, ret) : _runSearches(above, retF, toF, ret, A);
        if (calcV0 < 0) ret = _withoutPlan(state, balancing, cur, toF, res, ret);
        ret = clampF(ret);
    }
    _log(TrLog::kMain, "TR: get_need_F%c st=%d ret_F=%d calcV0=%.3f (%.3f) %s", above ? '-' : '+', res, ret, calcV0,
         kmhOf(calcV0), res < 0 ? "ERR_V" : "");
    return ret;
}

int TR_regulator::_checkAimAfterCut(int cur, int toF, int retF, int& ret) {
    // The force was cut to maxF in this step: does the force aimed at so far still reach the target?
    maxF_flg = false;
    const double Ap = (needF + mFa) / Ma;
    if (std::abs(Ap) < kWeakAccel) return kWeakAim;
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
    _log(TrLog::kSearchDetail, "TR: get_need_F++ A=%.4f t1=%.3f t2=%.3f t3=%.3f v1=%.3f v2=%.3f", Ap, t1, t2, t3,
         v1 * kKmh, v2 * kKmh);
    if (t2 > 0) {
        ret = retF;
        calcV0 = v2;
    }
    return 0;
}

int TR_regulator::_runSearches(bool above, int retF, int& toF, int& ret, double A) {
    const char* name = above ? "see_Fm" : "see_Fp";
    const auto search = [&](int pass) {
        return above ? see_Fm(pass, retF, toF, ret, A) : see_Fp(pass, retF, toF, ret, A);
    };
    const int toF0 = toF;
    int res = search(0);
    if (above)
        _log(TrLog::kMain, "TR: see_Fm_0 st=%d retF=%d ret_F=%d calcV0=%.3f (%.3f)", res, retF, ret, calcV0,
             kmhOf(calcV0));
    else
        _log(TrLog::kMain, "TR: see_Fp_0 st=%d retF=%d ret_F=%d calcV0=%.3f (%.3f) toF=%d <== %d", res, retF, ret,
             calcV0, kmhOf(calcV0), toF, toF0);
    // With the end force forecast from the route ahead, the search runs again when that force differs.
    if ((_s.flags & TrFlags::kSecondPass) && res > 0 && std::abs(toF0 - toF) >= tolF) {
        const int p = ret;
        const double pc = calcV0;
        res = search(1);
        if (ret != p || calcV0 != pc)
            _log(TrLog::kMain, "TR: %s_1 st=%d toF %+d  ret_F %d %c=> %d  calcV0 %.3f ==> %.3f", name, res, toF - toF0,
                 p, ret != p ? '!' : '=', ret, pc * kKmh, calcV0 * kKmh);
        if (res < 0 && pc >= 0) {
            ret = p;
            res = kSecondPassFailed;
        }
    }
    return res;
}

int TR_regulator::_withoutPlan(int state, int balancing, int cur, int toF, int res, int ret) {
    // No usable plan: stay near the present force, nudged toward the target, or go to the balancing force when that
    // reaches the target in time.
    const bool above = (state & kAbove) != 0;
    const int toward = above ? -nudgeF : nudgeF;
    if (!above && balancing >= maxF) {
        // Below the target with the grade beyond the largest force: the train slows even under maxF, so no plan can
        // reach the target and anything less than maxF only slows it faster. A nudge from a low force would never
        // rise to it: the train stalled on climbs with the force there all along.
        return maxF;
    }
    if (state & kNear) {
        ret = balancing + (above ? -tolF : tolF);
        if (setF == needF && (above ? curA >= 0 : curA <= 0)) ret = setF + toward;
        return ret;
    }
    if (calcV0 == -7 || calcV0 == -5) return ret;
    if (res != kTooShortFarSide) return cur + toward;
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
/// One search of a higher force (the train below the target) or a lower one (above it): the candidates from the
/// first acceleration downward, each planned in three phases, keeping the best and the longest plan; the end
/// chooses among them.
class TR_regulator::ForceSearch {
public:
    ForceSearch(TR_regulator& r, bool lowering, int pass, int toF)
        : _r(r),
          _lowering(lowering),
          _dir(lowering ? -1 : 1),
          _name(lowering ? "see_Fm" : "see_Fp"),
          _pass(pass),
          _toF(toF),
          _cur(r.clampF((r._s.flags & TrFlags::kFromMeasuredForce) ? r.curF : r.setF)),
          _Vt(r.in_V0 - kArriveBelow),
          _a0(r.curA),
          _longest{toF + _dir, 0.0} {}

    /// Tries the candidates from F at the planned acceleration A until one ends the search.
    void run(int F, double A) {
        _lastA = A;
        while (!_tries(F, A)) _next(F, A);
    }
    /// @param toF  out: the balancing force, forecast from the route ahead when asked  @param chosen  out: the force
    /// @return the result code
    int finish(int& toF, int& chosen);

private:
    /// Plans one candidate. @return whether it ends the search
    bool _tries(int& F, double& A);
    /// The phases of a candidate whose force change takes t1. @return whether it ends the search
    bool _plans(int F, double A, double t1);
    void _next(int& F, double& A);
    bool _ends(int state) {
        _state = state;
        return true;
    }
    int _tooShort();
    int _accept(int& toF, int& chosen);

    TR_regulator& _r;
    const bool _lowering;
    const int _dir;  ///< +1 for a higher force, -1 for a lower one
    const char* const _name;
    const int _pass;
    const int _toF;
    const int _cur;    ///< the force it starts from
    const double _Vt;  ///< m/s, where the plan arrives
    const double _a0;  ///< m/s², measured
    int _far = 0;      ///< candidates on the far side of the present force
    int _n = 0;        ///< candidates tried
    int _state = 0;
    bool _firstFar = true;
    bool _justFar = false;  ///< the last candidate was the present force
    double _saveA = 0.0;    ///< the acceleration before that candidate
    double _lastA = 0.0;
    Plan _best, _longest;
    Kept _kept;
};

bool TR_regulator::ForceSearch::_tries(int& F, double& A) {
    if (++_n > kCandidates) return _ends(kTooMany);
    F = _r.clampF(F);
    if (_dir * (F - _toF) < 0) return _ends(kPassedBalancing);
    if (A <= 0) return _ends(kZeroAccel);
    if (_dir * (F - _cur) <= 0 && _best.t2 > 0) return _ends(kReachedCurrent);
    _r.simOUT = _r.setOUT;
    _r.simF = -1;
    double t1 = 0;
    _justFar = false;
    _saveA = A;
    if (_dir * (F - _cur) < 0 && _firstFar) {
        // The first candidate past the present force is the present force at the measured acceleration.
        ++_far;
        _firstFar = false;
        _justFar = true;
        A = std::abs(_r.curA);
        F = _cur;
        _r._log(TrLog::kSearchDetail, "TR: %s_%d A=%.4f retF=%d EQ", _name, _pass, A, F);
    } else {
        if (_dir * (F - _cur) < 0) ++_far;
        if (F != _cur) t1 = _r._timeTo(_cur, F);
    }
    _lastA = A;
    if (A < kNoAccel) {
        _r._log(TrLog::kSearchDetail, "TR: %s_%d zA=%e", _name, _pass, A);
        return false;
    }
    return _plans(F, A, t1);
}

bool TR_regulator::ForceSearch::_plans(int F, double A, double t1) {
    if (_r.simF == -1) _r.simF = F;
    if (_dir * (_r.simF - _toF) < 0) return _ends(kSimPassedBalancing);
    const double t3 = _r.simF != _toF ? _r._timeTo(_r.simF, _toF) : 0;
    const double v1 = _r.curV + _dir * (A + _dir * _a0) * t1 / 2;
    const double v2 = _Vt - _dir * A * t3 / 2;
    const double t2 = _dir * (v2 - v1) / A;
    _r._log(TrLog::kSearchDetail, "TR: %s_%d t1=%.3f t2=%.3f t3=%.3f v1=%.3f v2=%.3f", _name, _pass, t1, t2, t3, v1,
            v2);
    if (t2 > kLongestHeld) {
        _r._log(TrLog::kSearchDetail, "TR: %s_%d zA=%e t2=%.3f", _name, _pass, A, t2);
        return false;
    }
    if (_dir * (v1 - _r.curV) < 0 || _dir * (v2 - _Vt) > 0) {
        _r._log(TrLog::kSearchDetail, "TR: %s_%d STATE -7 v1=%.3f v2=%.3f", _name, _pass, v1, v2);
        return false;
    }
    const Kept plan{A, t1, t3, v1, v2};
    if (t2 >= _r._s.maxF_time) {
        _best = {F, t2};
        _kept = plan;
        return _ends(kFoundLong);
    }
    if (t2 >= kMinT2 && t2 > _best.t2) {
        _best = {F, t2};
        _kept = plan;
        _state = kFoundBest;
    }
    if (t2 > _longest.t2) {
        _longest = {F, t2};
        _kept = plan;
    }
    return false;
}

void TR_regulator::ForceSearch::_next(int& F, double& A) {
    // After the present force the search goes back to the acceleration of the candidate before it.
    A = _justFar ? _saveA : A - _r._s.max_A / kAccelDivisor;
    F = util::toInt<int>(_dir * A * _r.Ma - _r.mFa);
    if (_r._logs(TrLog::kSearchDetail)) {
        std::string line = util::format("TR: %s_%d Ma=%.0f A=%.4f retF=%d count=%d", _name, _pass, A * _r.Ma, A, F, _n);
        if (!_lowering) line += util::format(" max_F=%d", _r.maxF);
        _r._in.journal(line);
    }
}

int TR_regulator::ForceSearch::finish(int& toF, int& chosen) {
    toF = _toF;
    if (_n > kCandidatesReported) _r._log(TrLog::kLoopLimit, "TR: %s_%d ERR while_count=%d", _name, _pass, _n);
    if (_state == kTooMany || _state == kSimPassedBalancing)
        _r._log(TrLog::kMain, "TR: %s_%d ERR state=%d", _name, _pass, _state);
    if (_lowering && _state == kReachedCurrent && _best.t2 == 0) _best = _longest;
    // Lowering plans are cut by half the time correction only.
    const double correction = _lowering ? _r._s.T_corr / 2.0 : _r._s.T_corr;
    if (_best.t2 <= correction) return _tooShort();
    if (_dir * (_best.F - _cur) > 0 && _r.Vpm == 2 * _dir && _dir * _r.curA > kWeakAccel && _r.gtV0 != 0) {
        // The train already accelerates toward the target: the present force is kept.
        chosen = _cur;
        _r.calcV0 = _kept.v2;
        _r._log(TrLog::kMain, "TR: %s_%d state %d ==> %d [F=%d V=%.3f]", _name, _pass, _state, kKeepCurrent, _best.F,
                _kept.v2);
        return kKeepCurrent;
    }
    return _accept(toF, chosen);
}

int TR_regulator::ForceSearch::_tooShort() {
    const int s = _state;
    _state = _far > 0 && (s == kPassedBalancing || s == kZeroAccel) && _dir * (_cur - _toF) > 0 ? kTooShortFarSide
                                                                                                : kTooShort;
    _r._log(TrLog::kMain, "TR: %s_%d state %d ==> %d max_t2=%+.3f max_f=%d toF=%d", _name, _pass, s, _state,
            _longest.t2, _longest.F, _toF);
    return _state;
}

int TR_regulator::ForceSearch::_accept(int& toF, int& chosen) {
    chosen = _best.F;
    const double correction = _lowering ? _r._s.T_corr / 2.0 : _r._s.T_corr;
    double t2p = _best.t2, v2p = _kept.v2;
    _r._log(TrLog::kMain, "TR: %s_%d t2=%.3f v2=%.3f Tm=%d v1=%.3f a=%.4f", _name, _pass, _best.t2, _kept.v2,
            _r._s.T_corr, _kept.v1, _kept.A);
    if (_r._s.T_corr != 0) {
        // The force changes back earlier by the time correction, unless that plan would leave its bounds.
        t2p = std::max(_best.t2 - correction, kMinT2);
        v2p = _kept.v1 + _dir * t2p * _kept.A;
        if (_dir * (v2p - _kept.v1) < 0 || _dir * (v2p - _Vt) > 0) {
            t2p = _best.t2;
            v2p = _kept.v2;
        }
    }
    _r.calcV0 = v2p;
    if (_pass == 0 && t2p < kForecastWithin && (_r._s.flags & TrFlags::kSecondPass))
        _r.forecastToF(toF, _kept.A, _kept.t1, t2p, _kept.t3, _kept.v1, v2p, _lowering, _lastA);
    if (t2p != _best.t2)
        _r._log(TrLog::kSearchDetail, "TR: %s_%d t2=%.3f ==> %.3f v2=%.3f ==> %.3f", _name, _pass, _best.t2, t2p,
                _kept.v2 * kKmh, v2p * kKmh);
    _r._log(TrLog::kMain, "TR: %s_%d state %d ==> %d calcV0=%.3f", _name, _pass, _state, kAccepted, _r.calcV0);
    return kAccepted;
}

int TR_regulator::_searchForce(bool lowering, int pass, int F, int& toF, int& chosen, double A) {
    toF = clampF(toF);
    _log(TrLog::kSearchDetail, "TR: %s_%d retF=%d toF=%d Ma=%.3f actA=%.3f", lowering ? "see_Fm" : "see_Fp", pass, F,
         toF, A * Ma, A);
    ForceSearch search(*this, lowering, pass, toF);
    search.run(F, A);
    return search.finish(toF, chosen);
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
