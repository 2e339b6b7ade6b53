// Manual traction over a scripted locomotive: the force steps by train mass, the keys of both modes and the task
// each sends, the tracking while inactive, the drop by the driver's controller and the slave's share.
#include <gtest/gtest.h>

#include "fake_manual_io.h"
#include "ui/core/lang.h"
#include "ui/manual/manual_traction_screen.h"
#include "ui/screen_lines.h"
#include "ui/ui_fixture.h"

namespace {

using kelvo::test::FakeManualIo;
using Task = FakeManualIo::Task;
using ui::Key;

// Factor from km/h to m/s; the tasks carry m/s and newtons while the screen's set-points are whole
// km/h and kN.
constexpr double kKmh = 1.0 / 3.6;

// Every key that sends something leaves an entry in the io object's lists, so the tests check both
// the screen's set-points and the tasks that resulted from them.
class ManualTraction : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The warning tests paint the whole interface and read its rows, which needs a home screen
        // underneath.
        ui().setHomeScreen(&screen);
    }
    /// A paint: the tracking runs and the text is built.
    std::vector<std::string> shown() { return kelvo::test::screenLines(screen.getText()); }
    void key(Key k) { screen.MsgKey(ui(), k); }

    FakeManualIo io;
    ui::CUiManualTraction screen{io};
};

// The small step is 1, 5 or 10 kN and the large one five times that. The limits belong to the
// coarser side: 3999 t still gives 5, 4000 t gives 10.
TEST_F(ManualTraction, TheForceStepsFollowTheTrainMass) {
    const struct {
        double tonnes;
        int small, large;
    } cases[] = {{450, 1, 5}, {500, 1, 5}, {3000, 5, 25}, {3999, 5, 25}, {4000, 10, 50}, {6000, 10, 50}};
    for (const auto& c : cases) {
        io.mass = c.tonnes * 1000.0;
        // The steps are worked out during a paint, so a new mass has no effect before it.
        shown();
        EXPECT_EQ(screen.smallStep(), c.small) << c.tonnes << " t";
        EXPECT_EQ(screen.largeStep(), c.large) << c.tonnes << " t";
    }
}

TEST_F(ManualTraction, SpeedKeysSendTheTargetWithTheForceLimit) {
    io.speed = 12.4 * kKmh;
    io.force = 148000.0;  // tracked to 150 kN in steps of 10
    shown();
    EXPECT_EQ(screen.speedSetpoint(), 12) << "inactive, the set-points follow the train";
    EXPECT_EQ(screen.forceSetpoint(), 150);
    // Adds 5 km/h to the tracked 12. The task carries the full 400 kN as a force limit, not the
    // tracked 150, because speed mode regulates by the target.
    key(Key::Digit4);
    ASSERT_EQ(io.tasks.size(), 1u);
    EXPECT_EQ(io.tasks[0], (Task{17 * kKmh, 400000.0, 0, 1200.0}));
    EXPECT_TRUE(screen.isActive());
    EXPECT_EQ(io.manualSets, std::vector<bool>{true});
    // Without the stop this would reach 17 + 20 * 5 = 117 km/h.
    for (int i = 0; i < 20; ++i) key(Key::Digit4);
    EXPECT_EQ(screen.speedSetpoint(), 90) << "the speed keys stop at 90 km/h";

    // A target of 0 with a force still tracked is not the zero task.
    for (int i = 0; i < 20; ++i) key(Key::Digit3);
    EXPECT_EQ(io.tasks.back(), (Task{0.0, 400000.0, 0, 1200.0}));
    EXPECT_TRUE(screen.isActive());
    // Only this key sends zero force as well as zero speed, and that is what makes the screen
    // inactive.
    key(Key::Digit0);
    EXPECT_EQ(io.tasks.back(), (Task{0.0, 0.0, 0, 1200.0}));
    EXPECT_FALSE(screen.isActive());
}

// Rounding, not cutting: 10.5 gives 11 while 10.49 gives 10. Both the paint and update() set the
// tracked speed, so both are checked against the same value.
TEST_F(ManualTraction, TheMeasuredSpeedRoundsToTheNearestKmh) {
    for (const auto& [kmh, expected] : {std::pair{10.5, 11}, {10.49, 10}, {37.5, 38}, {89.6, 90}}) {
        io.speed = kmh / 3.6;
        shown();
        EXPECT_EQ(screen.speedSetpoint(), expected) << "tracked at " << kmh << " km/h";
        screen.update();
        EXPECT_EQ(screen.speedSetpoint(), expected) << "on selection at " << kmh << " km/h";
    }
}

TEST_F(ManualTraction, ForceKeysStopAtTheirBoundsAndNineChoosesTheNextTaskOnly) {
    io.mass = 3000000.0;  // steps 5 and 25 kN
    // One large step below the bound would be 975 kN, so from 990 the next large step must be cut
    // short.
    io.force = 990000.0;
    shown();
    // Key 9 changes the selected mode, which decides what the keys mean; the applied mode follows
    // with the next task sent.
    key(Key::Digit9);
    EXPECT_TRUE(io.tasks.empty()) << "key 9 sends nothing";
    EXPECT_EQ(screen.selectedMode(), ui::CUiManualTraction::ForceMode);
    EXPECT_EQ(screen.appliedMode(), ui::CUiManualTraction::SpeedMode);
    EXPECT_NE(shown()[2].find("-["), std::string::npos) << "line 3 shows the applied speed mode until a task";
    key(Key::Digit4);
    EXPECT_EQ(screen.forceSetpoint(), 1000) << "990 + 25 stops at 1000 kN";
    // In force mode the task's speed is 201 km/h, far beyond the 90 km/h that the speed keys
    // reach, so the force is the part that counts.
    EXPECT_EQ(io.tasks.back(), (Task{201 * kKmh, 1000000.0, 0, 1200.0}));
    EXPECT_EQ(screen.appliedMode(), ui::CUiManualTraction::ForceMode);
    key(Key::Digit1);
    EXPECT_EQ(screen.forceSetpoint(), 995);
}

// Without the control input the stage stays 0, but the key still sends the present set-points.
TEST_F(ManualTraction, KeySixRaisesTheStageOnlyWithTheControlInputButSendsTheTaskAlways) {
    io.speed = 20 * kKmh;
    shown();
    key(Key::Digit6);
    EXPECT_EQ(screen.stage(), 0);
    EXPECT_EQ(io.tasks.size(), 1u);
    io.controlOP = true;
    // Two presses more than the three stages that exist; the stage stops at 3.
    for (int i = 0; i < 5; ++i) key(Key::Digit6);
    EXPECT_EQ(screen.stage(), 3);
    EXPECT_EQ(io.tasks.back().stage, 3);
    key(Key::Digit5);
    EXPECT_EQ(io.tasks.back().stage, 2);
}

TEST_F(ManualTraction, TheDriversControllerAtZeroDropsManualTractionOnce) {
    io.speed = 20 * kKmh;
    shown();
    key(Key::Digit2);
    ASSERT_TRUE(screen.isActive());
    // Position 1 of the driver's controller takes manual traction off at the next paint.
    io.position = 1;
    shown();
    // The first paint already made the screen inactive, so this one finds nothing to drop and adds
    // no second zero task.
    shown();
    EXPECT_FALSE(screen.isActive());
    ASSERT_EQ(io.tasks.size(), 2u) << "one zero task";
    EXPECT_EQ(io.tasks.back(), (Task{0.0, 0.0, 0, 1200.0}));
}

TEST_F(ManualTraction, TheSlaveGetsItsForceOrTheOwnTargetLessAHalfKmh) {
    io.master = true;
    io.speed = 30 * kKmh;
    // The slave's force is tracked from its reported value while the screen is inactive, 200000 N
    // giving 200 kN.
    io.remote = 200000.0;
    shown();
    EXPECT_EQ(screen.slaveForceSetpoint(), 200);
    key(Key::Digit2);
    ASSERT_EQ(io.slaveForces.size(), 1u);
    EXPECT_DOUBLE_EQ(io.slaveForces[0].force, 400000.0);
    // The own target rises to 31 km/h and the slave gets 30.51, slightly less, so that the two do
    // not regulate to the same speed.
    EXPECT_DOUBLE_EQ(io.slaveForces[0].speed, 31 * kKmh - 0.49 * kKmh);
    // In force mode the slave follows its own set-point: key 8 raises it from 200 to 250 kN, and
    // the speed sent is the same 201 km/h as in the own task.
    key(Key::Digit9);
    key(Key::Digit8);
    EXPECT_EQ(screen.slaveForceSetpoint(), 250);
    EXPECT_EQ(io.slaveForces.back(), (FakeManualIo::Force{250000.0, 201 * kKmh}));

    io.shunting = true;  // in shunting mode the slave is not commanded
    key(Key::Digit7);
    // Still the two earlier entries: key 7 added none.
    EXPECT_EQ(io.slaveForces.size(), 2u);
}

// In speed mode these keys alter no set-point. They resend the present target, here 30 km/h with
// 400 kN, which is enough to take over from automatic driving.
TEST_F(ManualTraction, SevenAndEightSendTheTaskInSpeedModeTooAndLeaveTheSlaveForce) {
    io.master = true;
    io.autoOn = true;
    io.speed = 30 * kKmh;
    io.remote = 200000.0;
    shown();
    key(Key::Digit7);
    EXPECT_EQ(io.switchOffs, std::vector<bool>{true}) << "any digit but 9 takes over from automatic driving";
    EXPECT_EQ(io.tasks, std::vector<Task>{(Task{30 * kKmh, 400000.0, 0, 1200.0})});
    key(Key::Digit8);
    EXPECT_EQ(io.tasks.size(), 2u);
    EXPECT_EQ(screen.slaveForceSetpoint(), 200) << "the slave's force is a set-point of force mode";
}

TEST_F(ManualTraction, ARefusedRequestWarnsAndSendsTheZeroTask) {
    // The request for control is turned down, so instead of the 21 km/h asked for, the zero task
    // goes out and the screen stays inactive.
    io.controlGranted = false;
    io.speed = 20 * kKmh;
    io.autoOn = true;
    shown();
    key(Key::Digit2);
    EXPECT_EQ(io.switchOffs, std::vector<bool>{true}) << "automatic driving off, traction kept";
    EXPECT_EQ(io.tasks, std::vector<Task>{(Task{0.0, 0.0, 0, 1200.0})});
    EXPECT_FALSE(screen.isActive());
    ui().paint();
    // rfind with position 0 looks only at the beginning of the row, so the popup's heading must
    // stand first there.
    EXPECT_EQ(util::cp1251::toUtf8(shownRow(0)).rfind(" Внимание!", 0), 0u);
}

TEST_F(ManualTraction, LowSetpointsWarnOnTheFirstTaskOnly) {
    io.iUstValue = 250.0;
    io.speed = 20 * kKmh;
    shown();
    key(Key::Digit2);
    ui().paint();
    EXPECT_EQ(util::cp1251::toUtf8(shownRow(0)).rfind(" Проверьте", 0), 0u);
    EXPECT_EQ(io.tasks.size(), 1u) << "the task goes out all the same";
    // Closed by hand, so that a popup found after the next key could only be a new one.
    ui().closePopup();
    key(Key::Digit2);
    EXPECT_FALSE(ui().hasPopup());
}

}  // namespace

namespace {

TEST_F(ManualTraction, TheTextShowsTheAppliedTaskAndTheKeysOfTheSelectedMode) {
    io.speed = 20 * kKmh;
    io.force = 120000.0;
    // Gives steps of 5 and 25 kN, the numbers in the force mode's key lines below.
    io.mass = 3000000.0;
    lang::loadDefault();
    shown();
    key(Key::Digit2);  // speed mode, 21 km/h, active
    auto lines = shown();
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2], "с:20.0<-[21] 120кН") << "line 3: speed, the applied target, the force";
    EXPECT_EQ(lines[4].rfind("<0>->сброс", 0), 0u);
    EXPECT_EQ(lines[5], "<1>,<2>-> V: -/+1 км/ч");
    EXPECT_EQ(lines[6], "<3>,<4>-> V: -/+5 км/ч");
    EXPECT_EQ(lines[7], "         <9>F") << "no stage line without the control input";
    key(Key::Digit9);
    lines = shown();
    EXPECT_EQ(lines[2], "с:20.0<-[21] 120кН") << "still the applied speed mode";
    EXPECT_EQ(lines[5], "<1>,<2>->F:-/+  5кН");
    EXPECT_EQ(lines[6], "<3>,<4>->F:-/+ 25кН");
    EXPECT_EQ(lines[7], "         <9>V");
    // The first key in force mode applies it: 120 + 5 = 125 kN, and the brackets move from the
    // speed to the force.
    key(Key::Digit2);
    EXPECT_EQ(shown()[2], "с:20.0[ 125]-> 120кН");
}

}  // namespace
