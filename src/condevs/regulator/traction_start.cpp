// Start and scheme assembly, the two situations that the force search does not suit. A start brings the force up to
// what holds the train, raises the current until the train moves, then aims at a force that reaches start_V within
// start_T. An assembly, for a train rolling with practically no traction below its target, brings the force to the
// balancing force, then to the start acceleration, and hands back to the search.
#include <algorithm>

#include "condevs/regulator/traction_regulator.h"
#include "kernel/util/to_int.h"

namespace condevs {
namespace {

// Speeds are held in m/s and compared with settings in km/h, hence the factor 3.6 throughout.
// need_start() and need_sobrati() decide whether their situation holds and reset its fields on
// entry; do_start() or old_start(), and do_sobrati(), then each take one step per call and pass a
// force to FST(). Progress lives in members between calls. Both sequences use tStart, tStart2 and
// startF, and an assembly begins only while starting is false.
constexpr double kKmh = 3.6;
constexpr double kHoldShare = 0.9;         // of the force that holds the standing train
constexpr double kKeepShare = 0.9;         // of the present force, the least start force once moving
constexpr int kPushedBackLimit = -30000;   // N on the train
constexpr double kCorrectionPeriod = 1.0;  // s
constexpr double kNoticeableFall = 0.1;    // km/h
constexpr int kAssemblyTime = 15;          // s
// Marks tStart2 so that the next check sees more than kAssemblyTime passed (the clock runs above 15.5 s).
constexpr double kAssemblyDone = 0.5;

// Phases of the start.
constexpr int kStanding = 0, kRaising = 1, kMovedAfterRaising = -2, kMovedEarly = -1, kMovedOld = 2;

}  // namespace

// Enters a start when the train is slower than start_V and the target is not: with start_V 2, a
// speed of 1.5 km/h and a target of 40 begin one. The phase, times and force are cleared only on
// entry, so later calls leave a running start alone.
bool TR_regulator::need_start() {
    const double startV = _s.start_V;
    if (!starting && curV * kKmh < startV && in_V0 * kKmh >= startV) {
        starting = true;
        flg = kStanding;
        tStart2 = tStart = 0;
        startF = 0;
        startSec = 0;
        FR = 0;
        needF = -2;
        _log(TrLog::kStart, "TR: need_start curV=%.4f startV=%.4f in_V0=%.4f", curV * kKmh, startV, in_V0 * kKmh);
    }
    if (starting) {
        if (curV * kKmh >= startV) {
            starting = false;
        } else if (in_V0 >= 0 && in_V0 * kKmh < startV) {
            starting = false;
            needF = -3;
        }
    }
    // Runs on each call outside a start, not just when one ends, so startSec and FR keep these
    // marks until the next entry.
    if (!starting) {
        startSec = -2;
        FR = -7;
        _log(TrLog::kStart, "TR: need_start STOP curV=%.4f startV=%.4f in_V0=%.4f", curV * kKmh, startV, in_V0 * kKmh);
    }
    return starting;
}

namespace {
// The force that reaches the start speed in the start time that is left, at least start_A and at most max_A.
struct StartForce {
    double rem;
    double startA;
    int startF;
};
StartForce startForce(const TrSettings& s, double now, double tStart, double curV, double Ma, int tFa, int nMover,
                      int curF, int F150) {
    StartForce r;
    r.rem = s.start_T - (now - tStart);
    // With start_T 40 and start_V 2 km/h (0.556 m/s), a train still near zero after 10 s needs
    // 0.556 / 30 = 0.019, which is raised to a start_A of 0.05; after 35 s it needs 0.111, cut to
    // a max_A of 0.1. Once the time is used up max_A applies, which also avoids dividing by zero.
    r.startA = r.rem > 0 ? (s.start_V / kKmh - curV) / r.rem : s.max_A;
    r.startA = std::min(std::max(r.startA, s.start_A), s.max_A);
    // Each mover carries its share of the outside force, and a negative tFa adds to the demand: Ma
    // 1000000, startA 0.05, tFa -60000 and nMover 2 give 50000 + 30000 = 80000.
    r.startF = util::toInt<int>(Ma * r.startA - double(tFa / nMover));
    // Softens the step down from the present force: with curF 100000, a computed 70000 becomes
    // 90000. A result of zero or less becomes F150 instead.
    if (r.startF < curF) {
        if (r.startF <= 0)
            r.startF = F150;
        else
            r.startF = std::max(r.startF, util::toInt<int>(kKeepShare * curF));
    }
    return r;
}
}  // namespace

// Returns 1 while the start goes on and 2 once start_V is reached. While the train stands it holds
// and then raises; once it moves, startF is computed once and afterwards only corrected.
int TR_regulator::do_start() {
    const double now = _in.now();
    if (tStart == 0) tStart = now;
    startSec = util::toInt<int>(now - tStart);
    _log(TrLog::kStart, "TR: do_start startF=%d FR=%d flg=%d", startF, FR, flg);
    if (curV <= 0) {
        // Clearing the times on each standing call makes start_T count from the first call that
        // finds the train moving.
        tStart2 = tStart = 0;
        startF = 0;
        FR = 0;
        needF = -4;
        if (flg <= kStanding && tFa > 0) flg = kRaising;  // the grade pushes the train forward
        // The moved phases are negative so that this test includes them: a train that stops again
        // goes back to holding before the current is raised.
        if (flg <= kStanding) {
            if (FST(util::toInt<int>(-kHoldShare * tFa / nMover)) != 0) flg = kRaising;
            return 1;
        }
        incF(_s.delta_start, -1);
        return 1;
    }
    if (curV * kKmh >= _s.start_V) return 2;

    const int before = startF;
    if (flg == kRaising || startF == 0) {
        const StartForce f = startForce(_s, now, tStart, curV, Ma, tFa, nMover, curF, F150);
        startA = f.startA;
        startF = f.startF;
        if (flg == kRaising)
            flg = kMovedAfterRaising;
        else if (flg == kStanding && tFa >= kPushedBackLimit)
            flg = kMovedEarly;
        if (startF != before) FR = 0;
        _log(TrLog::kStart, "TR: do_start sec=%.1f startA=%.4f startF=%d curF=%d flg=%d", f.rem, startA, startF, curF,
             flg);
    }
    // tStart2 is set only when startF changes, so the pause of one second follows a correction;
    // without one the check is repeated on the next call.
    if (tStart2 == 0 || now - tStart2 >= kCorrectionPeriod) {
        const int old = startF;
        if (curA > _s.max_A) {
            // When FST() last returned nonzero the cut starts from startF, otherwise from the
            // force actually present.
            startF = (FR != 0 ? startF : curF) - F150 / 3;
            _log(TrLog::kStart, "TR: do_start curA=%.4f > ust_max_A=%.4f", curA, _s.max_A);
        }
        // A rise waits for a nonzero FR, so startF does not climb while FST() still returns 0 for
        // it. If speed falls while curA is above max_A, this third cancels the one just taken off
        // and nothing changes.
        if (FR != 0 && (curV < prevV || curA < _s.start_A)) {
            startF += F150 / 3;
            _log(TrLog::kStart, "TR: do_start curA=%.4f < ust_start_A=%.4f", curA, _s.start_A);
        }
        if (startF != old) {
            tStart2 = now;
            FR = 0;
            _log(TrLog::kStart, "TR: do_start startF %d ==> %d maxF=%d FR=%d", old, startF, maxF, FR);
        }
    }
    // F150 is applied last and therefore wins if maxF is lower.
    startF = std::max(std::min(startF, maxF), F150);
    needF = startF;
    FR = FST(startF);
    return 1;
}

// The variant of do_start() that does not clear tStart while the train stands, so standing time
// uses up start_T. Its corrections start from curF instead of startF, and startF has no F150 floor
// at the end.
int TR_regulator::old_start() {
    const double now = _in.now();
    if (tStart == 0) tStart = now;
    startSec = util::toInt<int>(now - tStart);
    _log(TrLog::kStart, "TR: old_start");
    if (curV <= 0) {
        if (flg == kStanding) {
            if (tFa > 0) {
                flg = kRaising;
                incF(_s.delta_start, -1);
            } else if (FST(util::toInt<int>(-kHoldShare * tFa / nMover)) != 0) {
                flg = kRaising;
            }
            return 1;
        }
        incF(_s.delta_start, -1);
        return 1;
    }
    if (curV * kKmh >= _s.start_V) return 2;

    if (flg == kRaising || startF == 0) {
        flg = kMovedOld;
        const StartForce f = startForce(_s, now, tStart, curV, Ma, tFa, nMover, curF, F150);
        startA = f.startA;
        startF = f.startF;
        _log(TrLog::kStart, "TR: old_start sec=%.1f startA=%.4f startF=%d curF=%d", f.rem, startA, startF, curF);
    }
    if (tStart2 == 0 || now - tStart2 >= kCorrectionPeriod) {
        const int old = startF;
        // With FR nonzero or the present force already at startF, only a fall of 0.1 km/h or more
        // since prevV raises the force; the cut for high acceleration applies only while startF is
        // still above curF.
        if (FR != 0 || startF <= curF) {
            if ((prevV - curV) * kKmh >= kNoticeableFall) {
                startF = curF + F150 / 3;
                tStart2 = now;
                _log(TrLog::kStart, "TR: old_start curV=%.4f < prev_V=%.4f", curV, prevV);
            }
        } else if (curA > _s.max_A) {
            startF = curF - F150 / 3;
            tStart2 = now;
            _log(TrLog::kStart, "TR: old_start curA=%.4f > ust_max_A=%.4f", curA, _s.max_A);
        }
        if (FR != 0 && curA < _s.start_A) {
            startF = curF + F150 / 3;
            tStart2 = now;
            _log(TrLog::kStart, "TR: old_start curA=%.4f < ust_start_A=%.4f", curA, _s.start_A);
        }
        if (startF != old) _log(TrLog::kStart, "TR: old_start startF %d ==> %d", old, startF);
    }
    startF = std::min(startF, maxF);
    needF = startF;
    FR = FST(startF);
    return 1;
}

// Ends an assembly after 15 s counted from tStart2, or when the target speed is reached. The entry
// test follows in the same call, so an assembly just ended may begin afresh if its conditions
// still hold.
bool TR_regulator::need_sobrati() {
    const double now = _in.now();
    if (assembling) {
        bool ended = false;
        if (tStart2 != 0) {
            sobrSec = util::toInt<int>(now - tStart2);
            if (sobrSec >= kAssemblyTime) ended = true;
        }
        if (curV >= in_V0) ended = true;
        if (ended) {
            assembling = false;
            sobrSec = -2;
        }
    }
    // With V0_eq 1 km/h and a target of 40, the train must be slower than 39 km/h, and faster than
    // start_V.
    if (!assembling && !starting && setF < minOutF && curV * kKmh > _s.start_V && in_V0 - curV > _s.V0_eq / kKmh) {
        assembling = true;
        tStart2 = tStart = 0;
        startF = 0;
        sobrSec = 0;
        p_st = 0;
        if (calcV0 != -3) {
            calcV0 = -3;
            _log(TrLog::kCalcV0, "TR: calcV0=%.0f", calcV0);
        }
    }
    return assembling;
}

int TR_regulator::do_sobrati() {
    _log(TrLog::kMain, "TR: do_sobrati startF=%d start_T=%.1f start_T2=%.1f", startF, tStart, tStart2);
    const bool holdOnClimb = isClimb() && heavy;
    if (tStart == 0) {
        startF = std::max(util::toInt<int>(-double(tFa)) / nMover, minOutF);
        if (holdOnClimb) startF = std::max(startF, Fhill);
    }
    const int r = FST(startF);
    const double now = _in.now();
    if (r != 0) {
        // Tested before tStart is set, so one nonzero result cannot mark both stages: the first
        // ends the balancing stage, a later one starts the 15 s.
        if (tStart != 0 && tStart2 == 0) tStart2 = now;
        if (tStart == 0) tStart = now;
    }
    if (tStart != 0) {
        int s = util::toInt<int>(_s.start_A * Ma - double(tFa / nMover));
        if (holdOnClimb) s = std::max(s, Fhill);
        // The new force is used by FST() on the next call. Keeping the larger of s and startF
        // means it goes down only when maxF does.
        startF = std::min(std::max(s, startF), maxF);
        // Half of max_A is enough to finish: with 0.1 that is 0.05 m/s², and the next
        // need_sobrati() ends the assembly.
        if (curA >= _s.max_A / 2) tStart2 = kAssemblyDone;
    }
    return r;
}

}  // namespace condevs
