// The emulated-speed dialog: it opens on the emulator's speed in km/h, refuses a speed above the route's highest,
// sets what is accepted; its text is English exactly when the English table is loaded.
#include <gtest/gtest.h>

#include "drivers/emulator/train_emulator.h"
#include "facades/storage.h"
#include "ui/core/message_box.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/dialogs/emul_speed_dlg.h"

namespace {

class EmulSpeed : public kelvo::test::DialogFixture<ui::CEmulSpeedDlg> {
protected:
    EmulSpeed() : DialogFixture("Эмул. скор.") {}
};

TEST_F(EmulSpeed, ItOpensOnTheEmulatorsSpeedAndSetsTheAcceptedOne) {
    TrainEmu::trainEmulator().setV(10.1);  // 36.36 km/h
    dialog.open();
    EXPECT_EQ(dialog.getIntValue(1), 36);
    typeInto(1, 54);
    accept();
    EXPECT_DOUBLE_EQ(TrainEmu::trainEmulator().getV(), 15.0);
    // The confirmation goes to the display unit's message frame and the message history.
    ASSERT_GT(ui().getMessageCount(), 0);
    const ui::CUIMessageRecord last = ui().messageAt(ui().getMessageCount() - 1);
    EXPECT_EQ(last.caption, util::cp1251::fromUtf8("Подтверждение"));
    EXPECT_EQ(last.text, util::cp1251::fromUtf8(" скорость изм."));
    EXPECT_EQ(last.life, 2);
    EXPECT_EQ(last.markCaption, 1);
}

TEST_F(EmulSpeed, ASpeedAboveTheRoutesHighestIsRefused) {
    TrainEmu::trainEmulator().setV(5.0);
    const int highest = static_cast<int>(storage::getMaxVelocity() * 3.6 + 0.5);
    ASSERT_EQ(highest, 90) << "25 m/s without a route";
    dialog.open();
    typeInto(1, highest + 1);
    accept();
    EXPECT_TRUE(says("Недопустимое значение"));
    EXPECT_DOUBLE_EQ(TrainEmu::trainEmulator().getV(), 5.0);
    typeInto(1, highest);
    accept();
    EXPECT_DOUBLE_EQ(TrainEmu::trainEmulator().getV(), 25.0);
}

TEST_F(EmulSpeed, TheTextIsEnglishExactlyWithTheEnglishTable) {
    dialog.open();
    EXPECT_EQ(dialog.getText(), util::cp1251::fromUtf8("Эмулировать скорость:\n\n      @1^2 км/ч \n"));
    put("langs/lang_09h.txt", "1\tMain menu\n");
    lang::setLanguage(lang::kEnglish);
    ASSERT_EQ(lang::getLanguage(), lang::kEnglish);
    dialog.open();
    EXPECT_EQ(dialog.getText(), "Emulate speed:\n\n      @1^2 km/hr \n");
}

}  // namespace
