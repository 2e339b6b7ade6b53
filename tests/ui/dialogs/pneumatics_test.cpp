// The pneumatic stages dialog: a stage beyond its limits is held to the limit and stops the rest; the legal edges
// are accepted; the shortest lap time is never below what the train allows.
#include <string>

#include <gtest/gtest.h>

#include "controller/settings/brake_settings.h"
#include "facades/controller.h"
#include "integrator/train/train.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/text.h"
#include "ui/core/keys.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/dialogs/pneumatics_dlg.h"

namespace {

using util::cp1251::fromUtf8;

// The fields take pressures in tenths of an atmosphere, while the stored settings count 10000 for
// each tenth: 0.4 is stored as 40000.
class Pneumatics : public kelvo::test::DialogFixture<ui::CPneumaticsDlg> {
protected:
    Pneumatics() : DialogFixture("Пневматика") {}
    void SetUp() override {
        DialogFixture::SetUp();
        dialog.open();
    }
    /// Types the fields in their order on the screen (first stage, second stage, overshoot, lap time, release time)
    /// and accepts. @return the popup's text, blanks removed
    std::string enter(int firstWhole, int firstTenths, int secondTenths, int overshoot, int lap, int release) {
        // Pads with leading zeros to the full width, so that 100 in a field of four goes in as 0,
        // 1, 0, 0. Enter2 then moves on to the next field.
        auto type = [this](int value, int width) {
            const std::string digits = std::to_string(value);
            for (std::size_t i = digits.size(); i < static_cast<std::size_t>(width); ++i)
                dialog.MsgKey(ui(), ui::digitKey(0));
            for (char c : digits) dialog.MsgKey(ui(), ui::digitKey(c - '0'));
            dialog.MsgKey(ui(), ui::Key::Enter2);
        };
        // Closes the popup of the call before, whose text would otherwise be read again. The
        // dialog itself is not reopened, so each call counts on the selection being back on the
        // first field.
        ui().closePopup();
        type(firstWhole, 1);
        type(firstTenths, 1);
        // The whole part of the second stage is always 0, so the tests vary only its tenths.
        type(0, 1);
        type(secondTenths, 1);
        type(overshoot, 1);
        type(lap, 2);
        type(release, 4);
        dialog.MsgKey(ui(), ui::Key::Enter);
        ui().paint();
        std::string text;
        for (int row = 0; row < ui::kRows; ++row) text += shownRow(row);
        return util::stripBlanks(text);
    }
    // Blanks are removed from the wanted text as they were from the shown one, so a line broken
    // inside the popup still matches.
    static bool says(const std::string& shown, std::string_view utf8) {
        return shown.find(util::stripBlanks(fromUtf8(utf8))) != std::string::npos;
    }
};

TEST_F(Pneumatics, AFirstStageBelowItsLimitIsHeldToItAndNothingElseChanges) {
    // A copy taken before the entry, to compare with the settings after the refusal.
    const controller::BrakeSettings before = controller::brakeSettings();
    // The first stage of 0.3 is raised to 0.4 and stored. The second stage of 0.5 and the
    // overshoot of 9, typed in the same entry, are not taken over.
    EXPECT_TRUE(says(enter(0, 3, 5, 9, 20, 100), "Перв. ступ. ошиб."));
    const controller::BrakeSettings after = controller::brakeSettings();
    EXPECT_EQ(after.firstStep, 40000.0);
    EXPECT_EQ(after.secondStep, before.secondStep);
    EXPECT_EQ(after.razradka, before.razradka);
    EXPECT_EQ(dialog.getIntValue(1), 0) << "the fields show the stored stage again";
    EXPECT_EQ(dialog.getIntValue(2), 4);
}

TEST_F(Pneumatics, TheLegalEdgesAreAcceptedAndTheLapTimeIsNeverBelowTheTrainsMinimum) {
    // The minimum grows by 0.04 s with each coach: 50 coaches would need 5 s, and a typed lap time
    // of 3 s would be raised to that.
    const double trainMinimum = 3.0 + 0.04 * integrator::train::single().getCoachCount();
    EXPECT_TRUE(says(enter(1, 2, 6, 3, 3, 100), "Параметры торможения сохранены"));
    const controller::BrakeSettings b = controller::brakeSettings();
    EXPECT_EQ(b.firstStep, 120000.0);
    EXPECT_EQ(b.secondStep, 60000.0) << "0.6 atm, counted in tenths, is within the limit";
    EXPECT_EQ(b.razradka, 30000.0);
    EXPECT_DOUBLE_EQ(b.minLapTime, std::max(3.0, trainMinimum));
    EXPECT_EQ(b.lastCoachReleaseTime, 100.0);

    // Brings the first stage to 0.7 and leaves the second at 0.6, so the next entry changes the
    // second stage alone.
    EXPECT_TRUE(says(enter(0, 7, 6, 3, 20, 100), "Параметры торможения сохранены"));
    // The second stage of 0.2 is raised to 0.3 and stored as 30000. The first stage is dealt with
    // before it and therefore stays at 70000.
    EXPECT_TRUE(says(enter(0, 7, 2, 3, 20, 100), "Втор. ступ. ошиб."));
    EXPECT_EQ(controller::brakeSettings().secondStep, 30000.0);
    EXPECT_EQ(controller::brakeSettings().firstStep, 70000.0) << "the first stage keeps its new value";
}

}  // namespace
