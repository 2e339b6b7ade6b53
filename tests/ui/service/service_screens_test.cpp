// The setting dialogs and service windows of the settings, debugging and diagnostics menus, driven by their keys as
// the user-interface task hands them on.
#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "controller/settings/brake_settings.h"
#include "controller/settings/controller_settings.h"
#include "drivers/emulator/train_emulator.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/sensors.h"
#include "integrator/corrector/corrector.h"
#include "kernel/logs/log_registry.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/statistics.h"
#include "kernel/util/text.h"
#include "sensors/sensors.h"
#include "support/own_process.h"
#include "ui/cabdisplay/fig_suppl.h"
#include "ui/cabdisplay/txt_suppl.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/core/sound.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/service/debug_screens.h"
#include "ui/service/settings_dialogs.h"
#include "ui/service/setup_dialogs.h"
#include "ui/service/test_process.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(ServiceScreens);

namespace {

using ui::Key;
using util::cp1251::fromUtf8;
using util::cp1251::toUtf8;

class ServiceScreens : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        lang::loadDefault();
        menu.setChild(nullptr, false);
    }
    void TearDown() override {
        ui().setCurrent(nullptr);
        UiFixture::TearDown();
    }
    /// Adds the screen under the test's menu, opens it as the menu does and makes it current.
    template <class Screen>
    Screen& open(std::unique_ptr<Screen> screen) {
        Screen* shown = static_cast<Screen*>(menu.addChild(std::move(screen)));
        ui().setCurrent(shown);
        shown->execute();
        ui().paint();
        return *shown;
    }
    static void keys(std::initializer_list<Key> pressed) {
        for (const Key key : pressed) press(key);
    }
    /// The whole display as the next paint leaves it, UTF-8.
    static std::string shown() {
        ui().paint();
        std::string text;
        for (int row = 0; row < ui::kRows; ++row) text += shownRow(row) + "\n";
        return toUtf8(text);
    }
    /// The display shows the text, wherever its lines were broken.
    static bool shows(std::string_view utf8) {
        ui().paint();
        std::string rows;
        for (int row = 0; row < ui::kRows; ++row) rows += shownRow(row);
        return util::stripBlanks(rows).find(util::stripBlanks(fromUtf8(utf8))) != std::string::npos;
    }

    ui::CUIMenu menu{"Меню"};
};

// ---- settings dialogs ----

TEST_F(ServiceScreens, TheVolumeOpensInPercentAndAcceptingStoresTheFractionAndPlaysAtTheNewVolume) {
    ui::CSound::instance().setVolume(128);
    auto& dialog = open(std::make_unique<ui::CSoundVolumeDlg>("Громкость"_cp, 18));
    EXPECT_EQ(dialog.value(), 50.0) << "128 x 100 / 255 = 50.2";
    ui::CSound::instance().resetLastCode();
    press(Key::Enter);
    EXPECT_EQ(ui::CSound::instance().getVolume(), 128) << "127.5 rounds up";
    EXPECT_EQ(kernel::mainSettings().getDouble("interface", "sound_volume", 0.0), 0.5);
    EXPECT_EQ(ui::CSound::instance().getLastCode(), 576);
    EXPECT_TRUE(shows("Хорошо")) << shown();
    EXPECT_TRUE(shows("Параметры сохранены"));

    ui().closePopup();
    open(std::make_unique<ui::CSoundVolumeDlg>("Громкость"_cp, 18));
    keys({Key::Digit3, Key::Enter});
    EXPECT_EQ(ui::CSound::instance().getVolume(), 77) << "30 % of 255 = 76.5";
}

TEST_F(ServiceScreens, TheRunIntensityPreviewsTheTargetSpeedAndSetsTheFractionOnAccept) {
    // The route's highest limit: 90 km/h before a route is loaded.
    controller::setVLimCoef(0.98);
    auto& dialog = open(std::make_unique<ui::CRunIntensityDlg>("Интенс.движения"_cp));
    EXPECT_EQ(dialog.value(), 100.0) << "above 97 % it opens at 100";
    EXPECT_EQ(shownRow(0), kelvo::test::row20(fromUtf8("Интенс.движения")));

    controller::setVLimCoef(0.8);
    dialog.execute();
    EXPECT_EQ(dialog.value(), 80.0);
    EXPECT_TRUE(shows("средняя скорость:")) << shown();
    EXPECT_TRUE(shows("можно 90 км/ч"));
    EXPECT_TRUE(shows("задана 72 км/ч"));
    press(Key::Digit5);
    EXPECT_TRUE(shows("задана 45 км/ч")) << "the preview follows every change";
    EXPECT_DOUBLE_EQ(controller::getVLimCoef(), 0.8) << "nothing is set before the accept";
    press(Key::Enter);
    EXPECT_DOUBLE_EQ(controller::getVLimCoef(), 0.5);
    EXPECT_TRUE(shows("Интенсивность изменена")) << shown();
    EXPECT_EQ(kernel::mainSettings().getDouble("controller", "driving_intensity", 0.0), 0.5);
}

TEST_F(ServiceScreens, TheCabPictureDialogKeepsItsScalesInRange) {
    auto& dialog = open(std::make_unique<ui::CSimScreenDlg>("Настр.экрана СИМ"_cp));
    const auto typed = [&](std::uint16_t field, std::initializer_list<Key> digits) {
        dialog.selectValue(field);
        keys(digits);
        return dialog.findValue(field)->isValid();
    };
    EXPECT_TRUE(typed(ui::CSimScreenDlg::kPathScale, {Key::Digit0, Key::Digit0})) << "0 keeps the figure's own span";
    EXPECT_FALSE(typed(ui::CSimScreenDlg::kCurrentScale, {Key::Digit0, Key::Digit0}))
        << "a bar 0 A wide would show as one and count as none";
    EXPECT_TRUE(typed(ui::CSimScreenDlg::kCurrentScale, {Key::Digit2, Key::Digit5}));
    EXPECT_FALSE(typed(ui::CSimScreenDlg::kSpeedScale, {Key::Digit0, Key::Digit0}));
    EXPECT_TRUE(typed(ui::CSimScreenDlg::kSpeedScale, {Key::Digit0, Key::Digit3}));
    dialog.selectValue(ui::CSimScreenDlg::kLimitHighlight);
    press(Key::Digit1);
    const bool highlight = dialog.getBoolValue(ui::CSimScreenDlg::kLimitHighlight);
    press(Key::Enter);
    EXPECT_EQ(ui::GuiVora_FigSuppl::instance().getMinHeightRange(), 0);
    EXPECT_EQ(ui::GuiVora_TxtSuppl::instance().getCurrentScale(), 25);
    EXPECT_EQ(ui::GuiVora_TxtSuppl::instance().getSpeedScale(), 3);
    EXPECT_EQ(ui::separateVlimCurves.load(), highlight);
    EXPECT_TRUE(shows("Параметры изменены")) << shown();
}

TEST_F(ServiceScreens, TheMessageDialogPlaysEachNumberItStepsToAndOffersItEvenOutOfRange) {
    auto& dialog = open(std::make_unique<ui::CMessageCodeDlg>("Код сообщения..."_cp));
    EXPECT_EQ(dialog.getIntValue(1), 550);
    keys({Key::Up, Key::Enter2, Key::Down2});
    EXPECT_EQ(dialog.getIntValue(1), 551);
    EXPECT_EQ(ui::CSound::instance().getLastCode(), 551);
    keys({Key::Digit8, Key::Digit0, Key::Digit0, Key::Up2});
    EXPECT_EQ(ui::CSound::instance().getLastCode(), 801);
    EXPECT_EQ(dialog.getIntValue(1), 801);
    EXPECT_NE(shown().find("801"), std::string::npos);
    press(Key::Enter);
    EXPECT_TRUE(shows("Недопустимое значение")) << "the field's range refuses it";
    ui().closePopup();
    ui::CSound::instance().resetLastCode();
    keys({Key::Back2, Key::Enter});
    EXPECT_EQ(ui::CSound::instance().getLastCode(), 800) << "accepting plays the field's number";
}

// ---- service windows ----

TEST_F(ServiceScreens, NineNineTogglesTheBrakingSetOnceAndAThirdNineStartsAfresh) {
    auto& screen = open(std::make_unique<ui::CCorrectorScr>("Корректор сопр."_cp));
    EXPECT_TRUE(shows("Корректор не запущен"));
    controller::setEnabledPneumatic(true);
    const bool before = ui::switchBraking(false);
    keys({Key::Digit9, Key::Digit9});
    EXPECT_NE(ui::switchBraking(false), before);
    press(Key::Digit9);
    EXPECT_NE(ui::switchBraking(false), before) << "the third 9 only begins a new pair";
    press(Key::Digit9);
    EXPECT_EQ(ui::switchBraking(false), before);

    // 9 then 1 switches pneumatic braking on, and leaves it on when it is on.
    for (int round = 0; round < 2; ++round) {
        keys({Key::Digit9, Key::Digit1});
        EXPECT_TRUE(controller::isEnabledPneumatic()) << "round " << round;
    }
    EXPECT_EQ(ui().current(), &screen);
}

TEST_F(ServiceScreens, ZeroZeroTogglesTheTractionDeviceAndFiveFiveTheCorrector) {
    open(std::make_unique<ui::CCorrectorScr>("Корректор сопр."_cp));
    const bool active = condevs::traction::isActive();
    keys({Key::Digit0, Key::Digit0});
    EXPECT_NE(condevs::traction::isActive(), active);
    press(Key::Digit0);
    EXPECT_NE(condevs::traction::isActive(), active) << "the third 0 only begins a new pair";
    press(Key::Digit0);
    EXPECT_EQ(condevs::traction::isActive(), active);

    ASSERT_NE(corrector::start(), nullptr);
    const bool enabled = corrector::isEnabled();
    const bool logging = corrector::isLogging();
    keys({Key::List, Key::List});
    EXPECT_NE(corrector::isEnabled(), enabled);
    EXPECT_EQ(corrector::isLogging(), logging) << "each 5 inverts the logging as well";
    press(Key::List);
    EXPECT_NE(corrector::isEnabled(), enabled) << "the third 5 only begins a new pair";
    EXPECT_NE(corrector::isLogging(), logging);
    press(Key::List);
    EXPECT_EQ(corrector::isEnabled(), enabled);
    // A pair broken by another key is none.
    keys({Key::Digit0, Key::Digit1, Key::Digit0});
    EXPECT_EQ(condevs::traction::isActive(), active);
    corrector::destroy();
}

TEST_F(ServiceScreens, TheEmulationWindowMovesEitherCoordinateToTheOther) {
    TrainEmu::CTrainEmulator& emulator = TrainEmu::trainEmulator();
    emulator.setX(12345.0);
    sensors::dps::setX(2000.0, true);
    open(std::make_unique<ui::CEmulationScr>("Настр.эмулятора"_cp));
    EXPECT_EQ(shownRow(0).substr(0, 12), "emu x:12.345");
    EXPECT_EQ(shownRow(1).substr(0, 11), "dps x:2.000");
    EXPECT_EQ(shownRow(3), "1-emu=dps  3-dps=emu");
    press(Key::Digit3);
    EXPECT_DOUBLE_EQ(sensors::dps::x(), 12345.0);
    emulator.setX(500.0);
    press(Key::Digit1);
    EXPECT_DOUBLE_EQ(emulator.getX(), 12345.0);
}

TEST_F(ServiceScreens, TheMonitoringWindowOpensTheBrakeUnitKeyWindowByItsOne) {
    kelvo::test::ProbeScreen diagnostics{"Диагностика"};
    ui::createMonitoringMenu(diagnostics);
    ASSERT_EQ(diagnostics.items().size(), 1u);
    ui::CUIScreen* monitor = diagnostics.items().front().get();
    EXPECT_EQ(toUtf8(monitor->getTitle()), "Контроль обор-ия");
    ui().setCurrent(monitor);
    monitor->execute();
    EXPECT_TRUE(shows("БДУ_39 +")) << shown();
    press(Key::Digit1);
    ASSERT_NE(ui().current(), monitor);
    EXPECT_EQ(toUtf8(ui().current()->getTitle()), "БДУ_39");
    EXPECT_TRUE(shows("Исправен")) << shown();
}

TEST_F(ServiceScreens, TheStatisticsShowTheGroupsOfTheModeAndKeyFiveResetsThem) {
    CStatistics table("МОСТ"_cp);
    table.addGroup("link", 1, ui::kDriverMode);
    table.addGroup("debug", 2, 32);  // the service bit
    table.count("link", "sent", 7);
    table.count("debug", "lost", 3);
    ui::UserInterface::setMode(ui::kDriverMode);
    auto& screen = open(std::make_unique<ui::CStatisticsScr>("Статистика"_cp, table));
    const std::string text = toUtf8(screen.getText());
    EXPECT_EQ(shownRow(0), kelvo::test::row20(fromUtf8("Статистика МОСТ")));
    EXPECT_NE(text.find("sent: 7"), std::string::npos) << text;
    EXPECT_EQ(text.find("lost"), std::string::npos) << "a service group is not the driver's";
    EXPECT_NE(text.find("огр - сброс статистики"), std::string::npos) << text;
    press(Key::List);
    EXPECT_EQ(table.get("link", "sent"), 0);
    EXPECT_EQ(toUtf8(screen.getText()).find("sent"), std::string::npos);
}

// ---- set-up dialogs ----

TEST_F(ServiceScreens, WithoutASwitchFileOnlyTheSpeedCorrectionIsEditable) {
    auto& dialog = open(std::make_unique<ui::CDpsSetupDlg>("Параметры ДПС"_cp));
    EXPECT_FALSE(dialog.isEditable());
    EXPECT_EQ(dialog.values().size(), 1u);
    EXPECT_EQ(dialog.selectedId(), 1) << "the correction is field 1";
    EXPECT_TRUE(shows("бандаж Каб1: 1240 мм")) << shown();
    EXPECT_TRUE(shows("вставьте картридж"));
    keys({Key::Digit0, Key::Digit2, Key::Enter});
    EXPECT_DOUBLE_EQ(controller::velocityCoef(), 2 / 3.6);
    EXPECT_DOUBLE_EQ(kernel::mainSettings().getDouble("controller", "velocityCoef", 0.0), 2.0);
    EXPECT_DOUBLE_EQ(controller::bandageDiameter(1), 1.24) << "the tyres stay";
}

TEST_F(ServiceScreens, WithTheDebugFileBothTyresAreSetAndTheSensorFollowsWithoutMovingTheCoordinate) {
    put("data/DEBUG.ini", "");
    sensors::dps::setX(5000.0, true);
    auto& dialog = open(std::make_unique<ui::CDpsSetupDlg>("Параметры ДПС"_cp));
    ASSERT_TRUE(dialog.isEditable());
    keys({Key::Digit1, Key::Digit1, Key::Digit3, Key::Digit9});
    EXPECT_FALSE(dialog.findValue(ui::CDpsSetupDlg::kTyre1)->isValid()) << "1139 mm is below the range";
    press(Key::Down);
    EXPECT_TRUE(shows("Недопустимое значение"));
    ui().closePopup();
    keys({Key::Digit1, Key::Digit2, Key::Digit5, Key::Digit0, Key::Down});
    keys({Key::Digit1, Key::Digit2, Key::Digit5, Key::Digit0, Key::Enter});
    EXPECT_DOUBLE_EQ(sensors::dps::rim(), 1.25);
    EXPECT_DOUBLE_EQ(sensors::dps::x(), 5000.0);
    EXPECT_DOUBLE_EQ(controller::bandageDiameter(1), 1.25);
    EXPECT_DOUBLE_EQ(controller::bandageDiameter(2), 1.25);
    EXPECT_EQ(kernel::mainSettings().getInt("bandages", "bandageSect1", 0), 1250);
    EXPECT_EQ(kernel::mainSettings().getInt("bandages", "bandageSect2", 0), 1250);
    EXPECT_TRUE(shows("параметры изменены")) << shown();
}

TEST_F(ServiceScreens, LevelSevenSilencesACategoryAndTheFlagsAreStoredWhereTheyAreReadBack) {
    auto& dialog = open(std::make_unique<ui::COutputSettingsDlg>("Логи"_cp));
    dialog.selectValue(3);
    press(Key::Digit7);
    dialog.selectValue(ui::COutputSettingsDlg::kColours);
    const bool colours = !dialog.getBoolValue(ui::COutputSettingsDlg::kColours);
    press(Key::Digit1);
    ASSERT_EQ(dialog.getBoolValue(ui::COutputSettingsDlg::kColours), colours);
    press(Key::Enter);
    EXPECT_EQ(logs::CLogRegistry::instance().stream(3).getThreshold(), logs::Off);
    EXPECT_EQ(kernel::mainSettings().getString("Logs", "drv", ""), "off");
    EXPECT_EQ(kernel::mainSettings().getBool("controller", "AnsiTerminalColours", !colours), colours);
    EXPECT_EQ(controller::isAnsiTerminalColours(), colours);
    EXPECT_TRUE(shows("параметры изменены")) << shown();

    ui().closePopup();
    open(std::make_unique<ui::COutputSettingsDlg>("Логи"_cp));
    EXPECT_NE(shown().find("drv      :7  off"), std::string::npos) << "the level's name as it now is\n" << shown();
}

// ---- the timing test ----

TEST_F(ServiceScreens, AStepTwentyMillisecondsLateWritesADifOfTwenty) {
    ui::TestProc& task = ui::TestProc::instance();
    (void)task.stepLine(10.0);
    EXPECT_EQ(task.stepLine(10.12), "dt:0.12\t dif = 20 milisec");
}

TEST_F(ServiceScreens, TheSwitchRunsTheTimingTestTenStepsASecondUntilSwitchedOffOrShutDown) {
    EXPECT_FALSE(ui::testProcessSwitch(false));
    EXPECT_TRUE(ui::testProcessSwitch(true));
    os::delay(1.05);
    EXPECT_FALSE(ui::testProcessSwitch(true));
    const std::string log = contentOf("bin/tproc.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 10) << log;
    EXPECT_NE(log.find("dt:0.1"), std::string::npos) << log;

    EXPECT_TRUE(ui::testProcessSwitch(true));
    ui::stopServiceTasks();
    EXPECT_FALSE(ui::testProcessSwitch(false));
}

}  // namespace
