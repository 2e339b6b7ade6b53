// The pneumatic brake model: pressing curves by the vehicle's place, the train's brake force worked out from the
// curves and the shoe friction by hand, the release, and the braking forecasts built on it.
#include "integrator/motion/pneumo_brake.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "facades/controller.h"
#include "integrator/motion/motion.h"
#include "integrator/motion/train_brake_model.h"
#include "integrator/train/train.h"
#include "motion_route.h"

namespace {

using namespace integrator;
using kelvo::test::kmh;
using kelvo::test::kRouteShift;

TEST(PneumoCurves, PositionsBetweenTheEndsInterpolateEveryNumber) {
    const PneumoBrakeModel model(70000.0);
    const PneumoCurve hi = model.apply().at(81.0);
    EXPECT_DOUBLE_EQ(hi.x0, 5.69);
    EXPECT_DOUBLE_EQ(hi.y2, 0.85);
    const PneumoCurve mid = model.apply().at(40.5);
    EXPECT_DOUBLE_EQ(mid.x1, (4.57 + 8.73) / 2);
    EXPECT_DOUBLE_EQ(mid.y1, (1.0 + 0.71) / 2);
    // A curve holds its first value up to x0 and its last from x2, and is linear between.
    const PneumoCurve lo = model.apply().at(0.0);
    EXPECT_DOUBLE_EQ(lo.at(2.0), 0.0);
    EXPECT_DOUBLE_EQ(lo.at(100.0), 1.07);
    EXPECT_NEAR(lo.at((2.06 + 4.57) / 2), 0.5, 1e-12);
    EXPECT_NEAR(lo.at((4.57 + 27.3) / 2), 1.035, 1e-12);
    const PneumoBrakeModel deeper(140000.0);
    EXPECT_DOUBLE_EQ(deeper.apply().lo.y1, 2.0) << "1.4 atm presses twice as hard as 0.7";
    EXPECT_DOUBLE_EQ(deeper.release().hi.y0, 1.7);
}

// A host makes the model from its two curve pairs, each the two positions and two curves, on its own stack: the
// library's constructor writes within them and nowhere past, and the pairs' positions are where a host reads them.
TEST(PneumoCurves, TheModelIsItsTwoCurvePairs) {
    constexpr std::size_t kCurve = 6 * sizeof(double);
    constexpr std::size_t kPair = 2 * sizeof(double) + 2 * kCurve;
    constexpr unsigned char kGuard = 0xA5;
    alignas(PneumoBrakeModel) unsigned char place[2 * kPair + 32];
    std::memset(place, kGuard, sizeof place);
    new (place) PneumoBrakeModel(140000.0);
    for (std::size_t i = 2 * kPair; i < sizeof place; ++i)
        ASSERT_EQ(place[i], kGuard) << "written at byte " << i << " of a model of " << 2 * kPair;
    double fields[2 * kPair / sizeof(double)];
    std::memcpy(fields, place, sizeof fields);
    const std::size_t pairDoubles = kPair / sizeof(double);
    for (const std::size_t pair : {std::size_t{0}, pairDoubles}) {
        EXPECT_DOUBLE_EQ(fields[pair], 0.0) << "pLo";
        EXPECT_DOUBLE_EQ(fields[pair + 1], 81.0) << "pHi";
    }
    EXPECT_DOUBLE_EQ(fields[2 + 4], 2.0) << "the apply pair's front curve's y1, twice that of 0.7 atm";
    EXPECT_DOUBLE_EQ(fields[pairDoubles + 2 + 6 + 3], 1.7) << "the release pair's rear curve's y0";
}

TEST(PneumoCurves, ShoeFrictionFallsWithSpeedAndPressing) {
    // φ = 0.44 (K + 20) / (4K + 20) × (V + 150) / (2V + 150), V in km/h; 19620 N per unit of K and axle.
    EXPECT_NEAR(axleBrakeForce(0.0, 1.0, 4), 4 * 0.44 * 21.0 / 24.0 * 1.0 * 19620, 1e-6);
    EXPECT_NEAR(axleBrakeForce(75.0 / 3.6, 1.0, 1), 0.44 * 21.0 / 24.0 * 225.0 / 300.0 * 19620, 1e-6);
    EXPECT_DOUBLE_EQ(axleBrakeForce(10.0, 0.0, 8), 0.0);
}

class PneumoBrake : public kelvo::test::MotionRouteFixture {};

TEST_F(PneumoBrake, TrainForceSumsEveryVehicleFromTheFront) {
    // Three coaches of type 6 (4 axles) behind the locomotive's sections.
    train::single().ReInit(3, 3, 300, 6, 0, 12, true);
    const int sections = CLocomotiv::sections();
    const int n = sections + 3;
    const double v = 10.0;
    // Long after the application every vehicle presses its final value, 1.07 at the front to 0.85 at place 81.
    double expected = 0.0;
    for (int i = 0; i < n; ++i) {
        const double K = 1.07 + (0.85 - 1.07) * i / 81.0;
        expected += axleBrakeForce(v, K, 4);
    }
    expected *= train::single().brakeCoef();
    const PneumoBrakeModel model(70000.0);
    EXPECT_NEAR(model.force(v, 60.0, 100.0, false), expected, 1e-6 * expected);
    EXPECT_NEAR(model.force(v, 60.0, 100.0, true), 0.35 * expected, 1e-6 * expected);
    EXPECT_NEAR(forcePneumoBrake(70000.0, v, 60.0, 100.0, false), expected, 1e-6 * expected) << "without an integrator";
    EXPECT_DOUBLE_EQ(model.force(v, 2.06, 100.0, false), 0.0) << "the front has not yet begun to press";
    EXPECT_DOUBLE_EQ(model.force(v, 100.0, -60.0, false), 0.0) << "long released";
    EXPECT_GT(model.force(v, 30.0, -5.0, false), 0.0) << "still releasing";
    EXPECT_LT(model.force(v, 30.0, -5.0, false), model.force(v, 25.0, 100.0, false));
    // No reduction, no force, also during the release (no 0 / 0).
    EXPECT_DOUBLE_EQ(PneumoBrakeModel(0.0).force(v, 30.0, -5.0, false), 0.0);
    EXPECT_DOUBLE_EQ(PneumoBrakeModel(-1000.0).force(v, 30.0, 5.0, false), 0.0);
}

/// A three-point curve at time t: y0 up to x0, y2 from x2, linear between; each number interpolated between its
/// value at place 0 and at place 81.
double curveAt(double place, const double (&lo)[6], const double (&hi)[6], double t) {
    double c[6];
    for (int k = 0; k < 6; ++k) c[k] = lo[k] + (hi[k] - lo[k]) * place / 81.0;
    if (t <= c[0]) return c[3];
    if (t >= c[2]) return c[5];
    if (t <= c[1]) return c[3] + (c[4] - c[3]) * (t - c[0]) / (c[1] - c[0]);
    return c[4] + (c[5] - c[4]) * (t - c[1]) / (c[2] - c[1]);
}

TEST_F(PneumoBrake, ReleaseRunsFromTheRearThatReleasesFirst) {
    train::single().ReInit(3, 3, 300, 6, 0, 12, true);
    const int n = CLocomotiv::sections() + 3;
    const double v = 10.0, b = 30.0, c = -5.0;
    constexpr double applyLo[6] = {2.06, 4.57, 27.3, 0.0, 1.0, 1.07};
    constexpr double applyHi[6] = {5.69, 8.73, 31.35, 0.0, 0.71, 0.85};
    constexpr double releaseLo[6] = {2, 14, 38, 1.07, 0.2, 0};
    constexpr double releaseHi[6] = {12, 33, 40, 0.85, 0.14, 0};
    // Vehicle i from the front takes the curves of place n − i: the front those of place n, the last of place 1.
    double expected = 0.0;
    for (int i = 0; i < n; ++i) {
        const double j = n - i;
        const double K = curveAt(j, releaseLo, releaseHi, -c) * curveAt(j, applyLo, applyHi, b + c) /
                         curveAt(j, releaseLo, releaseHi, 0.0);
        expected += axleBrakeForce(v, K, 4);
    }
    expected *= train::single().brakeCoef() * controller::brakeSettings().releaseForceCoef;
    EXPECT_NEAR(PneumoBrakeModel(70000.0).force(v, b, c, false), expected, 1e-9 * expected);
}

TEST_F(PneumoBrake, AForceAskedOnceIsTheModelsNumberExactly) {
    // A long train of coaches with 4 and 8 axles, beyond the last place of the curves: the emulated brake's force and
    // the forecasts' (the train read once) must be the model's to the last bit, however far along the train the
    // force reaches.
    train::single().ReInit(90, 90, 6000, 6, 0, 440, true);
    train::single().setCoachesType(10, 19, 7);
    train::single().setCoachesType(70, 79, 7);
    const PneumoBrakeModel model(70000.0);
    const TrainBrakeModel forecasts(70000.0);
    struct Case {
        double v, sinceApplication, untilRelease;
    };
    for (const auto [v, b, c] : {Case{10.0, 10.0, 100.0}, Case{10.0, 60.0, 100.0}, Case{0.0, 25.0, 100.0},
                                 Case{20.0, 30.0, -5.0}, Case{10.0, 100.0, -60.0}, Case{10.0, 2.0, 100.0}})
        for (const bool corrected : {false, true}) {
            EXPECT_EQ(forcePneumoBrake(70000.0, v, b, c, corrected), model.force(v, b, c, corrected))
                << "at " << b << " s after the application, " << c << " s to the release";
            EXPECT_EQ(forecasts.force(v, b, c, corrected), model.force(v, b, c, corrected))
                << "at " << b << " s after the application, " << c << " s to the release";
        }
    EXPECT_GT(forcePneumoBrake(70000.0, 10.0, 60.0, 100.0, false), 0.0);
    EXPECT_EQ(forcePneumoBrake(0.0, 10.0, 30.0, -5.0, false), 0.0);
    EXPECT_EQ(forcePneumoBrake(-1000.0, 10.0, 30.0, 5.0, false), 0.0);
}

TEST_F(PneumoBrake, AForceAskedOnceMatchesTheModelForBadInputsAndAnEmptyConsist) {
    // NaN and negative times or speeds, and a consist with no coaches: the same bits as the model, NaN included.
    const auto bits = [](double value) { return std::bit_cast<std::uint64_t>(value); };
    const double nan = std::nan("");
    struct Case {
        double v, sinceApplication, untilRelease;
    };
    const auto check = [&](const char* train) {
        const PneumoBrakeModel model(70000.0);
        const TrainBrakeModel forecasts(70000.0);
        for (const auto [v, b, c] : {Case{nan, 10.0, 100.0}, Case{10.0, nan, 100.0}, Case{10.0, 30.0, nan},
                                     Case{-5.0, 30.0, 100.0}, Case{10.0, -3.0, 100.0}, Case{10.0, 30.0, -1e9}}) {
            EXPECT_EQ(bits(forcePneumoBrake(70000.0, v, b, c, true)), bits(model.force(v, b, c, true)))
                << train << ": " << v << " m/s, " << b << " s after the application, " << c << " s to the release";
            EXPECT_EQ(bits(forecasts.force(v, b, c, true)), bits(model.force(v, b, c, true)))
                << train << ": " << v << " m/s, " << b << " s after the application, " << c << " s to the release";
        }
        EXPECT_EQ(forcePneumoBrake(nan, 10.0, 30.0, 100.0, false), 0.0) << train;
    };
    train::single().ReInit(60, 60, 4000, 6, 0, 240, true);
    check("60 coaches");
    train::single().reset();
    ASSERT_EQ(train::single().getCoachCount(), 0);
    check("no coaches");
}

TEST_F(PneumoBrake, BrakingToASpeedEndsThereOrAtTheLongestBrakeTime) {
    setTrain();
    loadRoute(40000, {{0, 0}}, {{0, 40000, kmh(80)}});
    const double x = kRouteShift + 2000;
    const ProbegResult toTwenty = getBrakeVEnd(x, kmh(60), kmh(20), dummy_parray);
    EXPECT_EQ(toTwenty.result, probeg_res_lower);
    EXPECT_LE(toTwenty.end.v, kmh(20));
    EXPECT_LT(toTwenty.time, 150.0);
    // On a steep descent the brake does not bring the train down to 1 km/h: the forecast ends at 150 s.
    loadRoute(40000, {{0, -1500}}, {{0, 40000, kmh(80)}});
    const ProbegResult held = getBrakeVEnd(x, kmh(60), kmh(1), dummy_parray);
    EXPECT_EQ(held.result, probeg_res_ok);
    EXPECT_GE(held.time, 150.0);
    EXPECT_LT(held.time, 152.01 + 1e-9);
    // The release and the minimum application run forward by their times.
    loadRoute(40000, {{0, 0}}, {{0, 40000, kmh(80)}});
    const ProbegResult released = getBrakeOtpusk(x, kmh(60), dummy_parray);
    EXPECT_GT(released.end.x, x);
    const ProbegResult lap = getMinPerekrBrake(x, kmh(60), dummy_parray);
    EXPECT_LT(lap.end.v, kmh(60));
}

}  // namespace
