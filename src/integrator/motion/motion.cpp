// The one motion integrator of the loaded route, published and deleted under the integrator lock, and the free
// functions in front of it: the motion equation, the coefficients, the forecast and the curve queries.
#include "integrator/motion/motion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>

#include "facades/recorder.h"
#include "facades/rt.h"
#include "integrator/motion/integrator_class.h"
#include "integrator/traction/ftc_model.h"
#include "integrator/train/train.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/number_text.h"

namespace integrator {
namespace {

constexpr double kModelMaxVelocity = CIntegrator::kModelMaxVelocity;
// Replaces a task velocity of exactly 0, so the step formulas that divide by v begin with a
// non-zero divisor; the result's begin point still reports 0.
constexpr double kStartVelocity = 0.1 / 3.6;    // m/s: a forecast from standstill starts this fast
constexpr double kVelocityQuantum = 0.1 / 3.6;  // m/s: a step changes the velocity at most this much…
constexpr double kLeastStep = 2.01;             // s: …unless that takes less than the shortest step
constexpr unsigned kMaxCycles = 65535;
// The clock is read only on every 20th cycle, so a forecast can overrun the 0.3 s budget by up to
// 20 cycles while it holds the integrator lock.
constexpr unsigned kClockCheckCycles = 20;
constexpr double kMaxRunTime = 0.3;  // s

/// The integrator and its published state. `integrator` is guarded by the integrator lock; the flag and the brake
/// coefficient are read without it (the brake model's callers may hold other locks).
struct Slot {
    std::unique_ptr<CIntegrator> integrator;
    std::atomic<bool> exists{false};
    std::atomic<double> coefBrake{1.0};
};

// Built on the first call, which the language makes thread-safe, so no caller depends on the order
// of static initialisation.
Slot& slot() {
    static Slot s;
    return s;
}

/// The integrator; the caller holds the lock.
CIntegrator* current() {
    return slot().integrator.get();
}

// Runs f with the lock held for the whole call, or returns neutral without calling f. R is deduced
// from neutral alone, so the argument's type fixes the return type: a plain 0 in place of short{0}
// would make it int. The reference handed to f must not be kept, because destroy() may delete the
// object once the lock is released.
template <class R, class F>
R withIntegrator(R neutral, F&& f) {
    os::Lock hold(lock());
    CIntegrator* in = current();
    return in != nullptr ? f(*in) : neutral;
}

std::string dayTimeText(double t, int precision) {
    return util::signedTimeToString(t, precision, false, true, true);
}

}  // namespace

os::CMutex& lock() {
    static os::CMutex mutex("Intergator");
    return mutex;
}

void construct() {
    // The old integrator goes first; the new one is built outside the lock (its construction shows a notice on the
    // cab display, whose thread asks the curves) and published complete.
    destroy();
    // If construction throws, the slot stays empty with its flag down, since destroy() has already
    // run; queries then give their neutral values.
    try {
        auto built = std::make_unique<CIntegrator>();
        os::Lock hold(lock());
        // The coefficient is reset before the flag goes up: a lock-free reader that sees the new
        // flag finds 1.0 instead of the value set for the previous route.
        slot().coefBrake = 1.0;
        slot().integrator = std::move(built);
        slot().exists = true;
    } catch (const std::exception& e) {
        logs::get(logs::Intgr) << logs::Fatal << "CIntegrator: " << e.what() << std::endl;
    }
}

// Waits for a running query or forecast to release the lock, then lowers the flag before deleting
// the object. Calling it with an empty slot does no harm.
void destroy() {
    os::Lock hold(lock());
    slot().exists = false;
    slot().integrator.reset();
}

bool hasIntegrator() {
    os::Lock hold(lock());
    return current() != nullptr;
}

bool restructVlims(double xFrom, double xTo) {
    // Tested before the lock is taken, so a request during recording is refused without waiting
    // for a forecast.
    if (rwo::isRecording()) return false;
    // Tested under the lock: a request made while the curves are being rebuilt waits for them.
    os::Lock hold(lock());
    CIntegrator* in = current();
    if (in == nullptr || !in->isConstructed()) return false;
    return in->restructVlims(false, xFrom, xTo);
}

bool recalcCurves(double from, double to) {
    return restructVlims(from, to);
}

bool rebuild(bool flag) {
    return withIntegrator(false, [flag](CIntegrator& in) { return in.recalcResistances(flag); });
}

// --- Motion equation -----------------------------------------------------------------------------------------------

double clampVelocity(double v) {
    const char* what = nullptr;
    double clamped = v;
    if (v < 0.0) {
        what = "trainAccelSum v<0";
        clamped = 0.0;
    } else if (v > kModelMaxVelocity) {
        what = "trainAccelSum v>200";
        clamped = kModelMaxVelocity;
    } else {
        return v;
    }
    logs::get(logs::Intgr) << logs::Warn << dayTimeText(os::dayTime(), 0) << what << std::endl;
    return clamped;
}

double trainAccelSum(double x, double v, bool traction) {
    v = clampVelocity(v);
    return withIntegrator(0.0, [&](CIntegrator& in) { return in.trainAccelSum(x, v, traction); });
}

double trainForceSum(double x, double v, bool traction) {
    v = clampVelocity(v);
    return withIntegrator(0.0, [&](CIntegrator& in) {
        // The mass of train::rt() is used only for a master without traction; under traction, or
        // when not master, it is that of train::single(). trainForceSumSingle differs just here:
        // it takes train::single() in both cases.
        const CTrain& train = rt::isMaster() && !traction ? train::rt() : train::single();
        return in.trainAccelSum(x, v, traction) * train.getMass();
    });
}

double trainForceSumSingle(double x, double v, bool traction) {
    v = clampVelocity(v);
    return withIntegrator(
        0.0, [&](CIntegrator& in) { return in.trainAccelSum(x, v, traction) * train::single().getMass(); });
}

double trainAccelSum(double x, double v, double current, double maxForce, unsigned int position, bool flag) {
    v = clampVelocity(v);
    return withIntegrator(0.0,
                          [&](CIntegrator& in) { return in.trainAccelSum(x, v, current, maxForce, position, flag); });
}

double trainAccelSum(double x, double v, double force) {
    v = clampVelocity(v);
    return withIntegrator(0.0, [&](CIntegrator& in) { return in.trainAccelSum(x, v, force); });
}

double trainAccelSum(double x, double v, double pressureDrop, double sinceApplication, double untilRelease) {
    v = clampVelocity(v);
    return withIntegrator(
        0.0, [&](CIntegrator& in) { return in.trainAccelSum(x, v, pressureDrop, sinceApplication, untilRelease); });
}

bool tractionState(double current, double maxForce, double v, int position, double* outCurrent, double* outVoltage,
                   double* outForce) {
    v = clampVelocity(v);
    return withIntegrator(false, [&](CIntegrator& in) {
        return in.tractionState(current, maxForce, v, position, outCurrent, outVoltage, outForce);
    });
}

double mainResistenceTjaga(double v) {
    return withIntegrator(0.0, [v](CIntegrator& in) { return in.mainResistenceTjaga(v); });
}

double mainResistenceVibeg(double v) {
    return withIntegrator(0.0, [v](CIntegrator& in) { return in.mainResistenceVibeg(v); });
}

double uklonResistence(double x) {
    return withIntegrator(0.0, [x](CIntegrator& in) { return in.uklonResistence(x); });
}

double uklonResistenceMin(double x1, double x2) {
    return withIntegrator(0.0, [=](CIntegrator& in) { return in.uklonResistenceMin(x1, x2); });
}

// The integrator itself is not used in the formula: the wrapper makes the force 0.0 when no route
// is loaded and holds the lock during the calculation. The same goes for tractionForce.
double electrobrakeForce(double armatureCurrent, double fieldCurrent) {
    return withIntegrator(0.0, [=](CIntegrator&) { return ftcont::electrobrakeForce(armatureCurrent, fieldCurrent); });
}

double tractionForce(double current, int position) {
    return withIntegrator(0.0, [=](CIntegrator&) { return ftcont::tractionForce(current, position); });
}

// --- Coefficients --------------------------------------------------------------------------------------------------

double getCoefVybeg() {
    return withIntegrator(0.0, [](CIntegrator& in) { return in.getCoefVybeg(); });
}

// Without an integrator the value is dropped, not kept for the next one. The lambda returns a
// dummy 0 because withIntegrator needs a result type.
void setCoefVybeg(double k) {
    withIntegrator(0, [k](CIntegrator& in) {
        in.setCoefVybeg(k);
        return 0;
    });
}

double getCoefTraction() {
    return withIntegrator(0.0, [](CIntegrator& in) { return in.getCoefTraction(); });
}

void setCoefTraction(double k) {
    withIntegrator(0, [k](CIntegrator& in) {
        in.setCoefTraction(k);
        return 0;
    });
}

// Takes the lock so that the answer cannot fall in the middle of construct() publishing or
// destroy() removing the integrator.
double getCoefBrake() {
    os::Lock hold(lock());
    return getCoefBrakeUnlocked();
}

// Touches just the two atomics and never the integrator pointer, which may be deleted at any
// moment when the lock is not held.
double getCoefBrakeUnlocked() {
    return slot().exists ? slot().coefBrake.load() : 1.0;
}

void setCoefBrake(double k) {
    // The bounds are exclusive and NaN fails them, so 0.25, 2.1 and NaN leave the old coefficient
    // in place, without a log line.
    if (slot().exists && CIntegrator::isValidCoef(k)) slot().coefBrake = k;
}

double getEpsilonMistaceCoord() {
    return CIntegrator::kStepX;
}

double getEpsilonMistaceVelocity() {
    return CIntegrator::kStepV;
}

bool isConstructed() {
    return withIntegrator(false, [](CIntegrator& in) { return in.isConstructedQuiet(); });
}

// --- Forecast ------------------------------------------------------------------------------------------------------

ProbegResult probeg(ProbegTask task, ProbegForceSource source, ProbegLimitations limitation, ProbegPointArray& points) {
    os::Lock hold(lock());
    CIntegrator* in = current();
    const si::xv start{task.x, task.v};
    ProbegResult r(probeg_res_idle);
    // Idle survives only if the task is already satisfied on the first pass, before the limitation
    // is checked.
    r.begin = r.minVel = r.maxVel = r.brakeCurveExceeded = r.vlimReached = start;
    double x = task.x;
    double v = task.v == 0.0 ? kStartVelocity : task.v;
    double t = 0.0;
    const bool backward = task.isBackward();
    const double startTime = os::time();
    const double startDay = os::dayTime();
    unsigned cycles = 0;
    unsigned steps = 0;
    bool brakeCurveSeen = false;
    auto& log = logs::get(logs::Intgr);
    for (;;) {
        // Extremes are taken ahead of every exit, so the final state counts too. From standstill
        // the first pass raises maxVel to 0.1 km/h while minVel stays at 0.
        if (v > r.maxVel.v) r.maxVel = {x, v};
        if (v < r.minVel.v) r.minVel = {x, v};
        if (task.isSatisfied({x, v, t})) break;
        if (cycles >= kMaxCycles) {
            if (log.isEnabled(logs::Warn))
                log << logs::Warn << dayTimeText(os::dayTime(), 0) << "\tprobeg\t" << dayTimeText(startDay, 0) << "\t"
                    << cycles << std::endl;
            break;
        }
        if (cycles > 0 && cycles % kClockCheckCycles == 0) {
            const double ran = os::time() - startTime;
            if (ran > kMaxRunTime) {
                if (log.isEnabled(logs::Warn))
                    log << logs::Warn << dayTimeText(os::dayTime(), 4) << " " << dayTimeText(startDay, 4) << " probeg "
                        << util::round(ran * 1000.0) << " ms\t" << cycles << " cycle\t"
                        << forceSourceKindName(source.kind) << std::endl;
                break;
            }
        }
        ++cycles;
        r.result = limitation.check({x, v});
        // Only the first contact is recorded, as the relation then no longer equals
        // probeg_vlim_avoid. Running exactly at the limit counts as reaching it, whereas the
        // braking curve below must be strictly exceeded.
        if (in != nullptr && r.vlimsInProbegRelation == probeg_vlim_avoid && v >= in->getVelLims(x)) {
            r.vlimsInProbegRelation = probeg_vlim_reach;
            r.vlimReached = {x, v};
        }
        if (in != nullptr && !brakeCurveSeen && v > in->getVelLimBrake(x)) {
            brakeCurveSeen = true;
            r.brakeCurveExceeded = {x, v};
        }
        // Comes after the curve tests and before the point is stored: a refused state can still
        // mark a curve crossing, but it appears only as r.end, not among the points.
        if (r.result != probeg_res_ok) break;
        points.add({x, v});

        // One step: short enough to change the velocity by 0.1 km/h or to cover 20 m, never shorter than 2.01 s.
        const double a = source.getAccel({x, v}, backward ? -t : t);
        // Stands in when the acceleration is zero and the quotient below cannot be formed; being
        // under the least step, it ends up as 2.01 s.
        double dt = 1.0;
        if (a != 0.0) {
            dt = std::abs(kVelocityQuantum / a);
            // The smaller of the two durations wins. At v = 5 m/s and a = 0.005 m/s² the velocity
            // quantum takes 5.56 s but 20 m take 4 s, so dt is 4 s. The negated comparison also
            // replaces a NaN.
            if (!(dt < CIntegrator::kStepX / v)) dt = CIntegrator::kStepX / v;
        }
        if (task.endKind == probeg_end_coord) {
            // The absolute distance serves both directions; the time left is estimated at the
            // present velocity.
            const double left = std::abs(task.endValue - x);
            if (v * dt > left) dt = left / v;
        } else if (task.endKind == probeg_end_time) {
            if (dt > task.endValue - t) dt = task.endValue - t;
        }
        // Applied last, so it overrides the shortening towards the end value. With 10 m left at 20
        // m/s the step asked for is 0.5 s, yet 2.01 s are run and the forecast ends about 30 m
        // past the coordinate. Code that reads r.end must not expect an exact hit.
        if (!(dt >= kLeastStep)) dt = kLeastStep;
        double v2 = backward ? v - a * dt : v + a * dt;
        // Keeps the train from reversing; it has to precede the position update, which averages v
        // and v2.
        if (v2 < 0.0) v2 = 0.0;
        // Trapezoidal rule: from v = 10 m/s with a = -0.5 m/s² over 2.01 s, v2 is 8.995 m/s, the
        // mean 9.4975 m/s, and x moves 19.09 m.
        x = backward ? x - (v + v2) / 2.0 * dt : x + (v + v2) / 2.0 * dt;
        if (v2 >= kModelMaxVelocity) v2 = kModelMaxVelocity;
        v = v2;
        t += dt;
        // Holds a plain sum until the loop ends; the later division gives a mean per step, not one
        // weighted by the step's duration.
        r.meanAccel += a;
        if (in != nullptr) {
            // Each sum is resistance times duration, hence in m/s, and uses the velocity at the
            // end of the step.
            r.coastResistSum += in->mainResistenceVibeg(v) * dt;
            r.tractResistSum += in->mainResistenceTjaga(v) * dt;
        }
        ++steps;
        r.result = probeg_res_ok;
    }
    r.end = {x, v};
    r.time = t;
    // Divides by completed steps, not cycles, because a cycle that the limitation refuses adds no
    // acceleration. The test avoids 0/0 when the run ended before its first step.
    if (steps > 0) r.meanAccel /= steps;
    return r;
}

// The shorter overloads fill in a default force source, zero limitation values or dummy_parray,
// and leave the work to the full version.
ProbegResult probeg(ProbegTask task, TProbegLimitations limitation) {
    return probeg(task, ProbegForceSource(), ProbegLimitations(limitation, 0.0, 0.0), dummy_parray);
}

ProbegResult probeg(ProbegTask task, ProbegForceSource source, TProbegLimitations limitation) {
    return probeg(task, source, ProbegLimitations(limitation, 0.0, 0.0), dummy_parray);
}

ProbegResult probeg(ProbegTask task, ProbegLimitations limitation) {
    return probeg(task, ProbegForceSource(), limitation, dummy_parray);
}

ProbegResult probeg(ProbegTask task, ProbegForceSource source, ProbegLimitations limitation) {
    return probeg(task, source, limitation, dummy_parray);
}

// --- Curve queries -------------------------------------------------------------------------------------------------

double getVelLimBrake(double x) {
    // Like its neighbours, it locks for one query only, so a rebuild may fall between two calls;
    // hold lock() around them when the answers must belong together. The neutral 0.0 looks the
    // same as a limit of zero, and hasIntegrator() tells the two apart.
    return withIntegrator(0.0, [x](CIntegrator& in) { return in.getVelLimBrake(x); });
}
double getVelLimBrakeWithoutOperatingVLim(double x) {
    return withIntegrator(0.0, [x](CIntegrator& in) { return in.getVelLimBrakeWithoutOperatingVLim(x); });
}
double getVelLims(double x) {
    return withIntegrator(0.0, [x](CIntegrator& in) { return in.getVelLims(x); });
}
short getVelLimBrakeType(double x) {
    return withIntegrator(short{0}, [x](CIntegrator& in) { return in.getVelLimBrakeType(x); });
}
bool IsVelLimBrakeGorizont(double x) {
    return withIntegrator(false, [x](CIntegrator& in) { return in.IsVelLimBrakeGorizont(x); });
}
double getVelLimVybeg(double x) {
    return withIntegrator(0.0, [x](CIntegrator& in) { return in.getVelLimVybeg(x); });
}
short getVelLimVybegType(double x) {
    return withIntegrator(short{0}, [x](CIntegrator& in) { return in.getVelLimVybegType(x); });
}
bool IsVelLimVybegNull(double x) {
    return withIntegrator(false, [x](CIntegrator& in) { return in.IsVelLimVybegNull(x); });
}
std::string sGetVelLimVybegType(double x, double v) {
    // The explicit std::string fixes the return type; a bare literal would make it const char*, to
    // which the lambda's string cannot convert.
    return withIntegrator(std::string("?"), [=](CIntegrator& in) { return in.sGetVelLimVybegType(x, v); });
}
double getMinVelLimBrake(double x, double length) {
    return withIntegrator(0.0, [=](CIntegrator& in) { return in.getMinVelLimBrake(x, length); });
}
si::xv getMinVelLimBrakePoint(double x, double length) {
    return withIntegrator(si::xv{}, [=](CIntegrator& in) {
        // The start value is a ceiling at coordinate 0: if no sample lies below 200 km/h, or a
        // negative length leaves nothing to sample, this pair is returned as it stands.
        si::xv least{0.0, kModelMaxVelocity};
        // Beyond the route every sample reads its last point: samples past it add nothing.
        const double end = std::min(x + length, std::max(x, (in.storLen() + 1) * CIntegrator::kStepX));
        // Samples every 20 m from x itself, with the lock held over the whole scan. With 500
        // points, x = 9900 and length 1000, the end is cut from 10900 to 10020 m, giving 7
        // samples. The inner maximum keeps x sampled even beyond the route, and the strict
        // comparison keeps the first of equal minima.
        for (double p = x; p <= end; p += CIntegrator::kStepX) {
            const double v = in.getVelLimBrake(p);
            if (v < least.v) least = {p, v};
        }
        return least;
    });
}
si::xv getMinVel(double x) {
    return withIntegrator(si::xv{}, [x](CIntegrator& in) { return in.getMinVel(x); });
}
double traceVybegCurve(double x) {
    return withIntegrator(0.0, [x](CIntegrator& in) { return in.traceVybegCurve(x); });
}
double traceBrakeCurve(double x, double v) {
    return withIntegrator(0.0, [=](CIntegrator& in) { return in.traceBrakeCurve(x, v); });
}
double getCalcedFrom() {
    return withIntegrator(0.0, [](CIntegrator& in) { return in.getCalcedFrom(); });
}
double getCalcedLength() {
    return withIntegrator(0.0, [](CIntegrator& in) { return in.getCalcedTo(); });
}

/// The integrator's pitfall under the lock, or the given value without one.
double integratorPitfall(double without) {
    return withIntegrator(without, [](CIntegrator& in) { return in.getPitfall(); });
}

}  // namespace integrator
