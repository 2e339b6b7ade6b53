// The manual brake screen's key table, mode keys and hints, the command a digit gives the brake controller, and
// the brake parameter dialog in and out of the service mode.
#include <cmath>

#include <gtest/gtest.h>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "controller/settings/brake_settings.h"
#include "facades/controller.h"
#include "kernel/error.h"
#include "kernel/settings/ini_file.h"
#include "ui/core/lang.h"
#include "ui/manual/brake_params_dlg.h"
#include "ui/manual/manual_brake_screen.h"
#include "ui/menus/entries.h"
#include "ui/screen_lines.h"
#include "ui/ui_fixture.h"

namespace {

using ui::CUiManualBrake;
using ui::Key;
using Kind = condevs::PneumoCmd::Kind;

// Each test gets a new screen, and key() calls its key handler directly, so no menu or current
// screen takes part. A new screen starts in mode 1, the first mode of the braking group.
class ManualBrake : public kelvo::test::UiFixture {
protected:
    void key(Key k) { screen.MsgKey(ui(), k); }
    CUiManualBrake screen{"Ручное ПТ"};
};

// A digit's target depends on the mode: in mode 1 digit d gives 400000 + d * 10000, so 5 gives
// 450000 Pa. The other modes shift or reorder the scale, as in mode 2, where 3 gives 530000 but 9
// gives 500000. The value -1 means that the digit has no target in that mode.
TEST_F(ManualBrake, EachModeGivesItsDigitsTheirTargets) {
    const struct {
        int mode, digit;
        double target;
    } cases[] = {{0, 1, -1},     {0, 4, -1},     {0, 5, 350000}, {0, 9, 390000}, {1, 1, 410000}, {1, 5, 450000},
                 {1, 9, 490000}, {2, 3, 530000}, {2, 4, -1},     {2, 9, 500000}, {3, 1, 510000}, {3, 9, 590000},
                 {4, 5, 650000}, {4, 6, -1},     {4, 8, -1},     {4, 9, 600000}};
    // The comparison is exact, so a target that came out a fraction of a pascal off would fail.
    for (const auto& c : cases)
        EXPECT_EQ(CUiManualBrake::targetPressure(c.mode, c.digit), c.target) << c.mode << "/" << c.digit;
    // The modes run from 0 to 4; these two values lie just outside either end.
    for (const int mode : {-1, 5})
        EXPECT_THROW(
            {
                try {
                    CUiManualBrake::targetPressure(mode, 1);
                } catch (const kernel::Error& e) {
                    EXPECT_STREQ(e.what(), "Invalid key ctrl mode");
                    // Rethrown so that EXPECT_THROW still sees the exception: the inner handler
                    // checks the text, the outer macro the type.
                    throw;
                }
            },
            kernel::Error);
}

// Modes 0, 1 and, with the extended step, 2 form the braking group; 3 and 4 form the release
// group. List moves within a group and Digit0 crosses to the other one.
TEST_F(ManualBrake, KeyFiveStepsWithinTheGroupAndZeroSwitchesTheGroup) {
    EXPECT_EQ(screen.mode(), 1);
    key(Key::List);
    EXPECT_EQ(screen.mode(), 0) << "without the extended step";
    key(Key::List);
    EXPECT_EQ(screen.mode(), 1);
    // The switch also stores its state in the main settings, and the existing screen follows it at
    // the next key without being rebuilt.
    EXPECT_TRUE(ui::switchManualExtStep(true)) << "the braking menu's switch turns the extended step on";
    EXPECT_TRUE(kernel::mainSettings().getBool("ControllerBrake", "enabled_manual_ext_step", false));
    // The cycle is now 1, 2, 0 instead of 1, 0.
    key(Key::List);
    EXPECT_EQ(screen.mode(), 2);
    key(Key::List);
    EXPECT_EQ(screen.mode(), 0);
    // The mode left behind is not remembered: pressed in 0 this key goes to 3, and pressed in 4 it
    // returns to 1, not to 0.
    key(Key::Digit0);
    EXPECT_EQ(screen.mode(), 3);
    key(Key::List);
    EXPECT_EQ(screen.mode(), 4);
    key(Key::Digit0);
    EXPECT_EQ(screen.mode(), 1);
    // Leaves the screen in mode 3, so that the update below has something to reset.
    key(Key::Digit0);
    EXPECT_EQ(screen.mode(), 3);
    screen.update();
    EXPECT_EQ(screen.mode(), 1) << "selecting the screen starts from mode 1";
}

// A hint is seven characters: the key's sign, the mark or a space, the target in units of 100000
// Pa with one decimal, and two spaces.
TEST_F(ManualBrake, OnlyTheTargetInForceIsMarked) {
    const std::string g4 = "\xA4", g5 = "\xA5";
    EXPECT_EQ(screen.keyHint(5, 450000.0), g5 + ">4.5  ");
    EXPECT_EQ(screen.keyHint(4, 450000.0), g4 + " 4.4  ");
    // A digit is marked when its target t and the pressure p in force satisfy p - 5000 <= t < p +
    // 5000. At 445000 that takes 440000 and leaves out 450000, so midway between two neighbouring
    // targets just one of them is marked.
    EXPECT_EQ(screen.keyHint(5, 455000.0), g5 + ">4.5  ") << "5000 Pa below counts";
    EXPECT_EQ(screen.keyHint(4, 445000.0), g4 + ">4.4  ");
    EXPECT_EQ(screen.keyHint(5, 445000.0), g5 + " 4.5  ") << "5000 Pa above does not";
    EXPECT_EQ(screen.keyHint(5, 0.0), g5 + " 4.5  ") << "a released device marks nothing";
    key(Key::Digit0);
    key(Key::List);
    ASSERT_EQ(screen.mode(), 4);
    // The blank is as wide as a real hint, which keeps the columns of the key table aligned.
    EXPECT_EQ(screen.keyHint(7, 450000.0), "       ") << "a digit without a target";
}

// The command is read back from the shared controller object, so the test covers the whole way
// from the key to the controller, including the manual source.
TEST_F(ManualBrake, ADigitCommandsTheBrakeControllerByHand) {
    brake::PneumoBrakeController& brakes = brake::thePneumoBrakeController();
    key(Key::Digit5);
    EXPECT_EQ(brakes.getCommand().kind, Kind::Step);
    EXPECT_DOUBLE_EQ(brakes.getCommand().value, 450000.0);
    EXPECT_EQ(brakes.getSource(), brake::SourceManual);
    key(Key::Digit0);
    key(Key::List);
    // In mode 4 the digit gives a release command that carries a pressure, not a braking step.
    key(Key::Digit9);
    EXPECT_EQ(brakes.getCommand().kind, Kind::Release);
    EXPECT_DOUBLE_EQ(brakes.getCommand().value, 600000.0);
    // A digit with target -1 must send nothing; the earlier 600000 therefore stays in force and -1
    // never reaches the controller as a pressure.
    key(Key::Digit7);
    EXPECT_DOUBLE_EQ(brakes.getCommand().value, 600000.0) << "mode 4 has no target for digit 7";
}

// The dialog reads its fields from the controller's brake settings when it opens, so open() first
// puts the wanted values there.
class BrakeParams : public kelvo::test::UiFixture {
protected:
    void open(double dvKmh, double kF, double p2) {
        // A copy of the present settings, so that the parameters not named here go back unchanged.
        controller::BrakeSettings settings = controller::brakeSettings();
        // The dialog shows km/h while the settings hold m/s.
        settings.releaseDeltaSpeed = dvKmh / 3.6;
        settings.releaseForceCoef = kF;
        settings.secondStep2 = p2;
        controller::setBrakeSettings(settings);
        // One dialog object is opened for several cases in turn; clearing it first makes the
        // fields come from the new settings, not from the previous case.
        dialog.clearValues();
        dialog.open();
    }
    ui::CBrakeParamsDlg dialog{"Пневматика"};
};

TEST_F(BrakeParams, FieldsRoundToTenthsBeforeTheyAreSplit) {
    // The fields exist in the service mode; in the driver mode the dialog has none, as the next
    // test shows.
    ui().setOwnMode(ui::kServiceMode);
    // Fields 1 and 2 are the whole and tenth km/h, 3 and 4 the whole and tenth of the coefficient,
    // 5 the pressure in thousands of pascals. Rounding comes before the split: 0.96 becomes 1.0
    // and gives 1 and 0, and 60600 Pa gives 61.
    const struct {
        double dvKmh, kF, p2;
        int fields[5];
    } cases[] = {
        {1.5, 1.0, 55000.0, {1, 5, 1, 0, 55}},
        {0.833333 * 3.6, 0.96, 55400.0, {3, 0, 1, 0, 55}},  // 2.99999 km/h opens as 3.0, not 2 and 10
        {0.9, 0.3, 60600.0, {0, 9, 0, 3, 61}},
    };
    for (const auto& c : cases) {
        open(c.dvKmh, c.kF, c.p2);
        for (int id = 1; id <= 5; ++id)
            EXPECT_EQ(dialog.getIntValue(static_cast<std::uint16_t>(id)), c.fields[id - 1])
                << c.dvKmh << " km/h, field " << id;
    }
}

TEST_F(BrakeParams, AcceptStoresTheFieldsInServiceModeOnly) {
    ui().setOwnMode(ui::kServiceMode);
    // Starts from 1.5 km/h, 1.0 and 55000 Pa; the fields that are not replaced below must keep
    // these values through accept().
    open(1.5, 1.0, 55000.0);
    dialog.setValue(std::make_unique<ui::CUIIntValue>(ui::CBrakeParamsDlg::SpeedWhole, 0, 0, 5));
    dialog.setValue(std::make_unique<ui::CUIIntValue>(ui::CBrakeParamsDlg::SpeedTenths, 9, 0, 9));
    // The whole part stays 1, so the coefficient is put together as 1 + 2 / 10 = 1.2.
    dialog.setValue(std::make_unique<ui::CUIIntValue>(ui::CBrakeParamsDlg::ForceTenths, 2, 0, 9));
    dialog.accept();
    const controller::BrakeSettings stored = controller::brakeSettings();
    // Fields 0 and 9 make 0.9 km/h, stored as 0.25 m/s.
    EXPECT_DOUBLE_EQ(stored.releaseDeltaSpeed, 0.9 / 3.6);
    EXPECT_DOUBLE_EQ(stored.releaseForceCoef, 1.2);
    EXPECT_DOUBLE_EQ(stored.secondStep2, 55000.0);
    // Accepting writes the main settings too, again in m/s, not just the values in memory.
    EXPECT_DOUBLE_EQ(kernel::mainSettings().getDouble("ControllerBrake", "PT_VL_deltaSpeed", 0.0), 0.9 / 3.6);
    EXPECT_TRUE(ui().hasPopup());

    ui().setOwnMode(ui::kDriverMode);
    // A second dialog, because the first still holds the fields it built in the service mode.
    ui::CBrakeParamsDlg plain{"Пневматика"};
    plain.open();
    EXPECT_TRUE(plain.values().empty());
    EXPECT_EQ(plain.getText().find('@'), std::string::npos) << "only the brake controller's status";
    // Without fields there is nothing to store: the 0.9 km/h accepted earlier must survive and not
    // be overwritten by zeros.
    plain.accept();
    EXPECT_DOUBLE_EQ(controller::brakeSettings().releaseDeltaSpeed, 0.9 / 3.6);
}

}  // namespace

namespace {

TEST_F(ManualBrake, TheLastLinesAreTheKeyHintsAndTheGroupKey) {
    const auto lines = kelvo::test::screenLines(screen.getText());
    // Stops the test before end() - 4 could point ahead of the first line.
    ASSERT_GE(lines.size(), 4u);
    // Only the last four lines are compared, since the lines above them depend on the brake
    // device's status. The new screen is in mode 1, hence 4.1 to 4.9.
    const std::vector<std::string> tail(lines.end() - 4, lines.end());
    // The device reports no state here, so no command is in force and no hint is marked.
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "<1> 4.1  <2> 4.2  <3> 4.3  ", "<4> 4.4  <5> 4.5  <6> 4.6  ", "<7> 4.7  <8> 4.8  <9> 4.9  ",
                        "  <0>" + util::cp1251::toUtf8(lang::getString(92)) + " " +
                            util::cp1251::toUtf8(lang::getString(6001)) + util::cp1251::toUtf8(lang::getString(126))}));
}

}  // namespace
