// The grade look-ahead: lower the force before a down-grade, raise it before the target on a resisting stretch.
#include <gtest/gtest.h>

#include "regulator_rig.h"

namespace condevs {
namespace {

using test::kmh;
using test::Rig;

// Puts a running train straight into the regulator's fields, so the look-ahead can be called
// without a full pass. forcePerMotor is negative where the train resists: −10000 takes 10 kN per
// motor to hold the speed. needF begins at the force of 600 A, so an unchanged aim is easy to
// recognise.
Rig& moving(Rig& rig, double speed, double target, double forcePerMotor, double accel) {
    rig.reg.curV = speed;
    rig.reg.in_V0 = target;
    rig.reg.mFa = forcePerMotor;
    rig.reg.curA = accel;
    rig.reg.minF = 0;
    rig.reg.maxF = 60000;
    rig.reg.maxI = 1000;
    rig.reg.setOUT = rig.reg.simOUT = 600;
    rig.reg.setF = rig.reg.OUTtoF(600);
    rig.reg.needF = rig.reg.setF;
    rig.reg.ldF = 1000;
    rig.reg.st = 8;
    rig.reg.Vpm = 1;
    return rig;
}

TEST(TractionLookAhead, DownGradeAheadLowersTheForceToOneThatComesDownInTime) {
    Rig rig;
    moving(rig, kmh(50), kmh(60), -10000, 0.02);
    // The sum is for the whole train, hence the factor 8 for the motors. Resistance turns into a
    // push at 1100 m, 100 m beyond the rig's default position.
    rig.in.force = [](double x, double) { return x > 1100 ? 8 * 5000.0 : -8 * 10000.0; };
    const int before = rig.reg.needF;
    const int F = rig.reg.seeDH();
    EXPECT_EQ(rig.reg.Fdn, F);
    EXPECT_LE(F, before);
    EXPECT_GT(F, 10000);  // above the balancing force
    EXPECT_EQ(rig.reg.calcV0, -3.0);
}

TEST(TractionLookAhead, DownGradeRefusals) {
    struct Case {
        double accel;
        double target;
        int Fdn;
        int code;
    };
    // A refusal returns the old needF and leaves its reason in Fdn as a negative code. Fdn is an
    // input too: the last row begins from 0, not −1.
    for (const auto& c : {Case{0.005, kmh(60), -1, -11}, {0.02, kmh(60), -1, -12}, {0.02, kmh(40), 0, -15}}) {
        Rig rig;
        moving(rig, kmh(50), c.target, -10000, c.accel);
        rig.reg.Fdn = c.Fdn;
        const int before = rig.reg.needF;
        EXPECT_EQ(rig.reg.seeDH(), before) << c.code;
        EXPECT_EQ(rig.reg.Fdn, c.code);
    }
}

TEST(TractionLookAhead, DownGradeSearchEndsWithAStepOfZero) {
    Rig rig;
    moving(rig, kmh(50), kmh(60), -10000, -0.02);  // slowing: no force fits before the target
    rig.reg.Fdn = 0;
    // With ldF at 0 the search has no step to move by and must still end, here at the balancing
    // force of 10000 N.
    rig.reg.ldF = 0;
    EXPECT_EQ(rig.reg.seeDH(), 10000);
    EXPECT_EQ(rig.reg.Fdn, -16);

    Rig steady;
    moving(steady, kmh(50), kmh(60), -10000, 0.0);  // no acceleration: time without limit
    steady.reg.Fdn = 0;
    const int before = steady.reg.needF;
    EXPECT_EQ(steady.reg.seeDH(), before);
    EXPECT_EQ(steady.reg.Fdn, before);
}

TEST(TractionLookAhead, UpGradeRefusals) {
    Rig far;
    moving(far, 20, 15, -10000, -0.05);
    far.reg.Vpm = -1;
    EXPECT_EQ(far.reg.seeUH(), far.reg.needF);
    EXPECT_EQ(far.reg.Fup, -16);  // (225 − 400) / −0.05 = 3500 m ahead

    Rig weak;
    moving(weak, 16, 15, -10000, -0.05);
    weak.reg.Vpm = -1;
    weak.reg.minOutF = 348;
    // Only 100 N per motor resists ahead, less than the 348 N of minOutF.
    weak.in.force = [](double, double) { return 8 * -100.0; };
    weak.reg.seeUH();
    EXPECT_EQ(weak.reg.Fup, -13);

    Rig rising;
    moving(rising, 16, 15, -10000, 0.0);
    rising.reg.Vpm = -1;
    rising.reg.seeUH();
    EXPECT_EQ(rising.reg.Fup, -15);
}

TEST(TractionLookAhead, UpGradeRaiseIsCutToTheHoldingForceNow) {
    Rig rig;
    moving(rig, 15.3, 15, 0, -0.05);
    rig.reg.setOUT = rig.reg.simOUT = 250;
    rig.reg.setF = rig.reg.OUTtoF(250);
    // The holding force is 5 N above the present one, so the result can be told from both an
    // unchanged setF and the full 50 kN.
    rig.reg.mFa = -(rig.reg.setF + 5);
    rig.reg.Vpm = -1;
    rig.reg.minOutF = 348;
    rig.in.force = [](double, double) { return 8 * -50000.0; };
    // Raising to 50 kN takes far longer than the 8 s left before the target speed.
    EXPECT_EQ(rig.reg.seeUH(), rig.reg.setF + 5);
    EXPECT_EQ(rig.reg.Fup, rig.reg.setF + 5);
    EXPECT_EQ(rig.reg.calcV0, -3.0);
}

}  // namespace
}  // namespace condevs
