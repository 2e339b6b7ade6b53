// The traction limits dialog: force limit and field-weakening stage in every mode, the contact-line coefficient
// and the braking-curve margin only in the extended modes, each split into whole and fraction after rounding; the
// voltage set-point is carried unchanged.
#include <gtest/gtest.h>

#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/ui.h"
#include "kernel/settings/ini_file.h"
#include "platform/simulation.h"
#include "ui/core/user_interface.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/dialogs/traction_limits_dlg.h"

namespace {

// Factor from km/h to m/s, the unit in which the margin is kept: 0.96 km/h is about 0.267 m/s.
constexpr double kKmh = 1.0 / 3.6;

class TractionLimits : public kelvo::test::DialogFixture<ui::CTractionLimitsDlg> {
protected:
    TractionLimits() : DialogFixture("Огранич тяги") {}
    // The values are chosen to need rounding: 649600 N is shown as 650 kN, 1.9996 rounds up to the
    // next whole number in thousandths and 0.96 km/h does so in tenths.
    void SetUp() override {
        DialogFixture::SetUp();
        controller::setDriverForceLimit(649600.0);
        controller::setUUst(1005.0);
        controller::setMaxFr(2);
        controller::setUCatTrCoef(1.9996);
        ui::setBrakeCurveMargin(0.96 * kKmh);
    }
};

// The fields of the extended modes must not exist at all here, which findValue reports as a null
// pointer. 1300 kN is the highest force accepted, the counterpart of the 1301 refused in the next
// test.
TEST_F(TractionLimits, InTheDriversModeOnlyTheForceAndTheStageAreShownAndChanged) {
    ui::UserInterface::setMode(ui::kDriverMode);
    dialog.open();
    EXPECT_EQ(dialog.getIntValue(7), 650);
    EXPECT_EQ(dialog.getIntValue(6), 2);
    for (std::uint16_t id : {3, 4, 5, 10, 11}) EXPECT_EQ(dialog.findValue(id), nullptr) << "field " << id;
    typeInto(7, 1300);
    typeInto(6, 3);
    accept();
    EXPECT_TRUE(says("Ограничения тяги изменены и записаны"));
    EXPECT_EQ(controller::driverForceLimit(), 1300000.0);
    EXPECT_EQ(controller::getMaxFr(), 3);
    EXPECT_EQ(kernel::mainSettings().getInt("controller", "maxFr", -1), 3);
    // No shown field holds the voltage, yet it is written along with the rest, so the dialog must
    // pass on the value it found and not a zero.
    EXPECT_EQ(controller::getUUst(), 1005.0) << "carried unchanged";
    EXPECT_EQ(kernel::mainSettings().getDouble("controller", "UUst", 0.0), 1005.0);
    // Still 1.9996 and not 2.0: a value whose fields are not shown must not be rounded by
    // accepting.
    EXPECT_DOUBLE_EQ(controller::getUCatTrCoef(), 1.9996);
    EXPECT_DOUBLE_EQ(ui::brakeCurveMargin(), 0.96 * kKmh);
}

TEST_F(TractionLimits, AForceAbove1300kNIsRefused) {
    ui::UserInterface::setMode(ui::kDriverMode);
    dialog.open();
    typeInto(7, 1301);
    accept();
    EXPECT_TRUE(says("Недопустимое значение"));
    // The limit keeps its full 649600 N; neither the refused value nor the rounded 650 kN is
    // stored.
    EXPECT_EQ(controller::driverForceLimit(), 649600.0);
}

TEST_F(TractionLimits, InTheExtendedModesFractionsAreRoundedBeforeTheyAreSplit) {
    ui::UserInterface::setMode(ui::kExtendedMode);
    dialog.open();
    // 1.9996 is 2.000, and 0.96 km/h is 1.0: a fraction of 1000 thousandths or 10 tenths would be refused.
    EXPECT_EQ(dialog.getIntValue(4), 2);
    EXPECT_EQ(dialog.getIntValue(5), 0);
    EXPECT_EQ(dialog.getIntValue(10), 1);
    EXPECT_EQ(dialog.getIntValue(11), 0);
    // Accepting without typing stores what the fields show, so the margin becomes 1.0 km/h instead
    // of 0.96.
    accept();
    EXPECT_TRUE(says("Ограничения тяги изменены и записаны"));
    EXPECT_DOUBLE_EQ(ui::brakeCurveMargin(), 1.0 * kKmh);

    // Whole and fraction are joined again on accepting: 1 and 250 thousandths give 1.25, 2 and 5
    // tenths give 2.5 km/h.
    dialog.open();
    typeInto(4, 1);
    typeInto(5, 250);
    typeInto(10, 2);
    typeInto(11, 5);
    accept();
    EXPECT_DOUBLE_EQ(controller::getUCatTrCoef(), 1.25);
    EXPECT_DOUBLE_EQ(kernel::mainSettings().getDouble("controller", "UCatTrCoef", 0.0), 1.25);
    EXPECT_DOUBLE_EQ(ui::brakeCurveMargin(), 2.5 * kKmh);
}

// The step from field 7 must land on field 6, the next one shown. A step onto a field that is not
// shown would send the digit to a value the driver cannot see.
TEST_F(TractionLimits, StepsGoFromFieldToShownFieldSoThatNoDigitReachesTheVoltage) {
    ui::UserInterface::setMode(ui::kDriverMode);
    dialog.open();
    // Stops the test if the start is wrong, since the steps after it would then prove nothing.
    ASSERT_EQ(dialog.selectedId(), 7);
    dialog.MsgKey(ui(), ui::Key::Enter2);
    EXPECT_EQ(dialog.selectedId(), 6);
    dialog.MsgKey(ui(), ui::digitKey(1));
    accept();
    EXPECT_EQ(controller::getMaxFr(), 1);
    EXPECT_EQ(controller::getUUst(), 1005.0);
}

TEST_F(TractionLimits, ItsConfirmationSaysWhetherTheSettingsWereWritten) {
    ui::UserInterface::setMode(ui::kDriverMode);
    // Each change of a spell of refused writes is told, not only its first; then the disk takes them again.
    for (const bool diskFull : {true, true, false}) {
        // A fresh fault is set on each pass, so the last one, with diskFull false, lifts the fault
        // of the passes before.
        platform::sim::FileFault fault;
        fault.diskFull = diskFull;
        platform::sim::setFileFault(fault);
        dialog.open();
        accept();
        // Exactly one of the two messages may appear on each pass, never both and never neither.
        EXPECT_EQ(says("Изменения не сохранены!"), diskFull);
        EXPECT_EQ(says("Ограничения тяги изменены и записаны"), !diskFull);
    }
}

}  // namespace
