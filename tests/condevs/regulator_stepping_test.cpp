// Current stepping: every force change is a timed current step whose hold-off is its change at AperSec A/s.
#include <gtest/gtest.h>

#include "regulator_rig.h"

namespace condevs {
namespace {

using test::kmh;
using test::Rig;

// A regulator at standstill with the output and the limits of a regulating pass.
Rig& prepared(Rig& rig, int out) {
    rig.reg.maxI = 1000;
    rig.reg.maxF = 90000;
    rig.reg.setOUT = out;
    rig.reg.setF = rig.reg.OUTtoF(out);
    rig.reg.ndF = 0;
    return rig;
}

TEST(TractionStepping, RaiseStopsAtTheCurrentLimit) {
    Rig rig;
    prepared(rig, 300).reg.maxI = 300;
    EXPECT_EQ(rig.reg.incF(0, 60000), -3);
    EXPECT_EQ(rig.reg.setOUT, 300);

    Rig room;
    prepared(room, 290).reg.maxI = 300;
    EXPECT_EQ(room.reg.incF(0, -1), 1);
    EXPECT_EQ(room.reg.setOUT, 300);
    EXPECT_DOUBLE_EQ(room.reg.stopT_1, 10 / 25.0);
}

TEST(TractionStepping, StartStepsAreDeltaStartEachWithItsOwnForceAsAim) {
    Rig rig;
    prepared(rig, 0);
    rig.reg.starting = true;
    rig.reg.flg = 1;
    for (const int expected : {25, 50, 75}) {
        EXPECT_EQ(rig.reg.incF(25, -1), 1);
        EXPECT_EQ(rig.reg.setOUT, expected);
        EXPECT_EQ(rig.reg.count, 0);
    }
}

TEST(TractionStepping, FineRiseMeetsTheAimWithoutPassingIt) {
    Rig rig;
    prepared(rig, 400);
    rig.reg.ndF = 10000;
    const int aim = rig.reg.setF + 300;  // closer than one 25 A step
    EXPECT_EQ(rig.reg.incF(0, aim), 3);
    EXPECT_GT(rig.reg.setOUT, 400);
    EXPECT_LE(rig.reg.OUTtoF(rig.reg.setOUT), aim);
    EXPECT_GT(rig.reg.OUTtoF(rig.reg.setOUT + 1), aim);  // the largest rise that stays at or under it
}

TEST(TractionStepping, LoweringWithoutAimTakesAFullStepAtOnce) {
    TrSettings s = test::fileDefaults();
    s.delta = 50;
    Rig rig(s);
    prepared(rig, 500);
    rig.reg.decF(0, -1);
    EXPECT_EQ(rig.reg.setOUT, 450);  // the small-step rule is skipped
    prepared(rig, 500);
    rig.reg.decF(0, 1000);
    EXPECT_EQ(rig.reg.setOUT, 475);  // a new direction begins with delta_min
}

TEST(TractionStepping, LoweringHoldOffIsHalvedAndFastStepsAreHalfASecond) {
    Rig rig;
    prepared(rig, 500);
    rig.reg.decF(0, 1000);
    EXPECT_DOUBLE_EQ(rig.reg.stopT_1, 0.5);  // 25 A at 25 A/s, halved

    TrSettings s = test::fileDefaults();
    s.flags |= TrFlags::kFastLowering;
    Rig fast(s);
    prepared(fast, 500);
    fast.reg.in_V0 = kmh(40);
    fast.reg.curV = kmh(42);
    fast.reg.needF = fast.reg.setF - 5000;
    fast.reg.decF(0, 1000);
    EXPECT_EQ(fast.reg.setOUT, 460);
    EXPECT_DOUBLE_EQ(fast.reg.stopT_1, 0.5);
}

TEST(TractionStepping, CyclesOfAStep) {
    Rig rig;
    EXPECT_EQ(rig.reg.get_time_count(25), 2);
    EXPECT_EQ(rig.reg.get_time_count(12), 1);
    rig.in.lines.clear();
    EXPECT_EQ(rig.reg.get_time_count(300), 4);  // 12 s is too long a step
    EXPECT_EQ(rig.in.countStartingWith("TR: get_time_count ERR"), 1);
}

TEST(TractionStepping, FineFallLowersAtLeastOneAmpere) {
    Rig rig;
    prepared(rig, 500);
    EXPECT_EQ(rig.reg.tune_Im(0, 1), 0);
    EXPECT_EQ(rig.reg.setOUT, 500);
    EXPECT_EQ(rig.reg.tune_Im(1000000, 2), 1);
    EXPECT_EQ(rig.reg.setOUT, 499);
}

TEST(TractionStepping, HeavyTrainOnAClimbKeepsItsHoldingCurrent) {
    Rig rig;
    rig.in.mass = 2000000;
    rig.in.notClimb = false;
    rig.reg.reset();
    prepared(rig, 210);
    EXPECT_EQ(rig.reg.decF(0, -1), 1);  // no aim: the step's own force is the aim
    EXPECT_EQ(rig.reg.setOUT, 200);
    EXPECT_EQ(rig.reg.decF(0, -1), -3);
    EXPECT_EQ(rig.reg.setOUT, 200);
}

TEST(TractionStepping, ForecastOfARiseCountsItsCycles) {
    Rig rig;
    prepared(rig, 0);
    rig.reg.simOUT = 0;
    // Four 25 A steps of 1 s each, the fifth would pass the aim.
    const int aim = rig.reg.OUTtoF(100);
    EXPECT_DOUBLE_EQ(rig.reg.see_time_Fp(0, aim, 90000, 0), 4.0);
    EXPECT_EQ(rig.reg.simOUT, 100);
    EXPECT_EQ(rig.reg.setOUT, 0);  // a forecast changes nothing but its own output
    rig.reg.simOUT = 100;
    rig.reg.minF = 0;
    // Down again: steps of 0.5 s with the halving bit.
    EXPECT_DOUBLE_EQ(rig.reg.see_time_Fm(aim, 0, 0), 4 * 0.5);
}

}  // namespace
}  // namespace condevs
