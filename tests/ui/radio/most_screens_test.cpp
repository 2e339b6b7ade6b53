// The radio modem's screens against the rig's modem on a simulated serial line: the state window before any modem,
// of a modem that has not answered, and of a set-up modem field by field; the set-up dialog with what it stores.
#include "ui/radio/most_screens.h"

#include <memory>

#include <gtest/gtest.h>

#include "drivers/radio_modem/modem_settings.h"
#include "drivers/radio_modem/most_modem.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "platform/simulation.h"
#include "rig/most_modem.h"
#include "ui/screen_lines.h"
#include "ui/ui_fixture.h"

namespace {

using kelvo::test::textRows;
using ui::Key;
using Lines = std::vector<std::string>;

constexpr int kSystemPort = 5;
constexpr int kRigPort = 6;

class MostScreens : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        platform::sim::connectPorts(kSystemPort, kRigPort);
        driver::configureModem(os::SerialDevice, kSystemPort, 1);
    }
    void TearDown() override {
        if (modem) modem->stop();
        modem.reset();
        rigModem.switchOff();
        UiFixture::TearDown();
    }
    static Lines state() { return textRows(ui::mostModemStateText()); }
    /// Starts the driver against the rig's modem and lets it set the modem up.
    void startOnline() {
        rigModem.switchOn();
        modem = driver::createModem(driver::CMostModem::kTypeCode, 0);
        os::delay(0.5);
        ASSERT_TRUE(modem->isOnline());
    }

    rig::MostModem rigModem{rig::MostModem::Serial{kRigPort}};
    std::unique_ptr<driver::IModem> modem;
};

TEST_F(MostScreens, WithoutAModemTheStateReadsModemOff) {
    EXPECT_EQ(state(), Lines{"Модем выключен"});
    driver::configureModem(os::SerialDevice, kSystemPort + 10, 1);  // not paired: it does not open
    EXPECT_ANY_THROW(driver::createModem(driver::CMostModem::kTypeCode, 0));
    EXPECT_EQ(state(), Lines{"Модем выключен"}) << "a modem whose port failed is gone";
    driver::configureModem(os::SerialDevice, kSystemPort, 1);
    startOnline();
    modem->stop();
    modem.reset();
    EXPECT_EQ(state(), Lines{"Модем выключен"}) << "the modem is gone again";
}

TEST_F(MostScreens, ASetUpModemShowsItsReplyFieldByField) {
    startOnline();
    os::delay(driver::CModem::kQueryPeriod);  // the first reply after the set-up
    // The rig's modem: serial 0A1B2C, software 15 on the metre band, 31 degrees, 12.6 V and 12.4 V, threshold 110,
    // noise 95 and signal 60 dB below 0, blocks of 8 with CRC, VSWR 1.2 and 10 W out at power code 1.
    EXPECT_EQ(state(), (Lines{"Работает", "КСВ: 1.2", "Мощность: 10.0", "Версия ПО: 15", "Зав. номер: 0a1b2c",
                              "Диапазон: м", "", "--------------------", "Режим: Помехоуст.", "Разм. блока: 8CRC",
                              "Канал: 1", "Температура: 31", "Напр. прм.: 12.6", "Напр. прд.: 12.4", "Шум: -95 дБ",
                              "Сигнал: -60 дБ", "Порог: -110 дБ", "Уст. мощн.: 10W"}));
}

TEST_F(MostScreens, EachFaultHasItsLineInBitOrderAndReplacesTheWorkingLine) {
    startOnline();
    rigModem.setFaults(0x0F);
    os::delay(driver::CModem::kQueryPeriod + 0.5);
    const Lines shown = state();
    ASSERT_GE(shown.size(), 6u);
    EXPECT_EQ(Lines(shown.begin(), shown.begin() + 6),
              (Lines{"Нет част. прд.", "Нет част. прм.", "Таймаут прд.", "Авария АФУ", "  (НЕТ АНТЕННЫ)", "КСВ: 1.2"}))
        << "the antenna fault once, not again as the modem's state";
}

TEST_F(MostScreens, AModemThatNeverAnsweredSaysSoWithAnEmptyRecord) {
    rigModem.switchOn();
    rigModem.setAnswering(false);
    modem = driver::createModem(driver::CMostModem::kTypeCode, 0);
    os::delay(0.5);
    const Lines shown = state();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Нет модема");
    EXPECT_EQ(shown[1], "КСВ: 0.0") << "no working line under a state text";
    EXPECT_EQ(shown.back(), "Уст. мощн.: 5W");
}

TEST_F(MostScreens, TheBandAndPowerNamesCoverTheCodesWithoutAName) {
    EXPECT_EQ(ui::mostBandName(0x00), "дм"_cp);
    EXPECT_EQ(ui::mostBandName(0x80), "м"_cp);
    EXPECT_EQ(ui::mostBandName(0x40), "???");
    EXPECT_EQ(ui::mostBandName(0xC0), "???");
    EXPECT_EQ(ui::mostPowerName(0), "5W");
    EXPECT_EQ(ui::mostPowerName(2), "20W");
    EXPECT_EQ(ui::mostPowerName(3), "3");
}

TEST_F(MostScreens, TheSetUpDialogStoresPortAndPowerAndRefusesAPowerAboveTwenty) {
    ui::CModemSetupDlg dialog("Настройки"_cp, ui::kServiceMode);
    ui().setHomeScreen(&dialog);
    dialog.execute();
    EXPECT_EQ(dialog.getFieldText(1), "0") << "the serial device of the test's settings";
    EXPECT_EQ(dialog.getFieldText(2), "05");
    EXPECT_EQ(dialog.getFieldText(3), "1");
    dialog.selectValue(3);
    press(Key::Digit3);
    press(Key::Enter);
    EXPECT_EQ(kernel::mainSettings().getInt("Comm", "MostTxPower", -1), 1) << "code 3 is refused";
    ui().paint();
    dialog.execute();
    dialog.selectValue(2);
    for (const Key key : {Key::Digit1, Key::Digit2}) press(key);
    dialog.selectValue(3);
    press(Key::Digit2);
    press(Key::Enter);
    EXPECT_EQ(controller::mostCom(), 12);
    EXPECT_EQ(kernel::mainSettings().getInt("Comm", "MostCOM", -1), 12);
    EXPECT_EQ(kernel::mainSettings().getInt("Comm", "MostTxPower", -1), 2);
}

}  // namespace
