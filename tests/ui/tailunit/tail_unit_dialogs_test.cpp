// The tail unit's settings from the driver's display: the number and channel dialogs over the stand's simulator, and
// the menu switches that start and stop the unit.
#include "ui/tailunit/tail_unit_dialogs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/bhv/bhv_config.h"
#include "drivers/radio_modem/modem_settings.h"
#include "facades/drivers.h"
#include "kernel/serial/com_port.h"
#include "kernel/settings/ini_file.h"
#include "platform/simulation.h"
#include "rig/most_modem.h"
#include "rig/sutp_unit.h"
#include "support/own_process.h"
#include "tail_unit_fixture.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(TailUnitDialogs);
// The derived fixture is a suite of its own for gtest, so it has to be named here besides its
// base.
KELVO_TEST_IN_OWN_PROCESS(TailUnitDialogsOnTheAir);

namespace {

using driver::bhv::BhvDevice;
using ui::Key;

// Each test opens a dialog over the current unit, types into it and compares up to three results:
// the painted rows, the values under "BHV" in the settings and what the unit itself reports. The
// unit takes a new number or channel over with a delay, so tests wait before asking it, while the
// settings are checked at once. The base fixture supplies a known section and removes the unit
// afterwards.
class TailUnitDialogs : public kelvo::test::TailUnitUiFixture {
protected:
    /// Opens a dialog as its menu line does.
    static void open(ui::CUIMultyValueDialog& dialog) {
        // The dialog becomes the home screen first so that the keys and the painting reach it. The
        // paint comes last because row() reads the display as last painted and does not paint
        // itself.
        ui().setHomeScreen(&dialog);
        dialog.execute();
        ui().paint();
    }
    static void type(std::initializer_list<Key> keys) {
        for (const Key key : keys) press(key);
    }
    // Cuts only the trailing padding, so leading blanks still count in a comparison. A row of
    // blanks gives an empty string: find_last_not_of returns npos, and npos + 1 wraps to 0.
    static std::string row(int n) {
        std::string text = util::cp1251::toUtf8(shownRow(n));
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    // The default -100 stands for a key that was never written, which lets a test prove that
    // nothing was stored.
    static int stored(const char* key) { return kernel::mainSettings().getInt("BHV", key, -100); }
};

TEST_F(TailUnitDialogs, TheNumberIsHandedToTheUnitAndStored) {
    driver::bhv::startBhvEmulator();  // no number yet
    ui::CBhvNumberDlg dialog{"Номер БХВ"_cp, ui::kDriverMode};
    open(dialog);
    EXPECT_EQ(dialog.getIntValue(1), 0) << "no number opens as 0";
    EXPECT_EQ(row(0), "Введите номер БХВ:");
    EXPECT_EQ(row(5), "Тип БХВ: тренажер");
    EXPECT_EQ(row(6), "Не задан номер");

    type({Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4});
    EXPECT_EQ(row(3), "  1234");
    ui().key(Key::Enter);
    EXPECT_EQ(popup(), std::pair(std::string("Хорошо !"), std::string("параметры изменены")));
    EXPECT_EQ(stored("Address"), 1234);
    // The setting is already written at this point; the unit gets a second to take the number
    // over.
    os::delay(1.0);
    EXPECT_EQ(BhvDevice::instance()->getAddress(), 1234);
    ui().closePopup();
    ui().paint();
    EXPECT_TRUE(row(6).starts_with("Работает 4.9 ")) << row(6) << ": the simulator answers its number";

    // Opening the dialog again reloads its field, this time from the unit instead of the 0 shown
    // at first.
    dialog.execute();
    EXPECT_EQ(dialog.getIntValue(1), 1234) << "the unit's number when it has one";
}

/// The SUTP unit on the air behind the rig's modem, numbered 1234, with the locomotive's modem on a serial line.
class TailUnitDialogsOnTheAir : public TailUnitDialogs {
protected:
    static constexpr int kSystemPort = 5;
    static constexpr int kRigPort = 6;

    // The base fixture prepares the interface and sensors first. Then ports 5 and 6 are joined,
    // the locomotive's modem is configured on 5 and the rig's modem is switched on at 6.
    void SetUp() override {
        TailUnitDialogs::SetUp();
        platform::sim::connectPorts(kSystemPort, kRigPort);
        driver::configureModem(os::SerialDevice, kSystemPort, 1);
        modem.switchOn();
    }
    // The base fixture removes the current unit first, so the driver's side is gone before the
    // rig's modem goes off.
    void TearDown() override {
        TailUnitDialogs::TearDown();
        modem.switchOff();
    }

    // The unit is built on this modem, so the modem must be declared first: members are
    // constructed in order and destroyed in reverse.
    rig::MostModem modem{rig::MostModem::Serial{kRigPort}};
    rig::SutpUnit unit{modem, 1234};
};

TEST_F(TailUnitDialogsOnTheAir, TheNumberEnteredAddressesTheUnitOnTheAir) {
    driver::bhv::startSutpBhv();
    ASSERT_TRUE(BhvDevice::exists());
    ui::CBhvNumberDlg dialog{"Номер БХВ"_cp, ui::kDriverMode};
    open(dialog);
    EXPECT_EQ(row(5), "Тип БХВ: СУТП");
    type({Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4});
    ui().key(Key::Enter);
    EXPECT_EQ(popup(), std::pair(std::string("Хорошо !"), std::string("параметры изменены")));
    // Polls for at most 30 x 0.1 = 3 s and goes on as soon as the unit has heard a frame.
    for (int i = 0; i < 30 && unit.heard().empty(); ++i) os::delay(0.1);
    const std::vector<rig::SutpUnit::Heard> heard = unit.heard();
    ASSERT_FALSE(heard.empty()) << "nothing reached unit 1234";
    // The number travels in bytes 1 and 2, high byte first: 1234 = 0x04D2, that is 4 x 256 + 210.
    EXPECT_EQ(heard.front().frame[1], 0x04);
    EXPECT_EQ(heard.front().frame[2], 0xD2);
    os::delay(3.0);
    ui().closePopup();
    ui().paint();
    EXPECT_TRUE(row(6).starts_with("Работает 4.8 ")) << row(6) << ": the unit answers with its line";
}

TEST_F(TailUnitDialogs, TheChannelMustLieInTheUnitsRange) {
    driver::bhv::startBhvEmulator();
    // The unit gets its number directly, without the number dialog, so only the channel is under
    // test.
    BhvDevice::instance()->requestAddress(5);
    ui::CBhvChannelDlg dialog{"Номер канала"_cp, ui::kDriverMode};
    open(dialog);
    EXPECT_EQ(dialog.getIntValue(1), 1);
    EXPECT_EQ(row(0), "Введите номер канала");

    // 17 lies outside the range: the refusal must leave both the popup and an untouched setting
    // behind.
    type({Key::Digit1, Key::Digit7});
    ui().key(Key::Enter);
    EXPECT_EQ(popup(), std::pair(std::string("Ошибка !"), std::string("Недопустимое значение")));
    EXPECT_EQ(stored("Channel"), -100) << "nothing stored";
    ui().closePopup();

    // The two digits replace the refused 17, and 05 is stored as 5.
    type({Key::Digit0, Key::Digit5});
    ui().key(Key::Enter);
    EXPECT_EQ(popup(), std::pair(std::string("Хорошо !"), std::string("параметры изменены")));
    EXPECT_EQ(stored("Channel"), 5);
    os::delay(1.0);
    EXPECT_EQ(BhvDevice::instance()->getChannel(), 5);
}

TEST_F(TailUnitDialogs, WithoutAUnitTheDialogsSayWhyAndChangeNothing) {
    ui::CBhvNumberDlg number{"Номер БХВ"_cp, ui::kDriverMode};
    ui::CBhvChannelDlg channel{"Номер канала"_cp, ui::kDriverMode};
    // The casts give both list elements one type; without them the braced list could not be
    // deduced from two different pointer types.
    for (ui::CUIMultyValueDialog* dialog :
         {static_cast<ui::CUIMultyValueDialog*>(&number), static_cast<ui::CUIMultyValueDialog*>(&channel)}) {
        // Set again in each pass, because the previous pass ends with an undefined section, and
        // that message would hide the one about the missing unit.
        driver::SectionState::instance().setSection(1);
        open(*dialog);
        EXPECT_EQ(row(0), "БХВ ВЫКЛЮЧЕН");
        EXPECT_EQ(dialog->getIntValue(1), 0);
        type({Key::Digit1});
        ui().key(Key::Enter);
        ui().paint();
        // Neither a success nor an error popup may appear: without a unit Enter is simply without
        // effect.
        EXPECT_FALSE(ui().hasPopup());
        driver::SectionState::instance().setSection(driver::SectionState::kUndefined);
        ui().paint();
        EXPECT_EQ(row(0), "ВСТАВЬТЕ КАРТРИДЖ");
    }
    EXPECT_EQ(stored("Address"), -100);
    EXPECT_EQ(stored("Channel"), -100);
    EXPECT_FALSE(driver::bhv::exists());
}

TEST_F(TailUnitDialogs, TheControlSwitchStartsAndStopsTheConfiguredTypeAndTheEmulatorSwitchOnlyTheSimulator) {
    // The control switch takes the type to start from this setting.
    kernel::mainSettings().setInt("BHV", "LastType", driver::bhv::Simulator);
    kelvo::test::ProbeScreen parent{"Отладка"};
    ui::createBhvDebugMenu(parent);
    // The switch is found by position, as the last line of the first submenu; the title check that
    // follows guards against a changed menu order.
    ui::CUIScreen& control = *parent.items().front()->items().back();
    ASSERT_EQ(util::cp1251::toUtf8(control.getTitle()), "Упр. БХВ:выкл");
    control.execute();
    EXPECT_EQ(driver::bhv::deviceType(), driver::bhv::Simulator);
    EXPECT_EQ(util::cp1251::toUtf8(control.getTitle()), "Упр. БХВ:вкл");
    control.execute();
    EXPECT_FALSE(driver::bhv::exists());

    // The emulator's line reads on only for the simulator: another unit it switches off.
    startUnit();
    // The scripted unit counts as a SUTP unit, which makes it a foreign type for the emulator
    // switch.
    ASSERT_EQ(driver::bhv::deviceType(), driver::bhv::SutpUnit);
    kelvo::test::ProbeScreen debug{"Отладка"};
    ui::createEmulationMenu(debug);
    ui::CUIScreen& emulator = *debug.items().front()->items().back();
    ASSERT_EQ(util::cp1251::toUtf8(emulator.getTitle()), "Эмул. БХВ:выкл");
    emulator.execute();
    EXPECT_FALSE(driver::bhv::exists());
    // It takes two presses to get from another unit to the simulator: the first only removed the
    // unit, this one starts the emulator.
    emulator.execute();
    EXPECT_EQ(util::cp1251::toUtf8(emulator.getTitle()), "Эмул. БХВ:вкл");
}

}  // namespace
