// The forecast by the driving rules, the allowed dip, and the profile checks around a coordinate.
#include "integrator/motion/rule_forecast.h"

#include <gtest/gtest.h>

#include "condevs/params/named_params.h"
#include "facades/controller.h"
#include "facades/sensors.h"
#include "integrator/motion/motion.h"
#include "motion_route.h"

namespace {

using namespace integrator;
using kelvo::test::kmh;
using kelvo::test::kRouteShift;

class RuleForecast : public kelvo::test::MotionRouteFixture {
protected:
    /// Level to 6 km, 7 ‰ down to 8 km, 3 ‰ up to 9 km, level on.
    void hilly() {
        setTrain();
        loadRoute(20000, {{0, 0}, {6000, -700}, {8000, 300}, {9000, 0}}, {{0, 20000, kmh(80)}});
    }
    static double at(double raw) { return kRouteShift + raw; }
};

TEST_F(RuleForecast, NothingToRunGivesTheFixedTimes) {
    hilly();
    const ProbegAutoResult r = probegAuto(at(5000), 12.0, at(4000), 0.0, 10.0, false, 0.0, dummy_parray);
    EXPECT_TRUE(r.ok);
    EXPECT_DOUBLE_EQ(r.time, 0.0);
    EXPECT_DOUBLE_EQ(r.x, at(5000));
    EXPECT_DOUBLE_EQ(r.v, 12.0);
    EXPECT_DOUBLE_EQ(probegAuto(at(5000), 12.0, at(5000), 0.0, 10.0, true, 0.0, dummy_parray).time, 120.0);
}

TEST_F(RuleForecast, CoastingRunReachesTheEndOrStopsShortOfIt) {
    hilly();
    si::xv storage[32];
    ProbegPointArray points(storage, 32, 20.0);
    const ProbegAutoResult r = probegAuto(at(1000), 15.0, at(2000), 0.0, 5.0, false, 1.0, points);
    EXPECT_TRUE(r.ok);
    EXPECT_GE(r.x, at(2000));
    EXPECT_NEAR(r.time, 1000.0 / 15.0, 10.0);
    EXPECT_LT(r.v, 15.0);
    EXPECT_GT(points.count, 5u);
    // Too slow to get there without traction (the driver's force limit at 0): the speed falls to 0 on the way.
    condevs::tractionRegParams().set(condevs::TractionRegParams::cFtMax, 0.0);
    const ProbegAutoResult stopped = probegAuto(at(1000), 0.5, at(5000), 0.0, 10.0, false, 0.1, dummy_parray);
    EXPECT_FALSE(stopped.ok);
    EXPECT_DOUBLE_EQ(stopped.v, 0.0);
    EXPECT_LT(stopped.x, at(5000));
}

TEST_F(RuleForecast, ProfileChecksFindTheBreaksUnderTheTrain) {
    hilly();
    EXPECT_TRUE(IsNotClimb(at(3000), 0.0));
    EXPECT_FALSE(IsNotClimb(at(8500), 0.0));
    EXPECT_TRUE(IsNotClimb(at(8500), 1000.0)) << "a later sample on level track";
    EXPECT_FALSE(IsNotClimb(at(3000), -1.0));
    EXPECT_FALSE(IsNotDescent(at(7000), 0.0));
    EXPECT_TRUE(IsNotDescent(at(3000), 0.0));
    // The head enters the descent from level track; the tail lies on the descent as the head climbs.
    EXPECT_EQ(maxHumpFractureAhead(at(5500), 1000.0), 700);
    EXPECT_EQ(maxProfileFractureAhead(at(7500), 1000.0), 1000);
    EXPECT_EQ(maxSagFractureAhead(at(7500), 1000.0), 1000);
    EXPECT_EQ(maxHumpFractureAhead(at(1000), 1000.0), 0);
    EXPECT_EQ(maxSagFractureAhead(at(5000), 500.0), 0);
}

TEST_F(RuleForecast, WeightClassSetsLookAheadAndMargin) {
    hilly();  // 4192 t
    EXPECT_DOUBLE_EQ(fractureLookAhead(10.0), 600.0);
    EXPECT_DOUBLE_EQ(weightClassVelMargin(), kmh(15));
    train::single().ReInit(60, 60, 5000, 6, 0, 240, true);
    EXPECT_DOUBLE_EQ(fractureLookAhead(10.0), 800.0);
    EXPECT_DOUBLE_EQ(weightClassVelMargin(), kmh(10));
}

TEST_F(RuleForecast, DipWithoutAnIntegratorFollowsTheSpeedFraction) {
    if (sensors::alsn::light() == sensors::alsn::Yellow) GTEST_SKIP() << "a yellow light fixes the dip";
    destroy();
    ASSERT_FALSE(hasIntegrator());
    ASSERT_FALSE(controller::isScheduleEnabled());
    const double k = controller::getVLimCoef();
    ASSERT_GT(k, 0.9);
    ASSERT_LE(k, 0.96);
    // 10 km/h × 1.1, at least the 20 km/h of a model without an integrator, and less with electric braking.
    const double expected = controller::isEnabledElectro() ? std::max(kmh(20) * 2 / 3, kmh(10)) : kmh(20);
    EXPECT_NEAR(getPitfall(), expected, 1e-12);
}

}  // namespace
