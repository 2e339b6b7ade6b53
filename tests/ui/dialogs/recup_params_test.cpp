// The electric-brake dialog: it opens on the braking settings in km/h, seconds and amperes, held to what its fields
// show, and stores what is accepted in the braking settings.
#include <gtest/gtest.h>

#include "controller/settings/brake_settings.h"
#include "facades/controller.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "platform/simulation.h"
#include "ui/core/keys.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/dialogs/recup_params_dlg.h"

namespace {

using util::cp1251::fromUtf8;

class RecupParams : public kelvo::test::DialogFixture<ui::CRecupParamsDlg> {
protected:
    RecupParams() : DialogFixture("Эл.тормоз   ") {}
};

TEST_F(RecupParams, ItOpensInKmhHeldToWhatTheFieldsShow) {
    controller::BrakeSettings b = controller::brakeSettings();
    b.electroDeltaSpeed = 1.4 / 3.6;  // rounds to 1 km/h
    b.electroPneumoTime = 150.0;      // beyond the two digits
    controller::setBrakeSettings(b);
    controller::setEL_BR_IarmMax(970.4);
    dialog.open();
    EXPECT_EQ(dialog.getIntValue(1), 1);
    EXPECT_EQ(dialog.getIntValue(2), 99);
    EXPECT_EQ(dialog.getIntValue(3), 970);
}

TEST_F(RecupParams, AcceptedValuesGoToTheBrakingSettingsAndAreWritten) {
    dialog.open();
    for (ui::Key key : {ui::digitKey(5), ui::Key::Enter2, ui::digitKey(1), ui::digitKey(2), ui::Key::Enter2,
                        ui::digitKey(0), ui::digitKey(9), ui::digitKey(0), ui::digitKey(0)})
        dialog.MsgKey(ui(), key);
    dialog.MsgKey(ui(), ui::Key::Enter);
    const controller::BrakeSettings b = controller::brakeSettings();
    EXPECT_DOUBLE_EQ(b.electroDeltaSpeed, 5 / 3.6);
    EXPECT_EQ(b.electroPneumoTime, 12.0);
    EXPECT_EQ(controller::getEL_BR_IarmMax(), 900.0);
    EXPECT_EQ(kernel::mainSettings().getDouble("ControllerBrake", "REOSTAT_PTTime", 0.0), 12.0);
    EXPECT_NEAR(kernel::mainSettings().getDouble("ControllerBrake", "REOSTAT_deltaSpeed", 0.0), 5 / 3.6, 1e-5);
    EXPECT_TRUE(ui().hasPopup());
}

TEST_F(RecupParams, ItsConfirmationSaysWhetherTheSettingsWereWritten) {
    platform::sim::FileFault full;
    full.diskFull = true;
    const struct {
        bool diskFull;
        const char* shown;
    } cases[] = {
        {true, "Ошибка записи ! Изменения не сохранены!"},
        {true, "Ошибка записи ! Изменения не сохранены!"},         // each change of a spell, not only its first
        {false, "Подтверждение ! Параметры рекуперации сохране"},  // the text's second row ends at column 20
    };
    for (const auto& c : cases) {
        platform::sim::setFileFault(c.diskFull ? full : platform::sim::FileFault{});
        dialog.open();
        accept();
        EXPECT_TRUE(says(c.shown)) << c.shown << ": " << kelvo::test::shownText();
    }
}

}  // namespace
