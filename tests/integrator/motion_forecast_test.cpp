// The forecast records and the forecast: tasks, limitations, point arrays, force sources, the motion equation, and
// agreement with a fine-step integration of the same forces worked out here.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "integrator/motion/motion.h"
#include "integrator/motion/pneumo_brake.h"
#include "integrator/train/train.h"
#include "motion_route.h"
#include "rt/role.h"
#include "storage/limits/vlims.h"

namespace {

using namespace integrator;
using kelvo::test::kmh;
using kelvo::test::kRouteShift;

// Checks the forecast first as separate records, then as a whole run. A task gives the start,
// direction and end, a force source the acceleration, limitations the early stop, and a point
// array gathers the way; probeg steps through these and returns a result. The record tests call
// destroy() where the absence of an integrator matters, while the Forecast fixture loads a route,
// which builds one. The last tests compare the end speed and place with a 1 ms integration of the
// same forces.
TEST(ProbegRecords, TaskEndsAtDistanceInTheDirectionOfTravel) {
    struct Case {
        TProbegDirection dir;
        double x, d, end;
    };
    // The sign of the distance is dropped and only the direction counts: from 1000, −500 forward
    // ends at 1500 and +500 backward ends at 500.
    for (const Case c : {Case{probeg_forward, 1000, -500, 1500}, Case{probeg_forward, 1000, 500, 1500},
                         Case{probeg_backward, 1000, -500, 500}, Case{probeg_backward, 1000, 500, 500}}) {
        ProbegTask task(c.x, 10.0, c.dir);
        task.setDS(c.d);
        EXPECT_EQ(task.endKind, probeg_end_coord);
        EXPECT_DOUBLE_EQ(task.endValue, c.end) << c.dir << " " << c.d;
        EXPECT_DOUBLE_EQ(ProbegTask(c.x, 10.0, c.d, c.dir).endValue, c.end);
    }
    ProbegTask timed(0.0, 1.0, probeg_forward);
    timed.setDT(5.0);
    // Ends are passed, not touched: 5.0 s does not satisfy a 5 s task but 5.01 does, and backward
    // 900.0 does not while 899.9 does.
    EXPECT_FALSE(timed.isSatisfied({100.0, 1.0, 5.0}));
    EXPECT_TRUE(timed.isSatisfied({0.0, 1.0, 5.01}));
    ProbegTask back(1000.0, 1.0, probeg_backward);
    back.setX2(900.0);
    EXPECT_FALSE(back.isSatisfied({900.0, 1.0, 0.0}));
    EXPECT_TRUE(back.isSatisfied({899.9, 1.0, 0.0}));
    EXPECT_TRUE(ProbegTask(0.0, 1.0, probeg_forward).isSatisfied({0.0, 0.0, 0.0})) << "no end condition";
}

TEST(ProbegRecords, LimitationsStopAtTheirBounds) {
    const ProbegLimitations band(probeg_lim_band, kmh(20), 0.0);
    EXPECT_DOUBLE_EQ(band.vmax, storage::vlims::getMaxVLimUnlocked()) << "an upper bound of 0 is the configured one";
    EXPECT_DOUBLE_EQ(ProbegLimitations().vmax, storage::getMaxVelocity());
    EXPECT_EQ(ProbegLimitations().kind, probeg_lim_brake);
    struct Case {
        std::int32_t kind;
        double v;
        TProbegResult expected;
    };
    // The bounds here are 10 and 20. A stop limitation ignores them, so 50 is still ok; a band
    // counts both edges as outside, so 10 is already too low and 20 too high. Kind 7 is no known
    // kind and never stops, even at −1.
    for (const Case c : {Case{probeg_lim_stop, 0.0, probeg_res_lower}, Case{probeg_lim_stop, 50.0, probeg_res_ok},
                         Case{probeg_lim_band, 10.0, probeg_res_lower}, Case{probeg_lim_band, 11.0, probeg_res_ok},
                         Case{probeg_lim_band, 20.0, probeg_res_upper}, Case{7, -1.0, probeg_res_ok}}) {
        const ProbegLimitations l(static_cast<TProbegLimitations>(c.kind), 10.0, 20.0);
        EXPECT_EQ(l.check({0.0, c.v}), c.expected) << c.kind << " at " << c.v;
    }
}

TEST(ProbegRecords, PointArrayKeepsItsSpacingAndCapacity) {
    si::xv storage[3];
    ProbegPointArray points(storage, 3, 5.0);
    EXPECT_DOUBLE_EQ(points.spacing, 20.0);
    // Made between the construction and the filling of the first array, with another spacing,
    // which must not change the 20 m of the first.
    ProbegPointArray other(storage, 0, 50.0);
    // 10 lies within 20 m of the origin and is dropped, 30 is kept, 50 is dropped, 71 and 100 are
    // kept. 121 is far enough from 100 but finds the array full, as does 142.
    for (double x : {10.0, 30.0, 50.0, 71.0, 100.0, 121.0, 142.0}) points.add({x, 1.0});
    ASSERT_EQ(points.count, 3u);
    EXPECT_DOUBLE_EQ(storage[0].x, 30.0) << "(0, 0) is the point before the first";
    EXPECT_DOUBLE_EQ(storage[1].x, 71.0) << "50 is exactly 20 from 30";
    EXPECT_DOUBLE_EQ(storage[2].x, 100.0);
    // Each array measures from its own last stored point: the other array's first is compared with (0, 0), not
    // with 100.
    ProbegPointArray fresh(storage + 2, 1, 20.0);
    fresh.add({21.0, 2.0});
    EXPECT_EQ(fresh.count, 1u);
    dummy_parray.add({1000.0, 1.0});
    EXPECT_EQ(dummy_parray.count, 0u);
    EXPECT_FALSE(dummy_parray.isValid());
}

// A host makes the array from its four fields, on its own stack: the library's constructor and `add` write within
// them and nowhere past.
TEST(ProbegRecords, PointArrayStaysWithinItsFourFields) {
    // Summed from the four fields and not taken from sizeof the class, so that a field added to
    // the class would write into the guard bytes and fail the test. With 8-byte pointers the sum
    // is 24.
    constexpr std::size_t kFields = sizeof(si::xv*) + sizeof(double) + 2 * sizeof(std::uint32_t);
    constexpr unsigned char kGuard = 0xA5;
    alignas(ProbegPointArray) unsigned char place[kFields + 32];
    std::memset(place, kGuard, sizeof place);
    si::xv storage[2];
    auto* points = new (place) ProbegPointArray(storage, 2, 20.0);
    // The third point exceeds the capacity of 2, so the refusal of a point is also checked for
    // stray writes.
    for (double x : {30.0, 60.0, 90.0}) points->add({x, 1.0});
    EXPECT_EQ(points->count, 2u);
    for (std::size_t i = kFields; i < sizeof place; ++i)
        ASSERT_EQ(place[i], kGuard) << "written at byte " << i << " of a record of " << kFields;
}

// Two arrays filled turn about, as forecasts of two threads do, each keep the points of their own spacing.
TEST(ProbegRecords, ArraysFilledTurnAboutKeepTheirOwnPoints) {
    si::xv a[4], b[4];
    ProbegPointArray first(a, 4, 20.0), second(b, 4, 20.0);
    // With a last point shared between arrays, 50 would be measured from the other array's 35,
    // found only 15 m away and lost.
    for (double x : {25.0, 50.0, 75.0, 100.0}) {
        first.add({x, 1.0});
        second.add({x + 10.0, 1.0});
    }
    EXPECT_EQ(first.count, 4u);
    EXPECT_EQ(second.count, 4u);
    EXPECT_DOUBLE_EQ(a[3].x, 100.0);
    EXPECT_DOUBLE_EQ(b[0].x, 35.0);
}

TEST(ProbegRecords, SourcesAndResultsWithoutAnIntegrator) {
    for (double v : {0.0, 10.0, 50.0}) {
        EXPECT_DOUBLE_EQ(ElectrobrakeMinForceSource::instance().getForce(v), 40000.0);
        EXPECT_DOUBLE_EQ(ElectrobrakePTForceSource::instance().getForce(v), -55000.0);
    }
    EXPECT_EQ(forceSourceKindName(probeg_fs_recuperation), "??");
    EXPECT_EQ(forceSourceKindName(probeg_fs_pneumobrake), "pneumobrake");
    EXPECT_DOUBLE_EQ(ProbegResult().averageVel(), 0.0) << "no time, no speed";
    EXPECT_EQ(ProbegResult().vlimsInProbegRelation, probeg_vlim_avoid);

    // An earlier test may have left an integrator behind. Once it is gone the getters answer with
    // fixed fallbacks, which differ: 0 for the coasting coefficient but 1 for the braking one.
    destroy();
    EXPECT_FALSE(hasIntegrator());
    EXPECT_DOUBLE_EQ(ProbegForceSource(&ElectrobrakeMinForceSource::instance()).getAccel({0, 10}, 0), 0.0);
    EXPECT_DOUBLE_EQ(getCoefVybeg(), 0.0);
    EXPECT_DOUBLE_EQ(getCoefBrake(), 1.0);
    EXPECT_DOUBLE_EQ(getEpsilonMistaceCoord(), 20.0);
    EXPECT_EQ(sGetVelLimVybegType(0, 0), "?");
    EXPECT_DOUBLE_EQ(getMinVel(100).x, 0.0);
    // Without a model the train runs on at its speed, in 2.01 s steps, until it passes the end.
    const ProbegResult r = probeg(ProbegTask(0.0, 10.0, 100.0, probeg_forward), probeg_lim_stop);
    EXPECT_EQ(r.result, probeg_res_ok);
    // A step at 10 m/s covers 20.1 m: four reach 80.4 and the fifth 100.5. The last step is not
    // shortened to end at 100.
    EXPECT_NEAR(r.end.x, 100.5, 1e-9);
    EXPECT_NEAR(r.time, 5 * 2.01, 1e-9);
    EXPECT_DOUBLE_EQ(r.end.v, 10.0);
}

/// The basic resistance as the model defines it: the train's running resistance w(v) = (A1 v + A2) v + A3 at the
/// velocity entry above v (the table's point every 2 km/h, from 2 km/h on), × 0.7 × 9.81, per unit of mass.
double basicResistance(double v) {
    const double step = 2.0 / 3.6;
    // Rounds to the nearest entry and takes the next one up. At 10 m/s, v / step is 18, so entry
    // 19 is read, which is 38 km/h for a train running at 36; at rest it is the 2 km/h entry.
    const double vq = (std::floor(v / step + 0.5) + 1.0) * step;
    const CTrain& t = train::single();
    return ((t.A1() * vq + t.A2()) * vq + t.A3()) * 0.7 * 9.81;
}

TEST(ProbegRecords, ForecastThatCannotFinishIsCut) {
    destroy();
    // No end, a limitation that never stops, no model: only the cycle or the time limit ends it.
    const ProbegResult r = probeg(ProbegTask(0.0, 10.0, probeg_forward).setDT(1e12), ProbegForceSource(),
                                  ProbegLimitations(static_cast<TProbegLimitations>(9), 0.0, 0.0), dummy_parray);
    EXPECT_EQ(r.result, probeg_res_ok) << "a cut forecast looks like a finished one";
    EXPECT_LE(r.time, 65535 * 2.01 + 1e-6);
    EXPECT_GT(r.time, 0.0);
    // The tolerance is relative because rounding builds up over as many as 65535 added steps.
    EXPECT_NEAR(r.end.x, r.time * 10.0, 1e-6 * r.end.x);
}

class Forecast : public kelvo::test::MotionRouteFixture {
protected:
    // Must run before a forecast that needs the model. The train is set before the route because
    // loading the route builds the tables from it. With no gradient, a coasting train meets the
    // running resistance alone.
    void level() {
        setTrain();
        loadRoute(20000, {{0, 0}}, {{0, 20000, kmh(80)}});
    }
    static double mass() { return train::single().getMass(); }
};

TEST_F(Forecast, StandingStartCoastsToAStop) {
    level();
    ASSERT_TRUE(isConstructed());
    ProbegPointArray none;
    // A task from rest is run from 0.1 km/h, about 0.028 m/s, which therefore shows as the highest
    // speed, while the begin keeps the 0 of the task.
    const ProbegResult r = probeg(ProbegTask(kRouteShift + 5000, 0.0, 1000.0, probeg_forward), ProbegForceSource(),
                                  {probeg_lim_stop, 0, 0}, none);
    EXPECT_EQ(r.result, probeg_res_lower);
    EXPECT_DOUBLE_EQ(r.end.v, 0.0);
    EXPECT_DOUBLE_EQ(r.begin.v, 0.0) << "the begin holds the task's own speed";
    EXPECT_DOUBLE_EQ(r.maxVel.v, kmh(0.1));
    // One step loses the 0.1 km/h, and it is longer than the shortest step.
    EXPECT_NEAR(r.time, kmh(0.1) / basicResistance(kmh(0.1)), 1e-9);
    EXPECT_GT(r.time, 2.01);
}

TEST_F(Forecast, ShortTimeTaskMakesOneShortestStep) {
    level();
    ProbegTask task(kRouteShift + 5000, 15.0, probeg_forward);
    task.setDT(1.0);
    const ProbegResult r = probeg(task, probeg_lim_stop);
    EXPECT_EQ(r.result, probeg_res_ok);
    EXPECT_DOUBLE_EQ(r.time, 2.01);
    // A task without an end is satisfied before the first step, so the result is idle and not ok.
    EXPECT_EQ(probeg(ProbegTask(kRouteShift, 15.0, probeg_forward), probeg_lim_stop).result, probeg_res_idle);
}

TEST_F(Forecast, ForceSourcesAddTheirForceToCoasting) {
    level();
    const si::xv p{kRouteShift + 5000, 15.0};
    const double coasting = ProbegForceSource().getAccel(p, 0);
    EXPECT_LT(coasting, 0.0);
    EXPECT_NEAR(ProbegForceSource(&ElectrobrakeMinForceSource::instance()).getAccel(p, 0) - coasting, 40000.0 / mass(),
                1e-12);
    EXPECT_NEAR(ProbegForceSource(static_cast<const ForceSourceExternal*>(nullptr)).getAccel(p, 0), coasting, 1e-15)
        << "no object: coasting";
    // An unknown kind gives no acceleration at all, unlike a null object: even the resistance is
    // left out.
    EXPECT_DOUBLE_EQ(ProbegForceSource(static_cast<TProbegForceSource>(9)).getAccel(p, 0), 0.0);
    EXPECT_DOUBLE_EQ(trainAccelSum(p.x, p.v, 100.0, 5.0, 0, false), trainAccelSum(p.x, p.v, true))
        << "below 10 N of force limit: no traction";
    EXPECT_DOUBLE_EQ(trainAccelSum(p.x, p.v, 0.05, 400000.0, 0, false), trainAccelSum(p.x, p.v, true));
    EXPECT_GT(trainAccelSum(p.x, p.v, 800.0, 400000.0, 0, false), trainAccelSum(p.x, p.v, true));
}

TEST_F(Forecast, BackwardTractionLowersTheSpeedStepByStep) {
    level();
    si::xv storage[64];
    ProbegPointArray points(storage, 64, 20.0);
    // Traction, which adds speed going forward, takes it away going backward, so place and speed
    // both fall from point to point. At 15 m/s a step covers about 30 m, more than the spacing.
    const ProbegResult r = probeg(ProbegTask(kRouteShift + 8000, 15.0, 600.0, probeg_backward),
                                  ProbegForceSource(900.0, 450000.0), {probeg_lim_stop, 0, 0}, points);
    ASSERT_GE(points.count, 5u);
    for (std::uint32_t i = 1; i < points.count; ++i) {
        EXPECT_LT(storage[i].x, storage[i - 1].x);
        EXPECT_LT(storage[i].v, storage[i - 1].v);
    }
    EXPECT_LT(r.end.x, kRouteShift + 8000 - 600);
}

TEST_F(Forecast, MasterCoastsWithTheCoupledTrainsTablesBuiltBeforeItBecameMaster) {
    // The coupled train differs from the own one; the route is loaded while distributed traction is off.
    rt::setOff();
    // Has to come before level(), since the tables of the coupled train are built when the route
    // is loaded and setMaster() afterwards only switches to them.
    train::rt().ReInit(30, 40, 2500, 6, 0, 120, true);
    level();
    const double x = kRouteShift + 5000, v = 15.0;
    const double own = trainAccelSum(x, v, false);
    rt::setMaster();
    const double step = 2.0 / 3.6;
    const double vq = (std::floor(v / step + 0.5) + 1.0) * step;
    const CTrain& coupled = train::rt();
    const double expected = -((coupled.A1() * vq + coupled.A2()) * vq + coupled.A3()) * 0.7 * 9.81;
    EXPECT_NEAR(trainAccelSum(x, v, false), expected, 1e-12) << "the coupled train's resistance on level track";
    EXPECT_NE(trainAccelSum(x, v, false), own);
    EXPECT_NEAR(trainAccelSum(x, v, true), -basicResistance(v), 1e-12) << "traction: the own train's tables";
    EXPECT_NEAR(mainResistenceVibeg(v), -expected, 1e-12);
    // The role is global and would carry over into later tests. The checks above are EXPECTs,
    // which go on after a failure, so this line is still reached.
    rt::setOff();
}

TEST_F(Forecast, CoefficientsAcceptOnlyTheOpenRange) {
    level();
    struct Case {
        double k, after;
    };
    setCoefVybeg(1.0);
    // The cases depend on their order, as a refused value leaves the last accepted one. The ends
    // 0.25 and 2.1 are refused and leave 1.0; NaN comes after 2.0999 and leaves that.
    for (const Case c :
         {Case{0.25, 1.0}, Case{2.1, 1.0}, Case{0.2501, 0.2501}, Case{2.0999, 2.0999}, Case{std::nan(""), 2.0999}}) {
        setCoefVybeg(c.k);
        EXPECT_DOUBLE_EQ(getCoefVybeg(), c.after) << c.k;
        setCoefBrake(c.k);
        EXPECT_DOUBLE_EQ(getCoefBrakeUnlocked(), c.after) << c.k;
    }
    const double x = kRouteShift + 4000;
    // An interval of no length gives back its own coordinate.
    EXPECT_DOUBLE_EQ(uklonResistenceMin(x, x), x);
    // A new route starts from 1.0 again.
    level();
    EXPECT_DOUBLE_EQ(getCoefVybeg(), 1.0);
    EXPECT_DOUBLE_EQ(getCoefBrake(), 1.0);
}

TEST_F(Forecast, NonFiniteInputsReadTheTablesWithinBounds) {
    level();
    const double nan = std::nan("");
    // Converting NaN or a huge number to an integer index is undefined in C++, so a lookup has to
    // bound its argument before the conversion.
    EXPECT_TRUE(std::isfinite(mainResistenceVibeg(nan)));
    EXPECT_TRUE(std::isfinite(uklonResistence(nan)));
    EXPECT_TRUE(std::isfinite(getVelLimBrake(INFINITY)));
    EXPECT_TRUE(std::isfinite(getMinVelLimBrake(1e300, 1e300)));
    EXPECT_TRUE(std::isfinite(getMinVelLimBrakePoint(kRouteShift, INFINITY).v));
}

// --- Agreement with physics ----------------------------------------------------------------------------------------

struct Reference {
    double x, v, variation;  // variation: total variation of the acceleration along the way, m/s²
};

/// Integrates x'' = a(t, v) with a 1 ms step up to time T.
Reference integrate(double x, double v, double T, const std::function<double(double, double)>& a) {
    constexpr double h = 0.001;
    double variation = 0.0;
    double previous = a(0.0, v);
    // The half step absorbs the rounding in the summed t, which could otherwise end just below T
    // and add one step too many.
    for (double t = 0.0; t < T - h / 2;) {
        const double k = a(t, v);
        variation += std::abs(k - previous);
        previous = k;
        // The speed is held at 0 so that resistance cannot drive the train backward. The place
        // advances by the mean of both speeds, exact for a constant acceleration.
        const double v2 = std::max(v + k * h, 0.0);
        x += (v + v2) / 2 * h;
        v = v2;
        t += h;
    }
    return {x, v, variation};
}

class ForecastPhysics : public Forecast {
protected:
    // Through gradient(), 200 becomes 0.02 m/s² against the train and −300 becomes 0.03 m/s² along
    // with it.
    static constexpr int kClimb = 200;     // 2 ‰ up
    static constexpr int kDescent = -300;  // 3 ‰ down
    /// m/s²: the gradient resistance of a train wholly on a constant gradient.
    static double gradient(int u) { return u / 10000.0; }
    /// Error bound of steps of dt that hold the acceleration of their start: dt × the variation of the acceleration,
    /// and the position error that such a velocity error makes over the run.
    static void expectAgreement(const ProbegResult& r, const Reference& ref, double x0) {
        constexpr double kStep = 2.01;
        // If the acceleration varies by 0.05 m/s² in all, the speed may differ by 0.1015 m/s and,
        // after 150 s, the place by about 15.7 m.
        const double dv = kStep * ref.variation + 1e-3;
        EXPECT_NEAR(r.end.v, ref.v, dv);
        EXPECT_NEAR(r.end.x, ref.x, dv * r.time + 0.5);
        // Keeps a forecast that hardly moved from passing as agreement.
        EXPECT_GT(std::abs(r.end.x - x0), 500.0);
    }
};

TEST_F(ForecastPhysics, CoastingOnAClimbFollowsTheResistances) {
    setTrain();
    loadRoute(20000, {{0, kClimb}}, {{0, 20000, kmh(80)}});
    // The front stands at 6500 m and the 840 m consist reaches back to about 5660, past the start
    // of the climb at 3500, so gradient() holds for the whole train.
    const double x0 = kRouteShift + 3000, v0 = 20.0;
    ProbegTask task(x0, v0, probeg_forward);
    task.setDT(150.0);
    const ProbegResult r = probeg(task, ProbegForceSource(), {probeg_lim_stop, 0, 0}, dummy_parray);
    ASSERT_EQ(r.result, probeg_res_ok);
    // Runs for the time the forecast took and not for 150 s, because the last step can overshoot
    // the task.
    const Reference ref =
        integrate(x0, v0, r.time, [](double, double v) { return -(basicResistance(v) + gradient(kClimb)); });
    expectAgreement(r, ref, x0);
    // The gradient alone takes 0.02 × 150 = 3 m/s, so a loss of over 4 needs the running
    // resistance too.
    EXPECT_LT(r.end.v, v0 - 4.0) << "the climb takes speed";
}

TEST_F(ForecastPhysics, BrakingOnADescentFollowsTheBrakeModel) {
    setTrain();
    loadRoute(20000, {{0, kDescent}}, {{0, 20000, kmh(80)}});
    const double x0 = kRouteShift + 3000, v0 = 20.0;
    // The release lies far beyond the 60 s of the task, so the brake stays applied throughout.
    const double drop = 70000.0, untilRelease = 1000.0;
    ProbegTask task(x0, v0, probeg_forward);
    task.setDT(60.0);
    const ProbegResult r =
        probeg(task, ProbegForceSource(drop, 0.0, untilRelease, true), {probeg_lim_stop, 0, 0}, dummy_parray);
    ASSERT_EQ(r.result, probeg_res_ok);
    const PneumoBrakeModel model(drop);
    const double m = mass();
    // The application starts with the forecast, so t is also the time since it, and the time to
    // the release counts down from 1000.
    const Reference ref = integrate(x0, v0, r.time, [&](double t, double v) {
        return -(basicResistance(v) + gradient(kDescent)) - model.force(v, t, untilRelease - t, true) / m;
    });
    expectAgreement(r, ref, x0);
    // The descent alone would add 0.03 × 60 = 1.8 m/s.
    EXPECT_LT(r.end.v, v0 - 2.0) << "the brake holds more than the descent gives";
}

}  // namespace
