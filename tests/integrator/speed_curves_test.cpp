// The braking and coasting curves before a lower limit, their point types and queries, and recomputations over
// windows that the train's position can put anywhere.
#include <cmath>

#include <gtest/gtest.h>

#include "facades/integrator.h"
#include "integrator/motion/motion.h"
#include "motion_route.h"
#include "storage/limits/vlims.h"

namespace {

using namespace integrator;
using kelvo::test::kmh;
using kelvo::test::kRouteShift;

constexpr double kLimitBegin = kRouteShift + 10000;  // a 40 km/h limit over 1 km of an 80 km/h route
constexpr double kLimitEnd = kLimitBegin + 1000;

class SpeedCurves : public kelvo::test::MotionRouteFixture {
protected:
    void SetUp() override {
        MotionRouteFixture::SetUp();
        setTrain();
        loadRoute(20000, {{0, 0}}, {{0, 10000, kmh(80)}, {10000, 11000, kmh(40)}, {11000, 20000, kmh(80)}});
        ASSERT_TRUE(isConstructed());
    }
};

TEST_F(SpeedCurves, BrakingCurveFallsToTheLimitAtItsBeginAndCoastingStaysBelowIt) {
    EXPECT_NEAR(getVelLimBrake(kLimitBegin), kmh(40), 1e-9);
    EXPECT_NEAR(getVelLimBrake(kLimitBegin + 500), kmh(40), 1e-9);
    EXPECT_EQ(getVelLimBrakeType(kLimitBegin), 0) << "at the limit the curve does not restrict";
    EXPECT_EQ(getVelLimBrakeType(kLimitBegin - 100), 5) << "within the release time";
    // A coasting trace marks the point before each one it lowers: the section ends two points before the limit.
    EXPECT_EQ(getVelLimVybegType(kLimitBegin - 40), 3) << "the last point of the coasting section";
    EXPECT_EQ(getVelLimVybegType(kLimitBegin - 400), 9) << "falling";
    // Going back from the limit the curve rises without a dip until it meets the 80 km/h limit.
    double previous = kmh(40);
    double reached = 0.0;
    for (double x = kLimitBegin - 20; x > kLimitBegin - 5000; x -= 20) {
        const double b = getVelLimBrake(x);
        EXPECT_GE(b, previous - 1e-12) << "at " << x;
        previous = b;
        if (reached == 0.0 && b >= kmh(80) - 1e-9) reached = x;
    }
    ASSERT_GT(reached, 0.0) << "the trace ends below the higher limit";
    // Braking from 80 to 40 km/h takes some hundreds of metres, not tens nor kilometres.
    EXPECT_GT(kLimitBegin - reached, 200.0);
    EXPECT_LT(kLimitBegin - reached, 3000.0);
    for (double x = kRouteShift + 2000; x < kLimitEnd + 2000; x += 20)
        EXPECT_LE(getVelLimVybeg(x), getVelLimBrake(x) + 1e-12) << "at " << x;
    EXPECT_LT(getVelLimVybeg(kLimitBegin - 200), kmh(80)) << "the coasting curve leads down to the limit";
}

TEST_F(SpeedCurves, FarFromLowerLimitsTheCurvesAreTheLimit) {
    const double x = kLimitEnd + 3000;
    EXPECT_NEAR(getVelLimBrake(x), kmh(80), 1e-9);
    EXPECT_NEAR(getVelLimVybeg(x), kmh(80), 1e-9);
    EXPECT_NEAR(getVelLims(x), kmh(80), 1e-9);
    // The limit table is read one point ahead: the last point before the 40 km/h limit reads it.
    EXPECT_NEAR(getVelLims(kLimitBegin - 20), kmh(40), 1e-9);
    EXPECT_NEAR(getVelLims(kLimitBegin - 40), kmh(80), 1e-9);
    EXPECT_EQ(getVelLimBrakeType(x), 0);
    EXPECT_EQ(getVelLimVybegType(x), 0);
    EXPECT_FALSE(IsVelLimVybegNull(x));
    EXPECT_DOUBLE_EQ(traceBrakeCurve(x, 0.0), x) << "from a point of type 0";
    EXPECT_TRUE(IsVelLimBrakeGorizont(x));
    EXPECT_EQ(sGetVelLimVybegType(x, kmh(80)), "_") << "exactly on the curve";
    EXPECT_EQ(sGetVelLimVybegType(x, kmh(81)), "~");
}

TEST_F(SpeedCurves, WalksFromBeyondTheRouteStartAtItsLastPoint) {
    const double beyond = 1.0e6;
    EXPECT_DOUBLE_EQ(getMinVel(beyond).x, beyond);
    EXPECT_DOUBLE_EQ(traceVybegCurve(beyond), beyond);
    // Before the route's start the samples still reach the limit ahead.
    const si::xv least = getMinVelLimBrakePoint(-40000.0, 60000.0);
    EXPECT_NEAR(least.v, kmh(40), 1e-9);
}

TEST_F(SpeedCurves, LowestBrakingPointAheadIsFoundBySamples) {
    const si::xv here = getMinVelLimBrakePoint(kLimitBegin, 0.0);
    EXPECT_DOUBLE_EQ(here.x, kLimitBegin);
    EXPECT_NEAR(here.v, kmh(40), 1e-9);
    const si::xv ahead = getMinVelLimBrakePoint(kLimitBegin - 4000, 5000);
    EXPECT_NEAR(ahead.v, kmh(40), 1e-9);
    EXPECT_LE(ahead.x, kLimitBegin);
    EXPECT_DOUBLE_EQ(getMinVelLimBrakePoint(kLimitBegin, -1.0).x, 0.0);
    EXPECT_DOUBLE_EQ(getMinVelLimBrakePoint(kLimitBegin, -1.0).v, kmh(200));
    EXPECT_NEAR(getMinVelLimBrake(kRouteShift + 1000, 20000), kmh(40), 1e-9);
    EXPECT_NEAR(getMinVelLimBrake(kRouteShift + 1000, 100), kmh(80), 1e-9);
}

TEST_F(SpeedCurves, ForecastAboveTheBrakingCurveIsStoppedByIt) {
    const double x0 = kLimitBegin - 300;
    ASSERT_LT(getVelLimBrake(x0), kmh(75));
    const ProbegResult r =
        probeg(ProbegTask(x0, kmh(75), 2000.0, probeg_forward), ProbegForceSource(), ProbegLimitations(), dummy_parray);
    EXPECT_EQ(r.result, probeg_res_upper);
    EXPECT_DOUBLE_EQ(r.brakeCurveExceeded.x, x0);
    EXPECT_EQ(r.vlimsInProbegRelation, probeg_vlim_avoid);
}

TEST_F(SpeedCurves, WindowFollowsTheRequest) {
    ASSERT_TRUE(restructVlims(30.0, 0.0));
    EXPECT_DOUBLE_EQ(getCalcedFrom(), 20.0) << "round(1.5) - 1 points";
    EXPECT_GT(getCalcedLength(), kLimitEnd);
    // Outside the window of a recomputation the curves read the configured maximum velocity.
    ASSERT_TRUE(restructVlims(kLimitEnd + 1000, kLimitEnd + 5000));
    EXPECT_DOUBLE_EQ(getVelLimBrake(kLimitBegin - 200), storage::vlims::getMaxVLimUnlocked());
    EXPECT_NEAR(getVelLimBrake(kLimitEnd + 3000), kmh(80), 1e-9);
}

TEST_F(SpeedCurves, WindowBeyondTheRouteDoesNotRefuseLaterRecomputations) {
    // The train far past the end of the route data.
    EXPECT_TRUE(restructVlims(kRouteShift + 60000, kRouteShift + 160000));
    EXPECT_TRUE(isConstructed());
    ASSERT_TRUE(restructVlims(0.0, 100000.0));
    EXPECT_NEAR(getVelLimBrake(kLimitBegin), kmh(40), 1e-9);
}

TEST_F(SpeedCurves, RouteChangeReplacesTheCurves) {
    loadRoute(20000, {{0, 0}}, {{0, 20000, kmh(80)}});
    ASSERT_TRUE(isConstructed());
    EXPECT_NEAR(getVelLimBrake(kLimitBegin), kmh(80), 1e-9);
    destroy();
    EXPECT_FALSE(isConstructed());
    EXPECT_FALSE(restructVlims(0.0, 1000.0));
    EXPECT_DOUBLE_EQ(getVelLimBrake(kLimitBegin), 0.0);
}

}  // namespace
