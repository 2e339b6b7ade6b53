// The traction command logic over a train, a route and a motion model that the test sets: what it operates for each
// command, the roll-up and its two branches, the neutral section and distributed traction.
#include "condevs/tractor/tractor_logic.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "condevs/params/named_params.h"
#include "kernel/util/cp1251.h"
#include "tractor_world_rig.h"

namespace condevs {
namespace {

constexpr double kKmh = 1.0 / 3.6;

using test::FakeWorld;
using test::Operation;

struct LogicTest : ::testing::Test {
    void SetUp() override { tractionRegParams().setDefaults(); }
    FakeWorld world;
    CTractorLogicReg logic{world};
    double cFtMax() { return tractionRegParams()[TractionRegParams::cFtMax]; }
};

TEST_F(LogicTest, ASpeedCommandIsATaskWithTheForceLimit) {
    logic.processCommand(tractor::CComand(tractor::stabilisate, 15.0));
    ASSERT_EQ(world.ops.size(), 1u);
    EXPECT_EQ(world.ops[0].kind, Operation::Operate);
    EXPECT_EQ(world.ops[0].v, 15.0);
    EXPECT_EQ(world.ops[0].force, cFtMax());
    EXPECT_EQ(world.ops[0].maxI, 1200.0);
    EXPECT_EQ(logic.mode(), CTractorLogic::kNormal);
}

TEST_F(LogicTest, WhatTakesTheTractionOff) {
    struct Case {
        const char* what;
        tractor::CComand command;
        double coastEnd;  // m/s, where coasting for 10 s ends, against the limit of 80 km/h
        Operation::Kind expected;
    };
    for (const Case& c :
         {Case{"a speed of 0.2 m/s", tractor::CComand(tractor::stabilisate, 0.2), 60 * kKmh, Operation::Vibeg},
          Case{"reset", tractor::CComand(tractor::sbros, 10), 60 * kKmh, Operation::Vibeg},
          Case{"reset overspeeding", tractor::CComand(tractor::sbros, 0), 80.6 * kKmh, Operation::Sbros},
          Case{"reset at the limit", tractor::CComand(tractor::sbros, 0), 80.4 * kKmh, Operation::Vibeg}}) {
        world.ops.clear();
        world.coastEnd = c.coastEnd;
        logic.processCommand(c.command);
        ASSERT_EQ(world.ops.size(), 1u) << c.what;
        EXPECT_EQ(world.ops[0].kind, c.expected) << c.what;
    }
    world.ops.clear();
    world.free = true;  // nothing to take off
    logic.processCommand(tractor::CComand(tractor::sbros, 0));
    EXPECT_TRUE(world.ops.empty());
}

TEST_F(LogicTest, NothingIsOperatedWithoutPermissionConnectionOrCommand) {
    world.allowed = false;
    logic.processCommand(tractor::CComand(tractor::stabilisate, 15.0));
    world.allowed = true;
    logic.processCommand(tractor::CComand(tractor::nooper, 0.0));
    world.connected = false;
    logic.processCommand(tractor::CComand(tractor::stabilisate, 15.0));
    EXPECT_TRUE(world.ops.empty());
}

TEST_F(LogicTest, ANeutralSectionUnderTheHeadCoastsAndTheSlavesKeepTheirCommand) {
    world.master = true;
    logic.processCommand(tractor::CComand(tractor::stabilisate, 15.0));
    ASSERT_EQ(world.toSlaves.size(), 1u);
    world.ns = 1;
    world.ops.clear();
    logic.processCommand(tractor::CComand(tractor::stabilisate, 20.0));
    ASSERT_EQ(world.ops.size(), 1u);
    EXPECT_EQ(world.ops[0].kind, Operation::Vibeg);
    ASSERT_EQ(world.toSlaves.size(), 2u);
    EXPECT_EQ(world.toSlaves[1].speed, 15.0) << "the previous command";
}

TEST_F(LogicTest, ASlaveCoastsOnResetWithoutHandlingIt) {
    world.slave = true;
    logic.processCommand(tractor::CComand(tractor::sbros, 0));
    ASSERT_EQ(world.ops.size(), 1u);
    EXPECT_EQ(world.ops[0].kind, Operation::Vibeg);
}

// A roll-up: traction for the whole horizon would end above the coasting curve, and the lowest point ahead lies
// within the look-ahead: the target is the coasting curve at the point where the braking curve from there leads.
struct RollUp : LogicTest {
    void SetUp() override {
        LogicTest::SetUp();
        world.podkat = true;
        world.lowest = {world.pos + 2000.0, 60 * kKmh};  // within 180 s at 60 km/h
    }
};

TEST_F(RollUp, TheForceBranchAndTheSpeedBranchMeetAt20kN) {
    // The bisection halves the force from cFtMax: with cFtMax = 32 × F it tries F in its sixth forecast.
    for (const double F : {20000.0, 20001.0}) {
        tractionRegParams().set(TractionRegParams::cFtMax, 32 * F);
        FakeWorld w = FakeWorld();
        w.podkat = true;
        w.lowest = {w.pos + 2000.0, 60 * kKmh};
        const double target = w.vcoast - 1.5 * kKmh;  // 68.5 km/h
        // Above F the train overshoots the target; at F it ends just under it.
        w.speedWithForce = [=](double force) { return force > F ? target : target - 2.9 * kKmh - 0.1 * kKmh; };
        CTractorLogicReg l(w);
        l.processCommand(tractor::CComand(tractor::stabilisate, 80 * kKmh));
        ASSERT_EQ(l.mode(), CTractorLogic::kRollUp) << F;
        EXPECT_EQ(l.podkatForce(), F);
        ASSERT_EQ(w.ops.size(), 1u);
        if (F > 20000.0) {
            EXPECT_DOUBLE_EQ(w.ops[0].v, 200 * kKmh) << "a force to hold";
            EXPECT_EQ(w.ops[0].force, F);
        } else {
            EXPECT_DOUBLE_EQ(w.ops[0].v, target - 2 * kKmh) << "a speed to hold";
            EXPECT_EQ(w.ops[0].force, 500000.0);
        }
        EXPECT_EQ(l.getPodkat().x, w.lowest.x + 500.0);
        EXPECT_DOUBLE_EQ(l.getPodkat().v, target);
        EXPECT_EQ(l.podkatText(tractor::CComand()), std::string("тяга 69км/ч на 12.3"_cp));
        w.km = "1234.5";
        EXPECT_EQ(l.podkatText(tractor::CComand()), std::string("тяга 69 на 1234.5"_cp));
    }
}

TEST_F(RollUp, ATargetUnder2KmhIsAStopRequest) {
    world.vcoast = 3 * kKmh;  // the target becomes 1.5 km/h
    world.tractionEnd = 10 * kKmh;
    world.speed = 2 * kKmh;
    world.lowest = {world.pos + 50.0, 60 * kKmh};
    logic.processCommand(tractor::CComand(tractor::stabilisate, 80 * kKmh));
    ASSERT_EQ(logic.mode(), CTractorLogic::kRollUp);
    ASSERT_EQ(world.ops.size(), 1u);
    EXPECT_EQ(world.ops[0].kind, Operation::Operate);
    EXPECT_EQ(world.ops[0].v, 0.0);
}

TEST_F(RollUp, NoRollUpWhereTheForecastStaysUnderTheCoastingCurveOrUnderYellow) {
    world.tractionEnd = 65 * kKmh;  // under the coasting curve of 70 km/h
    logic.processCommand(tractor::CComand(tractor::stabilisate, 80 * kKmh));
    EXPECT_EQ(logic.mode(), CTractorLogic::kNormal);
    world.tractionEnd = 75 * kKmh;
    world.yellow = true;
    logic.processCommand(tractor::CComand(tractor::stabilisate, 80 * kKmh));
    EXPECT_EQ(logic.mode(), CTractorLogic::kNormal);
    EXPECT_EQ(logic.getPodkat().x, 0.0);
    ASSERT_EQ(world.ops.size(), 2u);
    EXPECT_EQ(world.ops[1].v, 80 * kKmh);
}

TEST_F(RollUp, APassedTargetEndsTheRollUp) {
    logic.processCommand(tractor::CComand(tractor::stabilisate, 80 * kKmh));
    ASSERT_EQ(logic.mode(), CTractorLogic::kRollUp);
    world.podkat = false;
    world.pos = logic.getPodkat().x + 1.0;
    logic.processCommand(tractor::CComand(tractor::stabilisate, 80 * kKmh));
    EXPECT_EQ(logic.mode(), CTractorLogic::kNormal);
    EXPECT_EQ(world.ops.back().v, 80 * kKmh);
}

TEST_F(LogicTest, TargetVelocity) {
    EXPECT_EQ(logic.targetVelocity(tractor::CComand(tractor::stabilisate, 12.0)), 12.0);
    EXPECT_EQ(logic.targetVelocity(tractor::CComand(tractor::sbros, 0.0)), 0.0);
    logic.setPodkat(2000.0, 10.0);
    EXPECT_EQ(logic.getPodkat().x, 2000.0);
    EXPECT_EQ(logic.podkatText(tractor::CComand()), "") << "normal mode";
}

TEST_F(LogicTest, TheMasterPassesItsCommandsToTheSlaves) {
    world.master = true;
    world.remoteOff = false;
    struct Case {
        const char* what;
        int ns;
        tractor::CComand command;
        bool operates;               // the own device gets a task
        std::vector<int> slavesGet;  // kinds passed on, in order
    };
    for (const Case& c :
         {Case{"running", 0, tractor::CComand(tractor::stabilisate, 15.0), true, {tractor::stabilisate}},
          Case{"the tail at the section", 2, tractor::CComand(tractor::stabilisate, 15.0), true, {tractor::sbros}},
          Case{"reset", 0, tractor::CComand(tractor::sbros, 0.0), false, {tractor::sbros}}}) {
        world.ops.clear();
        world.toSlaves.clear();
        world.ns = c.ns;
        logic.processCommand(c.command);
        const bool operated = std::any_of(world.ops.begin(), world.ops.end(),
                                          [](const Operation& o) { return o.kind == Operation::Operate; });
        EXPECT_EQ(operated, c.operates) << c.what;
        std::vector<int> kinds;
        for (const auto& command : world.toSlaves) kinds.push_back(command.kind);
        EXPECT_EQ(kinds, c.slavesGet) << c.what;
    }
}

TEST_F(LogicTest, ASlaveWithoutATargetFromTheMasterFollowsTheCommand) {
    world.slave = true;
    world.podkat = true;  // would plan, but a slave takes its target from the master
    logic.processCommand(tractor::CComand(tractor::stabilisate, 15.0));
    EXPECT_EQ(logic.mode(), CTractorLogic::kNormal);
    ASSERT_EQ(world.ops.size(), 1u);
    EXPECT_EQ(world.ops[0].v, 15.0);
    world.ops.clear();
    world.ns = 2;  // the tail of a slave at the section
    logic.processCommand(tractor::CComand(tractor::stabilisate, 15.0));
    ASSERT_EQ(world.ops.size(), 1u);
    EXPECT_EQ(world.ops[0].kind, Operation::Vibeg);
}

// The master's target may be that of a place the slave has not reached, or of a time before the link failed: a slave
// holds no speed above its own limit less 2 km/h, the target its display shows.
TEST_F(LogicTest, ASlavesTargetIsHeldAtItsOwnLimit) {
    struct Case {
        const char* what;
        bool slave;
        double limit, command;  // km/h
        Operation::Kind kind;
        double v;  // km/h, of the operation
    };
    for (const Case& c : {Case{"above the limit", true, 60, 77.5, Operation::Operate, 58},
                          Case{"under the limit", true, 80, 54, Operation::Operate, 54},
                          Case{"a master follows its own curves", false, 60, 77.5, Operation::Operate, 77.5},
                          Case{"no room under the limit: taken off", true, 2, 77.5, Operation::Sbros, 0}}) {
        world.slave = c.slave;
        world.vlims = c.limit * kKmh;
        world.ops.clear();
        logic.processCommand(tractor::CComand(tractor::stabilisate, c.command * kKmh));
        ASSERT_EQ(world.ops.size(), 1u) << c.what;
        EXPECT_EQ(world.ops[0].kind, c.kind) << c.what;
        EXPECT_NEAR(world.ops[0].v / kKmh, c.v, 1e-9) << c.what;
    }
}

TEST_F(RollUp, ASlaveRollsUpNoFasterThanItsOwnLimit) {
    world.slave = true;
    world.vlims = 60 * kKmh;
    logic.setPodkat(world.pos + 2500.0, 60 * kKmh);  // the master's target ahead
    logic.processCommand(tractor::CComand(tractor::stabilisate, 80 * kKmh));
    ASSERT_EQ(logic.mode(), CTractorLogic::kRollUp);
    ASSERT_EQ(world.ops.size(), 1u);
    EXPECT_EQ(world.ops[0].force, cFtMax()) << "a force to hold";
    EXPECT_NEAR(world.ops[0].v / kKmh, 58.0, 1e-9) << "not 200 km/h";
}

}  // namespace
}  // namespace condevs
