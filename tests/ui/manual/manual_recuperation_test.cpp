// Manual recuperation over a scripted locomotive on simulated time: the start sequence, the current limits, the
// two-send change of set-points, the corrector, speed mode, the release and the take-over from automatic driving.
#include <gtest/gtest.h>

#include "fake_manual_io.h"
#include "kernel/time/clock.h"
#include "ui/manual/manual_recuperation_screen.h"
#include "ui/screen_lines.h"
#include "ui/ui_fixture.h"

namespace {

using kelvo::test::FakeManualIo;
using Recup = FakeManualIo::Recup;
using State = ui::CUiManualRecuper::State;
using ui::Key;

// Factor from km/h to m/s, the unit in which the io object holds the speed.
constexpr double kKmh = 1.0 / 3.6;

// The screen has no timer of its own: its state machine advances when the text is built and enough
// simulated time has passed, which is why step() does both.
class ManualRecuperation : public kelvo::test::UiFixture {
protected:
    /// One control step: the next text after more than 0.5 s.
    void step() {
        // 0.6 s is just over the half second between control steps, so one call makes one step.
        os::delay(0.6);
        (void)screen.getText();
    }
    void key(Key k) { screen.MsgKey(ui(), k); }
    /// From Ready through the start to Hold with 150 A and 300 A.
    void startToHold() {
        // The currents are scripted before the key, so that the pick-up finds them risen at its
        // first check and the start takes two steps.
        io.armatureMax = 150.0;
        io.fieldMax = 300.0;
        key(Key::Digit1);
        step();  // start request
        step();  // set-points accepted, currents risen
        ASSERT_EQ(screen.state(), State::Hold);
        // Drops the sends of the start, so that a test sees only what it causes itself.
        io.recupSends.clear();
    }

    FakeManualIo io;
    ui::CUiManualRecuper screen{"Рекуперация", io};
};

// For three sections the armature limit climbs from 655 A at 70 km/h to 700 A at 80, and 79.9 km/h
// gives the whole number 699. Their field limit is 850 A at 63 km/h but 650 A from 70. The cases
// for one and two sections both give 970 and 850.
TEST_F(ManualRecuperation, TheLimitsDependOnTheSectionsAndTheSpeed) {
    const struct {
        int sections;
        double kmh, armature, field;
    } cases[] = {{2, 100, 970, 850}, {3, 63, 625, 850}, {3, 70, 655, 650}, {3, 79.9, 699, 650},
                 {3, 80, 700, 650},  {4, 30, 500, 850}, {1, 30, 970, 850}};
    for (const auto& c : cases)
        EXPECT_EQ(ui::CUiManualRecuper::currentLimits(c.sections, c.kmh), std::pair(c.armature, c.field))
            << c.sections << " sections at " << c.kmh << " km/h";
}

// The start runs from Ready through Start, where the request is sent until it is accepted, and
// PickUp, where the set-points go out until the currents follow, to Hold.
TEST_F(ManualRecuperation, TheStartPicksUpAt150And300AndWaitsForTheCurrents) {
    key(Key::Digit1);
    EXPECT_EQ(screen.state(), State::Start);
    // Any answer but 0 stands for a refusal in this script; the state stays and the next step asks
    // again, hence two requests in all.
    io.startAnswer = 1;
    step();
    EXPECT_EQ(screen.state(), State::Start) << "a refused request is repeated";
    io.startAnswer = 0;
    step();
    EXPECT_EQ(io.starts, 2);
    EXPECT_EQ(screen.state(), State::PickUp);
    step();
    EXPECT_EQ(io.recupSends.back(), (Recup{150.0, 0.0, 300.0, true}));
    EXPECT_EQ(screen.state(), State::PickUp) << "the currents have not risen";
    // 120 A and 270 A, short of the set-points 150 and 300, already count as risen.
    io.armatureMax = 120.0;
    io.fieldMax = 270.0;
    step();
    EXPECT_EQ(screen.state(), State::Hold);
    EXPECT_FALSE(screen.isSuspended());
}

TEST_F(ManualRecuperation, AChangeGoesOutInTwoSendsAndStopsAtTheLimit) {
    startToHold();
    // Adds 50 A to both set-points at once, from 150 and 300 to 200 and 350; only the sending is
    // split in two.
    key(Key::Digit2);
    EXPECT_EQ(screen.state(), State::Change);
    // Ignored until the change has gone out, otherwise the set-points would move between its two
    // sends.
    key(Key::Digit2);
    EXPECT_DOUBLE_EQ(screen.armatureSetpoint(), 200.0) << "keys in Change do nothing";
    step();
    step();
    EXPECT_EQ(io.recupSends, (std::vector<Recup>{{150.0, 0.0, 350.0, true}, {200.0, 0.0, 350.0, true}}))
        << "the new field with the old armature set-point first";
    EXPECT_EQ(screen.state(), State::Hold);

    // Each press needs two steps to return to Hold, where keys count again. Twenty presses would
    // give 1200 and 1350 A without the limits.
    for (int i = 0; i < 20; ++i) {
        key(Key::Digit2);
        step();
        step();
    }
    EXPECT_DOUBLE_EQ(screen.armatureSetpoint(), 970.0);
    EXPECT_DOUBLE_EQ(screen.fieldSetpoint(), 850.0);
}

TEST_F(ManualRecuperation, TheCorrectorHoldsThreeSectionsAtTheirLimitAt70Kmh) {
    io.sections = 3;
    io.speed = 70 * kKmh;
    io.autoOn = true;
    io.schemeOn = true;
    // The take-over starts from the mean armature current and the largest field current. Both
    // values here exceed the limits for three sections at 70 km/h, 655 and 650 A.
    io.armatureMean = 700.0;
    io.fieldMax = 900.0;
    step();  // taken over with the measured currents; the corrector runs in Hold
    EXPECT_EQ(io.switchOffs, std::vector<bool>{true});
    EXPECT_DOUBLE_EQ(screen.armatureSetpoint(), 655.0);
    EXPECT_DOUBLE_EQ(screen.fieldSetpoint(), 650.0) << "cut to the field limit, below the armature one";
    // The correction goes out like a change by key, in two sends, so the state is Change and not
    // Hold.
    EXPECT_EQ(screen.state(), State::Change);
}

TEST_F(ManualRecuperation, TheTakeOverHoldsAtLeast150And300) {
    io.autoOn = true;
    io.schemeOn = true;
    // Both currents lie below the set-points of a normal start, which act as a floor: 80 is raised
    // to 150 and 100 to 300.
    io.armatureMean = 80.0;
    io.fieldMax = 100.0;
    (void)screen.getText();
    step();
    EXPECT_EQ(screen.state(), State::Hold);
    EXPECT_DOUBLE_EQ(screen.armatureSetpoint(), 150.0);
    EXPECT_DOUBLE_EQ(screen.fieldSetpoint(), 300.0);
    EXPECT_EQ(io.manualSets, std::vector<bool>{true});
}

// Key 9 cuts the present speed down to whole tens, 57.9 to 50, and suspends the regulation until a
// set-point key confirms the target.
TEST_F(ManualRecuperation, SpeedModeStartsFromTheSpeedInTensAndRegulatesAfterAKey) {
    startToHold();
    io.speed = 57.9 * kKmh;
    key(Key::Digit9);
    EXPECT_EQ(screen.mode(), ui::CUiManualRecuper::SpeedMode);
    EXPECT_EQ(screen.speedSetpoint(), 50);
    EXPECT_TRUE(screen.isSuspended());
    io.regulatorAnswer = {400.0, 600.0, true};
    step();
    // The regulator is reset once on entering the mode, so nothing from an earlier regulation
    // carries over.
    EXPECT_EQ(io.regulatorResets, 1);
    step();
    EXPECT_TRUE(io.recupSends.empty()) << "suspended until a set-point key";
    // More presses than needed, to show that the target stops at 120 km/h.
    for (int i = 0; i < 20; ++i) {
        key(Key::Digit4);
        step();
    }
    EXPECT_EQ(screen.speedSetpoint(), 120);
    // The currents come from the regulator's answer, not from the set-points of current mode, and
    // the last flag is false here where current mode sends true.
    EXPECT_EQ(io.recupSends.back(), (Recup{400.0, 0.0, 600.0, false}));

    const auto sent = io.recupSends.size();
    // The currents in the answer stay as they were; only the flag says that they must not be used.
    io.regulatorAnswer.regulated = false;
    step();
    EXPECT_EQ(io.recupSends.size(), sent) << "an answer without regulation sends nothing";
}

TEST_F(ManualRecuperation, ASpeedOfWholeTensOfKmhIsTakenAsItStands) {
    // The train model's speed for exactly 70 km/h is 70 / 3.6 m/s; it must not be cut to 69 km/h and then to 60.
    for (const int kmh : {70, 110, 130}) {
        // Dividing and multiplying by 3.6 can end a hair below the whole number, and cutting that
        // to tens would lose 10 km/h. The case of 130 also shows that a tracked speed may lie
        // above the 120 where the keys stop.
        io.speed = kmh / 3.6;
        step();
        EXPECT_EQ(screen.speedSetpoint(), kmh) << "tracked in Ready";
        key(Key::Digit9);
        EXPECT_EQ(screen.speedSetpoint(), kmh) << "taken by key 9";
        // Back to current mode, so that the next speed is again tracked in Ready.
        key(Key::Digit9);
    }
}

TEST_F(ManualRecuperation, KeyZeroReleasesEvenInReady) {
    // Nothing has been started, yet the key must still request a release: the recuperation circuit
    // may be on for another reason.
    key(Key::Digit0);
    EXPECT_EQ(screen.state(), State::Release);
    // A stop that is not accepted is repeated like a start, so two requests are counted before
    // Ready.
    io.stopAnswer = 1;
    step();
    EXPECT_EQ(screen.state(), State::Release);
    io.stopAnswer = 0;
    step();
    EXPECT_EQ(io.stops, 2);
    EXPECT_EQ(screen.state(), State::Ready);
    EXPECT_DOUBLE_EQ(screen.armatureSetpoint(), 0.0);
    EXPECT_DOUBLE_EQ(screen.fieldSetpoint(), 0.0);
}

TEST_F(ManualRecuperation, TheControlStepRunsAtMostEveryHalfSecond) {
    key(Key::Digit1);
    // A refused start is repeated at every control step, which makes the number of requests a
    // count of the steps.
    io.startAnswer = 1;
    step();
    // Five paints with the clock standing still must not add a request.
    for (int i = 0; i < 5; ++i) (void)screen.getText();
    EXPECT_EQ(io.starts, 1);
    // 0.45 s after the last control step is still too early; the 0.6 s added below pass the limit.
    os::delay(0.45);
    (void)screen.getText();
    EXPECT_EQ(io.starts, 1);
    step();
    EXPECT_EQ(io.starts, 2);
}

}  // namespace

namespace {

TEST_F(ManualRecuperation, TheTextShowsTheMeasuredCurrentsBesideTheSetpointsAndTheKeys) {
    startToHold();
    // Measured values that differ from the set-points, so that swapped columns would show.
    io.armatureMax = 148.0;
    io.fieldMax = 302.0;
    auto lines = kelvo::test::screenLines(screen.getText());
    ASSERT_EQ(lines.size(), 8u);
    // Ten bytes, because the word has five Cyrillic letters of two bytes each in UTF-8.
    EXPECT_EQ(lines[1].substr(lines[1].size() - 10), "готов");
    EXPECT_EQ(lines[3], "Iя:  148      [ 150]");
    EXPECT_EQ(lines[4], "Iв:  302      [ 300]");
    EXPECT_EQ(lines[5], "<1>>-50   <2>>+50   А");
    EXPECT_EQ(lines[6], "<3>>-100  <4>>+100  А");
    EXPECT_EQ(lines[7], "<9>скорость     <0>сброс");
    key(Key::Digit9);
    lines = kelvo::test::screenLines(screen.getText());
    // The target is a speed now, so the brackets with the current set-points go and the key lines
    // change to km/h.
    EXPECT_EQ(lines[3], "Iя:  148") << "speed mode shows no current set-points";
    EXPECT_EQ(lines[5], "<1>>-1    <2>>+1    кмч");
    EXPECT_EQ(lines[7], "<9>ток          <0>сброс");
}

}  // namespace
