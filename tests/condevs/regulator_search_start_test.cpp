// The force search, the start and the scheme assembly of the velocity mode.
#include <gtest/gtest.h>

#include "regulator_rig.h"

namespace condevs {
namespace {

using test::kmh;
using test::Rig;

// Eight motors, 4000 t: 500000 kg per motor.
Rig& regulating(Rig& rig, double speed, double target, double forcePerMotor) {
    rig.reg.curV = kmh(speed);
    rig.reg.in_V0 = kmh(target);
    rig.reg.mFa = forcePerMotor;
    rig.reg.tFa = int(forcePerMotor * 8);
    rig.reg.minF = 0;
    rig.reg.maxF = 60000;
    rig.reg.maxI = 1000;
    rig.reg.ndF = 10000;
    rig.reg.setOUT = 400;
    rig.reg.setF = rig.reg.OUTtoF(400);
    return rig;
}

constexpr int kAtTarget = 1 | 2 | 4, kBelow = 8, kAbove = 4;

TEST(TractionForceSearch, AtTheTargetTheBalancingForceWithoutSearch) {
    Rig rig;
    regulating(rig, 40, 40, -20000);
    rig.in.lines.clear();
    EXPECT_EQ(rig.reg.get_need_F(kAtTarget), 20000);
    EXPECT_EQ(rig.in.countStartingWith("TR: see_F"), 0);
    regulating(rig, 40, 40, -70000);
    EXPECT_EQ(rig.reg.get_need_F(kAtTarget), 60000);  // held within the limit
}

TEST(TractionForceSearch, AboveTheTargetOnADownhillTheLowestForce) {
    Rig rig;
    regulating(rig, 45, 40, 5000);
    rig.reg.minF = 348;
    EXPECT_EQ(rig.reg.get_need_F(kAbove), 348);
}

TEST(TractionForceSearch, BelowTheTargetAPlanThatArrivesBelowTheTarget) {
    Rig rig;
    regulating(rig, 30, 40, -20000);
    const int F = rig.reg.get_need_F(kBelow);
    EXPECT_GT(F, 20000);  // more than the balancing force: the train is to accelerate
    EXPECT_LE(F, 60000);
    EXPECT_GT(rig.reg.calcV0, rig.reg.curV);  // the force changes back before the target
    EXPECT_LT(rig.reg.calcV0, rig.reg.in_V0 - kmh(0.2));
}

TEST(TractionForceSearch, AboveTheTargetAPlanThatArrivesAboveIt) {
    Rig rig;
    regulating(rig, 50, 40, -20000);
    rig.reg.setOUT = 700;
    rig.reg.setF = rig.reg.OUTtoF(700);
    const int F = rig.reg.get_need_F(kAbove);
    EXPECT_LT(F, 20000);  // less than the balancing force: the train is to slow down
    EXPECT_LT(rig.reg.calcV0, rig.reg.curV);
    EXPECT_GT(rig.reg.calcV0, rig.reg.in_V0 - kmh(0.2));
}

TEST(TractionForceSearch, BelowTheTargetOnAClimbBeyondTheLargestForceTheLargestForce) {
    // 1 km/h under the target on a climb that asks 40 kN per motor where 29 kN is the most the motors give at this
    // speed: the train slows whatever the force, so no plan can arrive and the force goes to its largest, from a low
    // force as from a high one, with or without a measured deceleration.
    for (const int out : {100, 400}) {
        for (const double a : {0.0, -0.08}) {
            Rig rig;
            regulating(rig, 84, 85, -40000);
            rig.reg.maxF = 29000;
            rig.reg.setOUT = out;
            rig.reg.setF = rig.reg.OUTtoF(out);
            rig.reg.curA = a;
            EXPECT_EQ(rig.reg.get_need_F(kBelow), 29000) << "from " << out << " A at " << a << " m/s2";
        }
    }
}

TEST(TractionStart, BeginsBelowTheStartSpeedAndEndsAtIt) {
    Rig rig;
    rig.in.lines.clear();
    rig.reg.curV = kmh(1.9);
    rig.reg.in_V0 = kmh(40);
    EXPECT_TRUE(rig.reg.need_start());
    EXPECT_EQ(rig.reg.needF, -2);
    EXPECT_EQ(rig.in.countStartingWith("TR: need_start curV="), 1);
    rig.reg.curV = kmh(2.01);
    EXPECT_FALSE(rig.reg.need_start());
    EXPECT_EQ(rig.in.countStartingWith("TR: need_start STOP"), 1);
    EXPECT_EQ(rig.reg.startSec, -2);

    rig.reg.curV = kmh(1);
    EXPECT_TRUE(rig.reg.need_start());
    rig.reg.in_V0 = kmh(1.5);
    EXPECT_FALSE(rig.reg.need_start());
    EXPECT_EQ(rig.reg.needF, -3);
}

TEST(TractionStart, StandingFirstHoldsTheTrainThenRaisesTheCurrent) {
    Rig rig;
    regulating(rig, 0, 40, 0);
    rig.reg.setOUT = 0;
    rig.reg.setF = 0;
    rig.reg.starting = true;
    rig.reg.tFa = -400000;
    rig.reg.do_start();
    EXPECT_EQ(rig.reg.needF, -4);
    EXPECT_EQ(rig.reg.flg, 0);  // 45000 N per motor is still far
    EXPECT_EQ(rig.reg.setOUT, 25);

    Rig pushed;
    regulating(pushed, 0, 40, 0);
    pushed.reg.setOUT = 0;
    pushed.reg.setF = 0;
    pushed.reg.starting = true;
    pushed.reg.tFa = 20000;  // the grade pushes forward: raise at once
    pushed.reg.do_start();
    EXPECT_EQ(pushed.reg.flg, 1);
    EXPECT_EQ(pushed.reg.setOUT, 25);
}

TEST(TractionStart, MovingTrainAimsAtTheStartForce) {
    Rig rig;
    regulating(rig, 1, 40, -50000);
    rig.reg.maxF = 100000;
    rig.reg.starting = true;
    rig.reg.flg = 1;
    rig.reg.tStart = rig.in.t - 10;
    rig.reg.tFa = -400000;
    rig.reg.curA = 0.07;
    rig.reg.do_start();
    // 30 s left for 1 km/h: 0.00926 m/s², raised to start_A; 500000 × 0.05 + 50000.
    EXPECT_DOUBLE_EQ(rig.reg.startA, 0.05);
    EXPECT_EQ(rig.reg.needF, 75000);
    EXPECT_EQ(rig.reg.flg, -2);
}

TEST(TractionStart, TooStrongAnAccelerationLowersFromTheMeasuredForce) {
    for (const auto& [measured, expected] : {std::pair{40000, 40000 - 3120 / 3}, {1000, 3120}}) {
        Rig rig;
        regulating(rig, 1, 40, -50000);
        rig.reg.maxF = 100000;
        rig.reg.starting = true;
        rig.reg.flg = -2;
        rig.reg.startF = 75000;
        rig.reg.FR = 0;
        rig.reg.curF = measured;
        rig.reg.curA = 0.12;
        rig.reg.do_start();
        EXPECT_EQ(rig.reg.needF, expected) << measured;  // held at least at the force of 150 A
    }
}

TEST(TractionAssembly, BeginsOnceAndEndsWhenTheTrainAccelerates) {
    Rig rig;
    regulating(rig, 30, 60, -20000);
    rig.reg.setOUT = 0;
    rig.reg.setF = 0;
    rig.in.lines.clear();
    EXPECT_TRUE(rig.reg.need_sobrati());
    EXPECT_EQ(rig.reg.calcV0, -3.0);
    EXPECT_TRUE(rig.reg.need_sobrati());
    EXPECT_EQ(rig.in.countStartingWith("TR: calcV0=-3"), 1);
    rig.reg.do_sobrati();
    EXPECT_EQ(rig.reg.startF, 20000);  // the balancing force first
    rig.reg.tStart = rig.in.t;
    rig.reg.curA = 0.06;
    rig.reg.do_sobrati();
    EXPECT_FALSE(rig.reg.need_sobrati());
    EXPECT_EQ(rig.reg.sobrSec, -2);
}

}  // namespace
}  // namespace condevs
