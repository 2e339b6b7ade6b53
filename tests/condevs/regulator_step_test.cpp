// The traction force regulator's modes, main step and device side, over measurements set by the test.
#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "regulator_rig.h"

namespace condevs {
namespace {

using test::kmh;
using test::Rig;

// The speed of the task selects the mode. 150 km/h and −1 give an empty record, 200 km/h selects
// force mode, where the second argument becomes F0 and in_V0 is −1, and 120 km/h selects velocity
// mode, where F0 is −1 instead.
TEST(TractionRegulator, ModeChoiceBySpeedOfTheTask) {
    test::FakeInputs in;
    trSettings().set(test::fileDefaults());
    TR_handle handle(in);
    in.speed = kmh(30);
    EXPECT_EQ(handle.regulate(0, 100000, kmh(150), -1), (TR_out{0.0, 0, 0}));
    EXPECT_EQ(handle.regulate(0, 100000, -1.0, -1), (TR_out{0.0, 0, 0}));
    EXPECT_NE(handle.regulate(0, 100000, kmh(200), -1).code, 0);
    EXPECT_EQ(handle.regulator().F0, 100000);
    EXPECT_EQ(handle.regulator().in_V0, -1.0);
    in.t += 1;
    EXPECT_NE(handle.regulate(0, 100000, kmh(120), -1).code, 0);
    EXPECT_EQ(handle.regulator().F0, -1);
    EXPECT_DOUBLE_EQ(handle.regulator().in_V0, kmh(120) - kmh(0.3));
}

TEST(TractionRegulator, VelocityTargetIsAimedLower) {
    Rig rig;
    rig.in.speed = kmh(30);
    rig.reg.velocityMode(0, kmh(60), 400000);
    EXPECT_NEAR(rig.reg.in_V0 * 3.6, 59.7, 1e-9);
}

// The two kinds of bad number are handled differently. A force sum that is no number repeats the
// last output and keeps the target, while a bad force limit or target speed turns the task into a
// stop with a target of 0.
TEST(TractionRegulator, TaskThatIsNoNumberStopsAndForceSumThatIsNoNumberKeepsTheOutput) {
    test::FakeInputs in;
    trSettings().set(test::fileDefaults());
    TR_handle handle(in);
    in.speed = kmh(30);
    in.iarm = 300;
    const TR_out first = handle.regulate(-100000, 400000, kmh(40), -1);
    in.t += 1;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(handle.regulate(nan, 400000, kmh(40), -1), first);
    EXPECT_DOUBLE_EQ(handle.regulator().in_V0, kmh(40) - kmh(0.3));
    handle.regulate(-100000, std::numeric_limits<double>::infinity(), kmh(40), -1);
    EXPECT_EQ(handle.regulator().in_V0, 0.0);
    EXPECT_EQ(handle.regulator().MaxF, 0);
    in.t += 1;
    handle.regulate(-100000, 400000, nan, -1);
    EXPECT_EQ(handle.regulator().in_V0, 0.0);
}

// Rig has already called reset(), yet the first pass reports a missing reset and runs it once
// more. The second pass must not repeat it, or the regulator would lose its state on every call.
TEST(TractionRegulator, FirstCallRunsTheDeviceResetOnce) {
    Rig rig;
    rig.in.lines.clear();
    rig.in.speed = kmh(30);
    rig.reg.velocityMode(0, kmh(40), 400000);
    rig.in.t += 1;
    rig.reg.velocityMode(0, kmh(40), 400000);
    EXPECT_EQ(rig.in.countStartingWith("TR: get_data NO reset ERROR"), 1);
    EXPECT_EQ(rig.in.countStartingWith("TR: 2ZI5D reset"), 1);  // no nMover line: the mode set it already
}

// Two sections give eight motors, four per section. The per-motor forces in the other tests rest
// on this number.
TEST(TractionRegulator, SectionCountLineOnTheFirstReset) {
    test::FakeInputs in;
    trSettings().set(test::fileDefaults());
    TR_regulator2ZI5D reg(in);
    reg.reset();
    ASSERT_EQ(in.countStartingWith("TR: base reset nSect=2 <== 0"), 1);
    EXPECT_EQ(in.countStartingWith("TR: 2ZI5D reset nMover 0 ==> 8"), 1);
}

TEST(TractionRegulator, GateLetsAPassThroughOnceIn045Seconds) {
    Rig rig;
    // 0.30 s since the last pass is less than 0.45 s, so the gate stays closed and reports 2, both
    // as its result and in code.
    rig.reg.tStop2 = rig.in.t - 0.30;
    EXPECT_EQ(rig.reg.checkStopTimes(), 2);
    EXPECT_EQ(rig.reg.code, 2);
    rig.reg.tStop2 = rig.in.t - 0.46;
    EXPECT_EQ(rig.reg.checkStopTimes(), 0);
    // An open gate stamps the present time, and the next 0.45 s count from here.
    EXPECT_EQ(rig.reg.tStop2, rig.in.t);
    rig.reg.stopT_1 = 1.0;
    rig.reg.tStop1 = rig.in.t - 0.96;
    // The 0.5 s also carries the time past the gate, which was stamped by the pass just above.
    rig.in.t += 0.5;
    EXPECT_EQ(rig.reg.checkStopTimes(), 0);  // the hold-off counts as run out 0.05 s early
    EXPECT_EQ(rig.reg.stopT_1, 0.0);
}

TEST(TractionRegulator, StopTaskAimsAtTheLowestForceWithoutLimit) {
    Rig rig;
    rig.in.speed = kmh(30);
    rig.in.iarm = 400;
    rig.reg.velocityMode(-100000, kmh(40), 400000);
    rig.in.t += 1;
    // A target of 0 is the stop task. The force limit of 0 that comes with it is not taken over as
    // maxF; the force comes down because the aim itself is set to minF.
    rig.reg.velocityMode(-100000, 0.0, 0);
    EXPECT_EQ(rig.reg.needF, rig.reg.minF);
    EXPECT_EQ(rig.reg.calcV0, -2.0);
    EXPECT_EQ(rig.reg.maxF, 950000);
    EXPECT_EQ(rig.reg.Fup, -5);
    EXPECT_EQ(rig.reg.step(), int(TrStep::RegulateAfterChange));
}

TEST(TractionRegulator, StartRaisesTheCurrentAndSmallOutputGoesOutAsZero) {
    Rig rig;
    rig.in.speed = 0;
    const TR_out first = rig.reg.velocityMode(0, kmh(40), 400000);
    EXPECT_EQ(first.code, 4);
    EXPECT_EQ(rig.reg.flg, 1);  // nothing to hold on the level: the current is raised at once
    rig.in.t += 0.5;
    const TR_out second = rig.reg.velocityMode(0, kmh(40), 400000);
    EXPECT_EQ(rig.reg.setOUT, 25);
    EXPECT_EQ(second, (TR_out{0.0, 0, 4}));  // 25 A is below the smallest output
    // A rise of 25 A at 25 A/s holds off the next step for 1 s, so this is the earliest time for
    // the second step to 50 A.
    rig.in.t += 1.0;
    const TR_out third = rig.reg.velocityMode(0, kmh(40), 400000);
    EXPECT_EQ(third, (TR_out{50.0, 0, 4}));
}

TEST(TractionRegulator, ForceModeStepsTowardTheForcePerMotorUpToTheCurrentLimit) {
    Rig rig;
    rig.in.speed = kmh(30);
    int previous = 0;
    for (int i = 0; i < 200; ++i) {
        rig.reg.forceMode(0, 800000);
        ASSERT_GE(rig.reg.setOUT, previous);
        ASSERT_LE(rig.reg.setOUT, 1000);
        previous = rig.reg.setOUT;
        // 1.1 s outlasts the 1 s hold-off of a 25 A step, so each pass may step again. Forty such
        // steps make 1000 A, well within the 200 passes.
        rig.in.t += 1.1;
    }
    EXPECT_EQ(rig.reg.maxF, 100000);  // 800 kN on 8 motors
    EXPECT_EQ(rig.reg.setOUT, 1000);  // 100 kN per motor is beyond the current limit "IUst"
}

TEST(TractionRegulator, WheelslipLowersTowardTheKeptShareOfTheForce) {
    Rig rig;
    rig.in.speed = kmh(30);
    rig.in.iarm = 500;
    rig.in.spin = true;
    rig.reg.velocityMode(-100000, kmh(40), 400000);
    // 27748 × 0.91 = 25250.68, cut to whole newtons.
    EXPECT_EQ(rig.reg.boksF, 25250);  // 500 A give 27748 N; 91 % of it
    EXPECT_LT(rig.reg.setOUT, 500);
    EXPECT_EQ(rig.reg.needF, -1);  // the velocity mode searches anew once the wheels hold
    EXPECT_EQ(rig.in.countStartingWith("TR: Boksovanie"), 1);
}

// Either condition alone must switch the reaction off: the first case has the check on and a share
// of 0, the second has the default share and the check off.
TEST(TractionRegulator, WheelslipIsIgnoredWithoutItsShareOrItsCheck) {
    for (const bool shareZero : {true, false}) {
        TrSettings s = test::fileDefaults();
        if (shareZero) s.boks_K = 0;
        Rig rig(s);
        rig.in.checkSpin = shareZero;
        rig.in.speed = kmh(30);
        rig.in.iarm = 500;
        rig.in.spin = true;
        rig.reg.velocityMode(-100000, kmh(40), 400000);
        EXPECT_EQ(rig.reg.boksF, -1) << shareZero;
        EXPECT_EQ(rig.in.countStartingWith("TR: Boksovanie"), 0) << shareZero;
    }
}

TEST(TractionRegulator, FstWithoutGapDoesNothing) {
    TrSettings s = test::fileDefaults();
    s.gap = 0;
    Rig rig(s);
    rig.reg.setOUT = 300;
    rig.reg.maxF = 90000;
    // The aim lies far above the force of 300 A, so only the gap of 0 keeps the output from
    // rising.
    EXPECT_EQ(rig.reg.FST(50000), -5);
    EXPECT_EQ(rig.reg.setOUT, 300);
}

// When the limits cross, maxF has to win over minF. 10000 N is cut to 0, and raising that again to
// the floor of 348 N would keep current flowing against a zero limit.
TEST(TractionRegulator, ClampWithLimitBelowFloorGivesTheLimit) {
    Rig rig;
    rig.reg.minF = 348;
    rig.reg.maxF = 0;
    rig.reg.setOUT = 300;
    rig.reg.setF = rig.reg.OUTtoF(300);
    rig.reg.in_V0 = -1;
    // With a zero limit the aim is 0 N: the output comes down, it is not held at the floor.
    rig.reg.FST(10000);
    EXPECT_LT(rig.reg.setOUT, 300);
}

TEST(TractionRegulator, WithoutMotorsTheRecordSaysSo) {
    Rig rig;
    // No sections means no motors, and the force per motor cannot be formed. Both modes must
    // return code 1 and write the line, hence the count of 2.
    rig.in.sections = 0;
    rig.in.lines.clear();
    EXPECT_EQ(rig.reg.velocityMode(0, kmh(40), 400000).code, 1);
    EXPECT_EQ(rig.reg.forceMode(0, 400000).code, 1);
    EXPECT_EQ(rig.in.countStartingWith("TR: nMover <= 0 ERR"), 2);
}

// At 45 km/h with a target of 40 and the speed still rising, the force has to come down even when
// the regulating pass is not due. The check depends on kForceLoweringAboveTarget, which the test
// adds to the default flags.
TEST(TractionRegulator, AboveTheTargetWithNothingLoweringOneStepIsForced) {
    TrSettings s = test::fileDefaults();
    s.flags |= TrFlags::kForceLoweringAboveTarget;
    Rig rig(s);
    rig.in.speed = kmh(45);
    rig.in.iarm = 500;
    rig.in.accel = 0.01;
    rig.reg.velocityMode(-100000, kmh(40), 400000);
    rig.in.lines.clear();
    rig.in.t += 0.3;  // the gate is closed: no regulating pass, only the check
    rig.reg.FR = 5;   // as if the last pass had met its aim above the present force
    rig.reg.needF = rig.reg.curF + 100;
    const int before = rig.reg.setOUT;
    rig.reg.velocityMode(-100000, kmh(40), 400000);
    EXPECT_EQ(std::count_if(rig.in.lines.begin(), rig.in.lines.end(),
                            [](const std::string& line) { return line.find("=in_V0 &&") != std::string::npos; }),
              1);
    EXPECT_LT(rig.reg.setOUT, before);
    // The aim is moved to the force of the lowered output, which drops the higher aim set above.
    EXPECT_EQ(rig.reg.needF, rig.reg.setF);
}

TEST(TractionRegulatorDevice, MassCorrectionAsHeavyAsTheTrainIsIgnored) {
    // The correction in tonnes is taken off the train mass before it is shared among eight motors:
    // (100 − 50) t / 8 = 6250 kg. With 100 or 200 t nothing would be left, so the full mass
    // counts: 100 t / 8 = 12500 kg.
    for (const auto& [correction, expected] : {std::pair{50, 6250.0}, {100, 12500.0}, {200, 12500.0}}) {
        TrSettings s = test::fileDefaults();
        s.M_corr = correction;
        Rig rig(s);
        rig.in.mass = 100000;
        // The mass per motor is worked out in reset(), and the one in the Rig constructor still
        // saw the default mass.
        rig.reg.reset();
        EXPECT_EQ(rig.reg.Ma, expected) << correction << " t";
    }
}

TEST(TractionRegulatorDevice, CutOutputResumesButNeverAboveTheCurrentLimit) {
    TrSettings s = test::fileDefaults();
    s.max_dOUT = 100;
    Rig rig(s);
    rig.in.speed = kmh(30);
    rig.in.iarm = 300;
    rig.reg.get_data();
    rig.reg.F0 = -1;
    rig.reg.setOUT = 500;
    rig.reg.resultOUT();
    // The output may lead the measured 300 A by at most max_dOUT, 300 + 100 = 400. The wanted 500
    // A is kept in saveOUT, and the next get_data() brings it back.
    EXPECT_EQ(rig.reg.setOUT, 400);
    EXPECT_EQ(rig.reg.saveOUT, 500);
    rig.reg.get_data();
    EXPECT_EQ(rig.reg.setOUT, 500);
    rig.in.iust = 450;
    rig.reg.get_data();
    // The limit has dropped to 450 A in the meantime and takes precedence over the restored 500 A.
    EXPECT_EQ(rig.reg.setOUT, 450);
}

TEST(TractionRegulatorDevice, CurrentLimitBySpeedAndANegativeSetPoint) {
    Rig rig;
    rig.in.iust = 1000;
    rig.in.iustStart = 950;
    rig.in.speed = kmh(9.9);
    rig.reg.get_data();
    // Below 10 km/h the start limit applies, above it the running limit; the two speeds lie 0.1
    // km/h to either side.
    EXPECT_EQ(rig.reg.maxI, 950);
    rig.reg.reset();
    rig.in.speed = kmh(10.1);
    rig.reg.get_data();
    EXPECT_EQ(rig.reg.maxI, 1000);
    rig.in.iust = -5;
    rig.reg.get_data();
    // A negative set point is not used as a limit; 600 A takes its place.
    EXPECT_EQ(rig.reg.maxI, 600);
}

TEST(TractionRegulatorDevice, StepWindowsGrowWithTheCurrent) {
    // The window is 40 at 150 A and 80 from 400 A up, with a straight line between: 275 A is
    // halfway and gives 60. 151 A gives 40.16, cut to 40. For 60, ldF is 60 × 25 = 1500 and ndF
    // ten times that, 15000.
    for (const auto& [current, window] : {std::pair{150, 40}, {151, 40}, {275, 60}, {400, 80}, {900, 80}}) {
        Rig rig;
        rig.in.speed = kmh(30);
        rig.in.iarm = current;
        rig.reg.get_data();
        EXPECT_EQ(rig.reg.ldF, window * 25) << current << " A";
        EXPECT_EQ(rig.reg.ndF, window * 25 * 5 * 2) << current << " A";
    }
}

TEST(TractionRegulatorDevice, FieldWeakeningStageUpAndDown) {
    Rig rig;
    rig.in.speed = kmh(62);
    rig.in.op = 1;
    rig.in.zoneValue = 4;
    rig.in.alphaValue = 0.96;
    rig.reg.in_V0 = kmh(74);
    rig.reg.curA = 0.005;
    // 8 s since the last stage change is long enough for a new one, while the 2 s used further
    // down are not.
    rig.reg.tOP = rig.in.t - 8;
    rig.reg.get_data();
    EXPECT_EQ(rig.reg.setOP, 2);
    // The change restarts the waiting time, so one stage cannot follow another at once.
    EXPECT_EQ(rig.reg.tOP, rig.in.t);
    EXPECT_NEAR(rig.reg.maxF, 60000, 1);  // curve B at 62 km/h, 56 kN, and 4 kN above 60 km/h
    rig.in.t += 2;
    rig.in.op = 0;
    rig.reg.get_data();
    EXPECT_EQ(rig.reg.curOP, 1);  // inside the window the reported stage is not read
    EXPECT_EQ(rig.reg.setOP, 2);

    Rig down;
    down.in.speed = kmh(62);
    down.in.op = 2;
    down.in.zoneValue = 3;
    down.in.alphaValue = 0.99;
    down.reg.get_data();
    // In zone 3 the stage goes down by one, although alpha is as high as in the cases of zone 4.
    EXPECT_EQ(down.reg.setOP, 1);

    Rig top;
    top.in.speed = kmh(62);
    top.in.op = 3;
    top.in.zoneValue = 4;
    top.in.alphaValue = 0.99;
    top.reg.in_V0 = kmh(90);
    top.reg.get_data();
    // Stage 3 is the highest: speed, zone and target would call for more weakening, but the stage
    // must not go to 4.
    EXPECT_EQ(top.reg.setOP, 3);
}

}  // namespace
}  // namespace condevs
