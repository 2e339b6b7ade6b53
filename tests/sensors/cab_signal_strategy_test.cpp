// The cab-signal strategy: when it is active, its coordinate jumps at signals, the limits of each light and the
// speed it proposes.
#include "sensors/positioning/cab_signal_strategy.h"

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>

#include "fake_neighbours.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"

namespace {

using namespace sensors::alsn;
using Limit = sensors::Neighbours::CabLimit;

// The world and the limits hold speeds in m/s, so kmh(60) is 16.67; the tests multiply a commanded
// speed by 3.6 to compare it in km/h.
constexpr double kmh(double v) {
    return v / 3.6;
}

// By default the train is at 1500 m, moving at 10 m/s, with signals 500 m behind and 500 m ahead;
// tests of the target speed put their own signals in place.
struct CabSignalStrategy : kelvo::test::Fixture {
    void SetUp() override {
        Fixture::SetUp();
        world.dbLength = 20000.0;
        world.signals = {
            {1000, kmh(60), Block}, {2000, kmh(60), Entry}, {3000, kmh(70), Block}, {4000, kmh(80), Block}};
        world.coordinate = 1500.0;
        world.drivingSpeed = 10.0;
        world.routeMaxV = world.configuredMaxV = world.limitHere = kmh(100);
        world.coefV = 1.0;
    }
    // The previous light matters too: Green after Green can end the strategy, Green after NoCode
    // does not.
    void light(int now, int previous) {
        world.light = now;
        world.previousLight = previous;
    }
    double commanded() { return strategy.speedTargetAction().command.speed; }
    kelvo::test::FakeNeighbours world;
    // The strategy keeps working on this world, so changes made by a test reach it. Members are
    // built in order of declaration, hence world has to stay above it.
    sensors::css_svetofor strategy{world};
};

// At 1940 m the train is 60 m short of the signal at 2000 m. The first step only jumps; limits
// computed in that same step would still belong to the signal just reached.
TEST_F(CabSignalStrategy, YellowJustBeforeASignalMovesTheCoordinateOntoIt) {
    world.mode = 0x20;
    world.coordinate = 1940.0;
    light(Yellow, Green);
    EXPECT_TRUE(strategy.update());
    strategy.setCoordinate();
    EXPECT_DOUBLE_EQ(world.coordinate, 2000.0);
    EXPECT_TRUE(world.cabLimits.empty());
    // The next step applies the limits for the signal then ahead (the one the train is at).
    strategy.setCoordinate();
    EXPECT_DOUBLE_EQ(world.coordinate, 2000.0);
    // These come from the signal at 3000 m: its own 70 km/h up to the next signal, then 20 km/h
    // from 500 m before that signal to 10 m past it.
    EXPECT_EQ(world.cabLimits, (std::vector<Limit>{{3000, 4000, kmh(70), 1}, {3500, 4010, kmh(20), 1}}));
    // Only the first line is read, while the strategy still exists, so the jump must be the log's
    // first entry and already be written out.
    std::ifstream log(directory() / "coord_c.log");
    std::string line;
    std::getline(log, line);
    EXPECT_NE(line.find("setCoordinateALSN\t\t    60"), std::string::npos) << line;
}

// Each pass breaks one condition of the jump: 120 m from the signal while moving, then 60 m while
// stopped.
TEST_F(CabSignalStrategy, NoJumpFarFromTheSignalOrStanding) {
    for (const bool far : {true, false}) {
        world.cabLimits.clear();
        sensors::css_svetofor fresh(world);
        world.coordinate = far ? 1880.0 : 1940.0;
        world.stopped = !far;
        light(Yellow, Green);
        fresh.setCoordinate();
        EXPECT_DOUBLE_EQ(world.coordinate, far ? 1880.0 : 1940.0);
        EXPECT_FALSE(world.cabLimits.empty()) << "applied at once";
    }
}

TEST_F(CabSignalStrategy, EachLightHasItsLimits) {
    // Yellow shows both switches: the main track raises 40 km/h to the entry signal's own 60, and
    // flashing drops the 20 km/h limit before the next signal.
    struct Case {
        int light;
        bool mainTrack, flash;
        std::vector<Limit> limits;
    };
    // The signal ahead is the entry signal at 2000 m, with the one at 1000 m behind it.
    const Case cases[] = {
        {Yellow, false, false, {{2000, 3000, kmh(40), 1}, {2500, 3010, kmh(20), 1}}},
        {Yellow, true, false, {{2000, 3000, kmh(60), 1}, {2500, 3010, kmh(20), 1}}},
        {Yellow, false, true, {{2000, 3000, kmh(40), 1}}},
        {RedYellow,
         false,
         false,
         {{1000, 2000, kmh(60), 1}, {1500, 2010, kmh(20), 1}, {1700, 1900, kmh(10), 0}, {1850, 2100, kmh(1), 0}}},
        {Red, false, false, {{900, 2100, 0.0, 0}}},
        {White, false, false, {{900, 2100, kmh(40), 3}}},
        {Green, false, false, {{3000, 4000, kmh(70), 2}}},
        {NoCode, false, false, {}},
    };
    for (const Case& c : cases) {
        sensors::css_svetofor fresh(world);
        if (c.mainTrack) fresh.toggleYellowMainTrack();
        if (c.flash) fresh.toggleYellowFlash();
        world.cabLimits = {{1, 2, 3, 0}};  // the last light's limits go first
        // Emptied so that the recalculation checked below must come from this light; NoCode has to
        // ask for one as well, though it sets no limits.
        world.recalcs.clear();
        world.light = c.light;
        fresh.applyLightLimits(world.signalAheadOf(1500.0));
        EXPECT_EQ(world.cabLimits, c.limits) << c.light;
        ASSERT_FALSE(world.recalcs.empty());
        EXPECT_EQ(world.recalcs.back(), (std::pair{0.0, 4000.0}));
    }
}

TEST_F(CabSignalStrategy, TheStrategyEnds90sAfterTheLastRestrictiveLight) {
    light(Yellow, Green);
    EXPECT_TRUE(strategy.update());
    world.cabLimits = {{1, 2, 3, 0}};
    light(Green, Green);
    const double restrictive = os::time();
    os::delay(89.0);
    EXPECT_TRUE(strategy.update());
    EXPECT_TRUE(strategy.isPoUdaleniju());
    // Measured from the yellow, not from the update at 89 s: if a green update renewed the hold,
    // the strategy would still be active here.
    os::delayUntil(restrictive + 90.5);
    EXPECT_FALSE(strategy.update());
    EXPECT_TRUE(world.cabLimits.empty());
    EXPECT_EQ(world.recalcs.back(), (std::pair{0.0, 0.0}));
}

TEST_F(CabSignalStrategy, EndingTheHoldEndsItAtTheNextPermissiveUpdate) {
    light(Yellow, Green);
    strategy.update();
    light(Green, Green);
    EXPECT_TRUE(strategy.update());
    // No time passes in this test, so only this call can explain why the next green update returns
    // false.
    strategy.endHold();
    EXPECT_FALSE(strategy.update());
    // A first green after no code is not permissive.
    light(Green, NoCode);
    EXPECT_TRUE(strategy.update());
}

TEST_F(CabSignalStrategy, TheFlashingYellowModeEndsWithTheYellow) {
    strategy.toggleYellowFlash();
    light(Yellow, Green);
    strategy.update();
    EXPECT_TRUE(strategy.isYellowFlash());
    light(Green, Yellow);
    strategy.update();
    EXPECT_FALSE(strategy.isYellowFlash());
}

// The command is 1 km/h below the target: 80 gives 79, 0.5 x 100 gives 49, and the floor of 4
// gives 3.
TEST_F(CabSignalStrategy, TheTargetSpeedFollowsMassSignalAndLimits) {
    world.signals = {{3000, kmh(80), Block}, {5000, kmh(80), Block}};
    light(Green, Green);
    struct Case {
        double mass;  // kg
        double commandKmh;
    };
    for (const Case c : {Case{3000000, 44.0}, Case{2000000, 39.0}, Case{4000000, 79.0}}) {
        world.mass = c.mass;
        EXPECT_NEAR(commanded() * 3.6, c.commandKmh, 1e-9) << c.mass;
    }
    world.coefV = 0.5;  // k x 100 km/h
    EXPECT_NEAR(commanded() * 3.6, 49.0, 1e-9);
    world.limitHere = 0.0;
    EXPECT_NEAR(commanded() * 3.6, 3.0, 1e-9) << "never below 4 km/h";
}

TEST_F(CabSignalStrategy, WithNoLimitAheadTheTargetIsNotHeld) {
    world.signals = {{3000, kmh(80), Block}, {5000, kmh(80), Block}};
    light(Green, Green);
    world.hasNextLimit = false;
    // If the flag were ignored, this zero would count as a limit and pull the target down.
    world.nextLimit = 0.0;  // what the query gives when it finds nothing
    EXPECT_NEAR(commanded() * 3.6, 79.0, 1e-9);
    world.hasNextLimit = true;
    world.nextLimit = kmh(50);
    EXPECT_NEAR(commanded() * 3.6, 49.0, 1e-9);
}

TEST_F(CabSignalStrategy, YellowCloseToTheSignalCapsTheSpeed) {
    world.signals = {{1800, kmh(80), Block}, {5000, kmh(80), Block}};
    light(Yellow, Green);
    world.drivingSpeed = 10.0;  // 30 s to the signal
    EXPECT_NEAR(commanded() * 3.6, 36.0, 1e-9);
    // Time to the signal is distance over speed, which has no usable value at zero speed.
    world.drivingSpeed = 0.0;  // standing: the caps of time do not apply
    EXPECT_NEAR(commanded() * 3.6, 79.0, 1e-9);
}

TEST_F(CabSignalStrategy, TheFollowersTargetIsBounded) {
    world.signals = {{3000, kmh(80), Block}, {5000, kmh(80), Block}};
    world.follower = world.forwardActual = true;
    world.forwardLight = Green;
    light(Yellow, Green);
    world.forwardV = kmh(60);
    struct Case {
        double clearTime;
        double commandKmh;
    };
    // d = max(1500 - 450, 150) = 1050 m; below the signal speed the train ahead's speed less 3 km/h counts.
    for (const Case c : {Case{0.0, 99.6}, Case{NAN, 8.6}, Case{1e9, 59.6}}) {
        world.clearTime = c.clearTime;
        EXPECT_NEAR(commanded() * 3.6, c.commandKmh, 1e-9) << c.clearTime;
    }
    // The clear time is still 1e9 from the loop, so the drop from 59.6 to 8.6 comes from the train
    // ahead alone.
    world.forwardDist = 50.0;  // close behind a train standing still
    world.forwardV = 0.0;
    EXPECT_NEAR(commanded() * 3.6, 8.6, 1e-9);
}

}  // namespace
