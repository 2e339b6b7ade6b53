/*
 * Forecasts a run under the driving rules and searches the track profile for places that matter to
 * a train's handling. probegAuto steps speed and position along the route, held below the braking
 * and coasting curves; getPitfall runs it to the next scheduled stop and turns the expected
 * lateness, the signal and the limit coefficient into a speed margin. The profile functions share
 * one gradient lookup and two sampling loops, and differ only in the test they apply to the
 * samples. Nothing is kept between calls.
 */
#include "integrator/motion/rule_forecast.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "facades/controller.h"
#include "facades/sensors.h"
#include "integrator/motion/motion.h"
#include "integrator/train/train.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/number_text.h"
#include "storage/current/route_db.h"
#include "storage/queries/route_queries.h"

namespace integrator {
namespace {

constexpr double kmh(double v) {
    return v / 3.6;
}

constexpr double kSignalSearchMargin = 10.0;    // m before the end and before the last signal
constexpr double kBrakeTestSearchBack = 800.0;  // m behind the start
constexpr double kSignalsModeTime = 120.0;      // s added for the signals before a stop
constexpr double kBrakeTestTime = 20.0;         // s added for a brake test on the way
constexpr double kLastSignalSpeed = kmh(15.0);
constexpr double kSignalBeforeSpeed = kmh(30.0);
constexpr double kStartingSpeed = kmh(10.0);  // below it the starting current set-point applies
/// The traction limit of the driving rules: the rules' own characteristic never goes below it, so it is the same
/// at every speed.
constexpr double kRuleTractionLimit = 500000.0;  // N
constexpr double kCoastMargin = kmh(4.0);
constexpr double kBrakeCoastMargin = kmh(10.0);
constexpr double kBrakeMargin = kmh(3.0);
constexpr double kDipSpeed = kmh(30.0);
constexpr double kDipCurveSpeed = kmh(45.0);
// Bounds the loop in probegAuto, which would not end by itself if the steps brought no progress
// towards the end.
constexpr unsigned kMaxCycles = 65535;

constexpr double kDipYellow = kmh(10.0);
constexpr double kDipLate = kmh(5.0);
constexpr double kDipWithoutIntegrator = kmh(20.0);
constexpr double kStopDipStep = 10.0;  // s, the step of the forecast to the next stop

constexpr int kClimb = 150;  // profile units
constexpr double kFlatSpacing = 100.0;
constexpr double kFlatHalfWidth = 50.0;
constexpr double kFractureSpacing = 50.0;
constexpr double kFractureBehind = 100.0;
constexpr double kShortTrain = 200.0;  // m: shorter trains have no breaks to fear

// Samples are also taken behind the given place, so coordinates before the route's start read the
// gradient at 0.
int gradientAt(double x) {
    return storage::profile::findElem(std::max(x, 0.0)).U;
}

/// The end of the samples from x over length: beyond the route every gradient reads the same, so the samples stop
/// a little past its end.
double samplesEnd(double x, double length) {
    // The cap also keeps the sampling loops finite for a huge or infinite length.
    return x + std::min(length, storage::dataBaselength() + 2 * kFlatSpacing);
}

// A spot counts only if the gradient passes 50 m before it, at it and 50 m after it, so a single
// short element is not enough. One such spot decides the result, and a length of 0 still tests x
// itself.
template <class Flat>
bool anyFlatSample(double x, double length, Flat flat) {
    // Written as a negation so that a NaN length is refused together with negative ones.
    if (!(length >= 0.0)) return false;
    const double end = samplesEnd(x, length);
    for (double p = x; p <= end; p += kFlatSpacing)
        if (flat(gradientAt(p - kFlatHalfWidth)) && flat(gradientAt(p)) && flat(gradientAt(p + kFlatHalfWidth)))
            return true;
    return false;
}

/// The largest value of `fracture` over the samples ahead of x; 0 for a short train or when none counts.
template <class Fracture>
int largestFracture(double x, double length, double trainLength, Fracture fracture) {
    if (trainLength < kShortTrain) return 0;
    int largest = 0;
    const double end = samplesEnd(x, length);
    // Starts behind x because the train still stands over that track: x = 1000 with a length of
    // 200 samples from 900 to 1200, every 50 m.
    for (double p = std::max(x - kFractureBehind, 0.0); p <= end; p += kFractureSpacing)
        if (const int d = fracture(p, trainLength); d > largest) largest = d;
    return largest;
}

std::string dayTimeText(double t) {
    return util::signedTimeToString(t, 0, false, true, true);
}

}  // namespace

ProbegAutoResult probegAuto(double xStart, double vStart, double xEnd, double, double dt, bool signalsMode,
                            double vCoast, ProbegPointArray& points) {
    const double sig1 = storage::svetofor::findElemNearestBackword(xEnd - kSignalSearchMargin).x;
    // The search restarts 10 m before the last signal so that it does not find the same one again.
    const double sig2 = storage::svetofor::findElemNearestBackword(sig1 - kSignalSearchMargin).x;
    const storage::brkchk::elem brk = storage::brkchk::findNearestForward(xStart - kBrakeTestSearchBack);
    ProbegAutoResult r{true, signalsMode ? kSignalsModeTime : 0.0, xStart, vStart};
    if (brk.found && brk.begin < xEnd) r.time += kBrakeTestTime;
    const double startDay = os::dayTime();
    if (xStart >= xEnd) return r;
    double X = xStart, V = vStart, T = r.time;
    bool ok = true;
    for (unsigned cycle = 1;; ++cycle) {
        double B = getVelLimBrake(X);
        bool capped = false;
        // The nearer signal is tested first, since a place beyond it also lies beyond the earlier
        // one. These speeds replace the braking curve, and capped switches off both the
        // coasting-curve rule and the dip check below.
        if (signalsMode && X > sig1) {
            B = kLastSignalSpeed;
            capped = true;
        } else if (signalsMode && X > sig2) {
            B = kSignalBeforeSpeed;
            capped = true;
        }
        double a = 0.0;
        // A vCoast of 0 turns coasting off, and traction is then applied at every step.
        if (vCoast > 0.0 && V > vCoast) {
            a = trainAccelSum(X, V, false);
        } else {
            const double current = V >= kStartingSpeed ? controller::getIUst() : controller::getIUstStart();
            const double force = std::min(kRuleTractionLimit, controller::driverForceLimit());
            // The cap is clamped at 0 before the cast, as a negative value would become a huge
            // unsigned one.
            a = trainAccelSum(X, V, current, force, static_cast<unsigned>(std::max(controller::getMaxFr(), 0)), false);
        }
        const double Vold = V;
        V += a * dt;
        // Exceeding the coasting curve drops the speed at once instead of braking over time. In
        // km/h, with a braking curve of 80 and a coasting curve of 78, a speed of 79 falls to
        // max(74, 70) = 74, while 77.5 is only trimmed to 77.
        const double c = getVelLimVybeg(X);
        if (V > c && !capped)
            V = std::max(c - kCoastMargin, B - kBrakeCoastMargin);
        else
            V = std::min(V, B - kBrakeMargin);
        // Near a stop the curve less its margin is negative: 2 km/h less 3 would make the train
        // run backward.
        V = std::max(V, 0.0);
        // Uses the mean of the old and the new speed: from 10 to 12 m/s in 10 s gives 110 m.
        X += (Vold + V) / 2.0 * dt;
        T += dt;
        points.add({X, V});
        // The rules would let the speed drop through 30 km/h far below the curve.
        if (V <= kDipSpeed && kDipSpeed < Vold && B > kDipCurveSpeed && !capped) ok = false;
        // Standing still after the first step is let through, so that a start from rest can get
        // moving; later it ends the run as failed.
        if (V <= 0.0 && cycle != 1) return {false, T, X, 0.0};
        if (cycle >= kMaxCycles) {
            logs::get(logs::Intgr) << logs::Warn << dayTimeText(os::dayTime()) << "\tprobeg\t" << dayTimeText(startDay)
                                   << "\t" << cycle << std::endl;
            return {false, T, X, 0.0};
        }
        // The negated comparison also leaves the loop when X has become NaN.
        if (!(X < xEnd)) break;
    }
    return {ok, T, X, V};
}

// The margin is built in order: a base of 10 km/h, or 5 when late, a factor that grows as the
// limit coefficient falls, a floor from the integrator, and last the electric-brake reduction. On
// time with a coefficient of 0.8 the factor gives 15 km/h; if the floor is lower, the electric
// brake makes it 10. A yellow light returns early, without any scaling.
double getPitfall() {
    if (sensors::alsn::light() == sensors::alsn::Yellow || controller::isPoUdaleniju()) return kDipYellow;
    double p = kDipYellow;
    if (controller::isScheduleEnabled()) {
        const double x = sensors::dps::x();
        const storage::stations::elem stop = storage::stations::findNearestStopForward(x);
        if (stop.found) {
            const ProbegAutoResult r = probegAuto(x, sensors::dps::v(), stop.x, getVelLimBrake(stop.x) / 2.0,
                                                  kStopDipStep, false, 0.0, dummy_parray);
            const double departure = storage::getDepartureFromFirstStation();
            double s = stop.timeArrival;
            if (r.ok && std::isfinite(s) && std::isfinite(departure)) {
                // Whole days are taken off so that the arrival is a time of day: departure 80000
                // plus 10000 makes 90000, which becomes 3600.
                if (departure + s >= os::kSecondsPerDay)
                    s -= std::floor((departure + s) / os::kSecondsPerDay) * os::kSecondsPerDay;
                const double scheduled = departure + s;
                // The train would arrive late: keep closer to the curves.
                if (os::wrapDayTime(scheduled, os::dayTime()) < r.time) p = kDipLate;
            }
        }
    }
    const double k = controller::getVLimCoef();
    p *= k > 0.96 ? 0.7 : k > 0.9 ? 1.1 : k > 0.7 ? 1.5 : 1.8;
    p = std::max(p, integratorPitfall(kDipWithoutIntegrator));
    if (controller::isEnabledElectro()) p = std::max(p * 2.0 / 3.0, kDipYellow);
    return p;
}

bool IsNotClimb(double x, double length) {
    return anyFlatSample(x, length, [](int g) { return g < kClimb; });
}

bool IsNotDescent(double x, double length) {
    return anyFlatSample(x, length, [](int g) { return g > -kClimb; });
}

// Finds a tail on a steep descent while the head is on much flatter or rising track, one train
// length ahead. Tail -700 and head 0 give 700; tail -500 and head 300 give 0, as the tail is not
// steep enough.
int maxProfileFractureAhead(double x, double length) {
    return largestFracture(x, length, train::main().getLength(), [](double p, double L) {
        const int tail = gradientAt(p - L);
        const int d = gradientAt(p) - tail;
        return d > 600 && tail < -600 ? d : 0;
    });
}

// The head must be on a steep descent while four places behind it, up to 1.2 train lengths back,
// are nearly level. Head -600 and middle 100 give 700.
int maxHumpFractureAhead(double x, double length) {
    return largestFracture(x, length, train::single().getLength(), [](double p, double L) {
        for (double f : {0.25, 0.5, 1.0, 1.2})
            if (!(std::abs(gradientAt(p - f * L)) < 200)) return 0;
        const int head = gradientAt(p);
        return head < -500 ? std::abs(head - gradientAt(p - 0.5 * L)) : 0;
    });
}

// The reverse of the hump: the four places behind are all on a descent and the head already
// climbs. Head 150 and middle -450 give 600.
int maxSagFractureAhead(double x, double length) {
    return largestFracture(x, length, train::single().getLength(), [](double p, double L) {
        for (double f : {0.25, 0.5, 1.0, 1.2})
            if (!(gradientAt(p - f * L) < -400)) return 0;
        const int head = gradientAt(p);
        return head > 100 ? std::abs(head - gradientAt(p - 0.5 * L)) : 0;
    });
}

// The distance covered in 80 s for a heavy train and 60 s for a medium one: at 20 m/s, 1600 m and
// 1200 m.
double fractureLookAhead(double v) {
    if (storage::train::isWeightAbove4500t()) return 80.0 * v;
    if (storage::train::isWeightUpTo500t()) return 0.0;
    return 60.0 * v;
}

double weightClassVelMargin() {
    return storage::train::isWeightAbove4500t() ? kmh(10.0) : kmh(15.0);
}

}  // namespace integrator
