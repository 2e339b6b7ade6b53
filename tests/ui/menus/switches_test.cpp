// The switch functions of the setting and debugging menus: what each flips, what it stores and what it tells the
// driver.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/settings/brake_settings.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/text.h"
#include "sensors/positioning/gps_manager.h"
#include "ui/core/lang.h"
#include "ui/menus/builders.h"
#include "ui/menus/entries.h"
#include "ui/ui_fixture.h"

namespace {

using util::cp1251::fromUtf8;

// The tests call the switch functions directly; only the last one goes through a built menu. A
// switch called with true flips its state and returns the new one, called with false it returns
// the current state and changes nothing. The tests check that return value against the
// controller's own getter and, where the state is stored, against the key in the main settings.
class Switches : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        lang::loadDefault();
        // The interface gets only a pointer to the screen, so home is a member of the fixture: it
        // lives until after TearDown.
        ui().setHomeScreen(&home);
    }
    /// The popup shows the text, wherever its lines were broken; the popup is closed afterwards.
    static bool popupShows(std::string_view utf8) {
        ui().paint();
        std::string text;
        // The rows are joined without a separator, so a word cut at the end of a row is whole
        // again. The padding of the rows goes with the blanks, which are stripped on both sides of
        // the comparison.
        for (int row = 0; row < ui::kRows; ++row) text += shownRow(row);
        ui().closePopup();
        return util::stripBlanks(text).find(util::stripBlanks(fromUtf8(utf8))) != std::string::npos;
    }
    // Sets the three flags that switching the braking off clears together, so that each part of a
    // test starts from a known combination.
    static void setBraking(bool pneumatic, bool electro, bool checks) {
        controller::setEnabledPneumatic(pneumatic);
        controller::set_enabled_electro(electro);
        controller::setEnabledBrkChk(checks);
    }
    kelvo::test::ProbeScreen home{"Home"};
};

TEST_F(Switches, BrakingComesBackPneumaticOnlyWhenItWasPneumaticBefore) {
    // The remembered flag only ever becomes true, so the electric-only case goes first.
    setBraking(false, true, false);
    // Electric braking alone already counts as braking being on, so this flip switches off and
    // returns false.
    EXPECT_FALSE(ui::switchBraking(true));
    EXPECT_FALSE(controller::isEnabledElectro());
    EXPECT_FALSE(ui::switchBraking(true)) << "nothing was pneumatic before: nothing comes back";

    setBraking(true, false, true);
    EXPECT_FALSE(ui::switchBraking(true));
    EXPECT_FALSE(controller::isEnabledPneumatic());
    EXPECT_FALSE(controller::isEnabledBrkChk());
    // The default is the opposite of the expected value here and in the checks like it, so a key
    // that was never written fails the test instead of passing by its default.
    EXPECT_FALSE(kernel::mainSettings().getBool("ControllerBrake", "enabled_pneumatic", true));
    EXPECT_TRUE(ui::switchBraking(true));
    EXPECT_TRUE(controller::isEnabledPneumatic());
    EXPECT_FALSE(controller::isEnabledElectro());
    EXPECT_FALSE(controller::isEnabledBrkChk()) << "brake checks are switched on one by one";
    EXPECT_TRUE(kernel::mainSettings().getBool("ControllerBrake", "enabled_pneumatic", false));
    EXPECT_TRUE(ui::switchBraking(false)) << "false only reports";
}

TEST_F(Switches, TheForecastIsOnInAnyModeButZero) {
    // Any mode but zero reads as on. The flip goes from 2 to 0, and the next one gives 3, not 2:
    // the mode in use before is not remembered.
    controller::setForecastMode(2);
    EXPECT_TRUE(ui::switchForecast(false));
    EXPECT_EQ(controller::getForecastMode(), 2);
    EXPECT_FALSE(ui::switchForecast(true));
    EXPECT_EQ(controller::getForecastMode(), 0);
    EXPECT_TRUE(ui::switchForecast(true));
    EXPECT_EQ(controller::getForecastMode(), 3);
}

TEST_F(Switches, FlagsOfTheControllerAreFlippedAndStoredUnderTheirKeys) {
    // One switch with the getter of the flag it flips, and the section and key under which the
    // flag is stored. The sections differ from flag to flag, so each row names its own.
    struct Case {
        bool (*flip)(bool);
        bool (*state)();
        const char* section;
        const char* key;
    };
    const std::vector<Case> cases = {
        {ui::switchBrakeCheck, controller::isEnabledBrkChk, "ControllerBrake", "enabled_BrkChk"},
        {ui::switchCoasting, controller::isEnabledPodkat, "ControllerBrake", "enabled_Podkat"},
        {ui::switchSpeedFilter, controller::isFiltrVelocity, "controller", "FiltrVelocity"},
        {ui::pmrsSwitch, controller::isEnabledPmrs, "ControllerBrake", "enabled_pmrs"},
        {ui::registrationLogSwitch, controller::isRegistrationLog, "controller", "RegistrationLog"},
        {ui::switchElectroBraking, controller::isEnabledElectro, "ControllerBrake", "enabled_electro"},
        {ui::switchComboBraking, controller::isEnabledCombo, "ControllerBrake", "enabled_combo"},
        {ui::switchManualElectroBraking, controller::isEnabledManualElectro, "ControllerBrake",
         "enabled_manual_electro"},
        {ui::switchManualExtStep, controller::isEnabledManualExtStep, "ControllerBrake", "enabled_manual_ext_step"},
        {ui::switchSchedule, controller::isScheduleEnabled, "controller", "Schedule"},
        {ui::switchScheduleNullification, controller::isScheduleNullification, "controller", "Schedule_nullification"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The starting value is read, not assumed, and two flips bring it back. With a flag that
        // starts false, flip(false) gives false, the first flip(true) gives true and stores true,
        // the second gives false and stores false.
        const bool before = c.state();
        EXPECT_EQ(c.flip(false), before);
        EXPECT_EQ(c.flip(true), !before);
        EXPECT_EQ(c.state(), !before);
        EXPECT_EQ(kernel::mainSettings().getBool(c.section, c.key, before), !before);
        EXPECT_EQ(c.flip(true), before);
        EXPECT_EQ(kernel::mainSettings().getBool(c.section, c.key, !before), before);
    }
}

TEST_F(Switches, DrivingByTheScheduleSwitchedOffByHandDoesNotComeBackByItself) {
    controller::setScheduleEnabled(false);
    // The automatic enabling is set while the schedule is off, so the test can tell the two flips
    // apart: switching on must keep it, switching off must clear it.
    controller::setScheduleAutoEnable();
    EXPECT_TRUE(ui::switchSchedule(true));
    EXPECT_TRUE(controller::isScheduleAutoEnable()) << "switching on leaves the automatic enabling alone";
    EXPECT_FALSE(ui::switchSchedule(true));
    EXPECT_FALSE(controller::isScheduleAutoEnable());
    EXPECT_FALSE(ui::switchScheduleAutoEnable(false));
    EXPECT_TRUE(ui::switchScheduleAutoEnable(true));
}

TEST_F(Switches, TheInterventionLogicFlipsBackAndAsksForARestartEachTime) {
    // The expected values below depend on starting from the direct logic, so any other start ends
    // the test here. The choice is stored as a word, not as a boolean.
    ASSERT_TRUE(controller::isMachinistInterruptDirect());
    EXPECT_FALSE(ui::machinistInterruptLogicSwitch(true));
    EXPECT_EQ(kernel::mainSettings().getString("driver", "logic_machinistInterrupt", ""), "logic_inverse");
    EXPECT_TRUE(ui::machinistInterruptLogicSwitch(true));
    EXPECT_EQ(kernel::mainSettings().getString("driver", "logic_machinistInterrupt", ""), "logic_direct");
    // The request goes to the message history (and the display unit's message frame), once per choice.
    ASSERT_EQ(ui().getMessageCount(), 2);
    for (int n : {0, 1}) EXPECT_EQ(ui::UserInterface::getMessage(n).text, fromUtf8("перегрузите систему !"));
}

TEST_F(Switches, GpsCorrectionIsNotSwitchedOnWithoutCorrectionPoints) {
    sensors::GPSManager::setCorrectionOn(false);
    EXPECT_FALSE(ui::gpsCorrectionSwitch(true));
    EXPECT_TRUE(popupShows("В БД нет данных по GPS коррекции"));
    // Set past the switch, which would refuse without points; this is how the test gets to the
    // state from which it switches off.
    sensors::GPSManager::setCorrectionOn(true);
    EXPECT_FALSE(ui::gpsCorrectionSwitch(true)) << "switching off needs no points";
    EXPECT_FALSE(sensors::GPSManager::isCorrectionOn());
}

TEST_F(Switches, TheInformerStoresItsStateAtEachChoice) {
    informer::init(nullptr);
    // Starts from the active state whatever the settings held, so the first flip must store "off"
    // and the second "on".
    informer::setActive(true);
    EXPECT_FALSE(ui::informerSwitch(true));
    EXPECT_EQ(kernel::mainSettings().getString("interface", "informator", ""), "off");
    EXPECT_TRUE(ui::informerSwitch(true));
    EXPECT_EQ(kernel::mainSettings().getString("interface", "informator", ""), "on");
    informer::destroy();
}

TEST_F(Switches, TheMessagesLineStartsFromTheInformersFlagAndSetsIt) {
    informer::init(nullptr);
    ASSERT_FALSE(informer::isShowMessages()) << "the informer starts with its popups off";
    ui::CUIMenu settings("Настройка"_cp);
    ui::createScreenSoundMenu(settings);
    ui::CUIScreen* messages = nullptr;
    // The line is sought by the start of its title because the part after the colon changes with
    // the state. Titles are held in CP1251 and are converted to UTF-8 before the comparison with
    // the literals.
    for (const auto& item : settings.items().front()->items())
        if (util::cp1251::toUtf8(item->getTitle()).starts_with("Сообщения")) messages = item.get();
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(util::cp1251::toUtf8(messages->getTitle()), "Сообщения:выкл") << "the line tells what the informer does";
    // Executing the line does what choosing it in the menu does: it flips the informer's flag and
    // renews the title, so both are checked after each call.
    messages->execute();
    EXPECT_TRUE(informer::isShowMessages());
    EXPECT_EQ(util::cp1251::toUtf8(messages->getTitle()), "Сообщения:вкл");
    messages->execute();
    EXPECT_FALSE(informer::isShowMessages());
    informer::destroy();
}

}  // namespace
