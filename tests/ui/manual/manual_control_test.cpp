// The push-button controller: the refusal texts, the sub-screen chosen from the brake device and the recuperation
// scheme, the driver's steps between them, and the keys held back while a refusal shows.
#include <gtest/gtest.h>

#include "fake_manual_io.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "ui/manual/manual_brake_screen.h"
#include "ui/manual/manual_control_screen.h"
#include "ui/manual/manual_recuperation_screen.h"
#include "ui/manual/manual_traction_screen.h"
#include "ui/ui_fixture.h"

namespace {

using kelvo::test::FakeManualIo;
using ui::Key;
using util::cp1251::toUtf8;
using Brake = condevs::PneumoBrkState;

// The screen runs on a scripted io object, so a test sets the locomotive's state there and reads
// back what was requested of it.
class PushButtonController : public kelvo::test::UiFixture {
protected:
    // Building the text also chooses and runs the sub-screen, so the tests call this for its
    // effect even where the string is dropped.
    std::string text() { return toUtf8(screen.getText()); }
    void key(Key k) { screen.MsgKey(ui(), k); }

    FakeManualIo io;
    ui::CUiManualControl screen{"Кнопочный контроллер", 5, 18, io};
};

// The refusals have an order. At first both the section and the circuits are at fault, yet only
// the section's text appears; curing one uncovers the next.
TEST_F(PushButtonController, RefusalsShowAloneAndRunNoSubScreen) {
    io.sectionDefined = false;
    io.connected = false;
    // With automatic driving on, a sub-screen that ran behind a refusal could take over and leave
    // a switch-off in the record checked below.
    io.autoOn = true;
    EXPECT_EQ(text(), "СЕКЦИЯ НЕ ОПРЕДЕЛЕНА");
    io.sectionDefined = true;
    EXPECT_EQ(text(), "ЦЕПИ ВЫКЛЮЧЕНЫ");
    io.connected = true;
    io.slave = true;
    EXPECT_EQ(text(), "ВЕДОМЫЙ \nНЕ В МАНЕВРОВОМ \n РЕЖИМЕ");
    EXPECT_EQ(screen.current(), nullptr);
    EXPECT_TRUE(io.switchOffs.empty());
    io.shunting = true;
    (void)text();
    EXPECT_NE(screen.current(), nullptr) << "a slave in shunting mode drives by hand";
}

TEST_F(PushButtonController, UnderAutomaticDrivingTheSubScreenFollowsTheBrakeAndTheScheme) {
    io.autoOn = true;
    io.schemeOn = true;
    (void)text();
    EXPECT_EQ(screen.current(), &screen.recuperation());
    // The recuperation screen makes a control step at most every half second, so its take-over
    // needs time to pass before the next text.
    os::delay(0.6);
    (void)text();
    EXPECT_EQ(io.switchOffs, std::vector<bool>{true}) << "the recuperation screen took over";

    // Turned on again because the take-over above switched automatic driving off.
    io.autoOn = true;
    io.schemeOn = false;
    (void)text();
    EXPECT_EQ(screen.current(), &screen.traction());
    EXPECT_TRUE(io.autoOn) << "traction stays automatic until a key";

    // A brake device in lap brings up the brake screen even though automatic driving would
    // otherwise show traction.
    io.brakeState = Brake::Lap;
    (void)text();
    EXPECT_EQ(screen.current(), &screen.brake());
}

// Enter goes round from traction to brake to recuperation and back to traction, passing over a
// screen that may not work at the moment.
TEST_F(PushButtonController, EnterStepsBetweenTheSubScreensWhereTheyMayWork) {
    (void)text();
    ASSERT_EQ(screen.current(), &screen.traction());
    io.tractionFree = false;
    key(Key::Enter);
    EXPECT_EQ(screen.current(), &screen.traction()) << "traction still applied";
    io.tractionFree = true;
    key(Key::Enter);
    EXPECT_EQ(screen.current(), &screen.brake());
    key(Key::Enter);
    EXPECT_EQ(screen.current(), &screen.recuperation()) << "manual electric braking is enabled";
    key(Key::Enter);
    EXPECT_EQ(screen.current(), &screen.traction());

    // From traction the first Enter reaches the brake screen. The second finds recuperation
    // disabled and traction ruled out by the lapped brake, so it stays there.
    io.manualElectro = false;
    io.brakeState = Brake::Lap;
    key(Key::Enter);
    key(Key::Enter);
    EXPECT_EQ(screen.current(), &screen.brake()) << "neither recuperation nor traction may work";
    key(Key::Back);
    EXPECT_EQ(screen.current(), nullptr);
}

TEST_F(PushButtonController, WhileARefusalShowsOnlyTheResetReachesTheSubScreen) {
    // A moving train gives non-zero tracked set-points, which makes an unwanted task distinct from
    // the zero task of a reset.
    io.speed = 20.0 / 3.6;
    (void)text();
    ASSERT_EQ(screen.current(), &screen.traction());
    io.connected = false;
    (void)text();
    key(Key::Digit2);
    EXPECT_TRUE(io.tasks.empty()) << "the untracked set-points are not sent";
    // The reset has to work in spite of the refusal, so that traction can be taken off at any
    // time; it sends zero speed and zero force.
    key(Key::Digit0);
    ASSERT_EQ(io.tasks.size(), 1u);
    EXPECT_EQ(io.tasks[0].v, 0.0);
    EXPECT_EQ(io.tasks[0].force, 0.0);
}

}  // namespace
