// The generic traction regulator over a force regulator that answers what the test tells it: the mode it chooses by
// the target speed, and how it filters the answer into the set-point.
#include "condevs/regulator/generic_regulator.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace condevs {
namespace {

constexpr double kKmh = 1.0 / 3.6;

struct Call {
    double a, b, V;
};

struct ScriptedRegulator final : ForceRegulatorPort {
    TR_out answer{0.0, 0, 10};
    std::vector<Call> calls;
    int resets = 0;
    TR_out regulate(double a, double b, double V, double) override {
        calls.push_back({a, b, V});
        return answer;
    }
    void reset() override {
        ++resets;
        forgetLastGoodSetPoint();
    }
};

struct RegulatorTest : ::testing::Test {
    ScriptedRegulator force;
    double speed = 0.0;
    Regulator regulator{force, speed};
};

TEST_F(RegulatorTest, AZeroTargetGivesNoSetPointButTheForceRegulatorFollowsTheRemoval) {
    force.answer = {600.0, 2, 10};
    regulator.start(0.0, 300000.0);
    const auto out = regulator.step(-50000.0);
    EXPECT_EQ(out.ubau, 0.0);
    EXPECT_EQ(out.op, 0);
    ASSERT_EQ(force.calls.size(), 1u);
    EXPECT_EQ(force.calls[0].V, 0.0);
    EXPECT_EQ(force.calls[0].a, -50000.0);
}

TEST_F(RegulatorTest, ModeByTargetSpeed) {
    force.answer = {400.0, 2, 10};
    struct Case {
        double target;  // m/s
        double force;   // N
        bool called;
        double V;     // the speed passed on
        double ubau;  // A
        int op;
    };
    for (const Case c :
         {Case{1000 * kKmh, 300000, true, 200 * kKmh, 400, 0},  // force mode: no stage
          Case{40 * kKmh, 300000, true, 40 * kKmh, 400, 2}, Case{90 * kKmh, 300000, true, 90 * kKmh, 400, 2},
          Case{100 * kKmh, 300000, false, 0, 0, 0},      // between the modes: last good
          Case{250 * kKmh, 1300000, false, 0, 0, 0}}) {  // a force beyond any locomotive
        force.calls.clear();
        regulator.start(c.target, c.force);  // forgets the last good set-point
        const auto out = regulator.step(0.0);
        ASSERT_EQ(force.calls.size(), c.called ? 1u : 0u) << c.target * 3.6 << " km/h";
        if (c.called) {
            EXPECT_DOUBLE_EQ(force.calls[0].V, c.V) << c.target * 3.6 << " km/h";
        }
        EXPECT_EQ(out.ubau, c.ubau) << c.target * 3.6 << " km/h";
        EXPECT_EQ(out.op, c.op) << c.target * 3.6 << " km/h";
    }
}

TEST_F(RegulatorTest, AnUnusableAnswerRepeatsTheLastGoodSetPoint) {
    regulator.start(40 * kKmh, 300000);
    force.answer = {300.0, 1, 10};
    EXPECT_EQ(regulator.step(0.0).ubau, 300.0);
    force.answer = {999.0, 1, 0};  // codes 0 and 1 carry no output
    EXPECT_EQ(regulator.step(0.0).ubau, 300.0);
    force.answer = {999.0, 1, 1};
    EXPECT_EQ(regulator.step(0.0).ubau, 300.0);
    regulator.setTask(100 * kKmh, 300000, 1200);  // no mode: the force regulator is not asked
    EXPECT_EQ(regulator.step(0.0).ubau, 300.0);
}

TEST_F(RegulatorTest, SmallSetPointsAreDroppedWhileMovingAndLargeOnesCapped) {
    regulator.start(40 * kKmh, 300000);
    force.answer = {20.0, 0, 10};
    speed = 30 * kKmh;
    EXPECT_EQ(regulator.step(0.0).ubau, 0.0);
    speed = 3 * kKmh;
    EXPECT_EQ(regulator.step(0.0).ubau, 20.0);
    force.answer = {1500.0, 0, 10};
    EXPECT_EQ(regulator.step(0.0).ubau, 1200.0);  // cUBAUMax
}

TEST_F(RegulatorTest, NumbersThatAreNoNumbers) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    regulator.start(40 * kKmh, 300000);
    force.answer = {300.0, 1, 10};
    ASSERT_EQ(regulator.step(0.0).ubau, 300.0);
    force.answer = {700.0, 1, 10};
    EXPECT_EQ(regulator.step(nan).ubau, 300.0) << "a force sum that is no number keeps the set-point";
    regulator.setTask(nan, 300000, 1200);
    EXPECT_EQ(regulator.step(0.0).ubau, 0.0) << "a task that is no number is a stop request";
    EXPECT_EQ(force.calls.back().V, 0.0);
}

}  // namespace
}  // namespace condevs
