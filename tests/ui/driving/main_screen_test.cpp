// The main driving screen: its rows before anything else exists, its key sequences and its pages.
#include "ui/driving/main_screen.h"

#include <gtest/gtest.h>

#include "controller/settings/brake_settings.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "storage/limits/vlims.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/ui_fixture.h"

namespace {

using ui::CMainScreen;
using ui::Key;

// Speeds are kept in m/s while the tests speak in km/h: 200 becomes about 55.6.
constexpr double kmh(double v) {
    return v / 3.6;
}

// Gives each test a fresh home screen with no key pending and a limit of 200 km/h, and reads back
// both the screen's own text and what the display shows.
class MainScreen : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The language files must be in place before the default language is loaded from them.
        putDemoLanguages();
        lang::loadDefault();
        ui::createHomeScreen("Главный"_cp);
        // The pending key is static and outlives the screen, so a half-entered sequence of an
        // earlier test would otherwise swallow the first key of this one.
        CMainScreen::resetPreviousKey();
        storage::vlims::setOperatingVLim(kmh(200));
        _pneumatic = controller::isEnabledPneumatic();
        _electro = controller::isEnabledElectro();
        _brakeChecks = controller::isEnabledBrkChk();
    }
    // The braking sets the keys switch belong to the process: the next test finds them as this one did.
    void TearDown() override {
        controller::setEnabledPneumatic(_pneumatic);
        controller::set_enabled_electro(_electro);
        controller::setEnabledBrkChk(_brakeChecks);
        UiFixture::TearDown();
    }
    // Casting to a reference throws if the home screen is of another type, so the tests never work
    // on a wrong object.
    static CMainScreen& screen() { return dynamic_cast<CMainScreen&>(*ui().getHomeScreen()); }
    // Splits the screen's text into rows. The text must end with a NUL, which is removed first.
    // Empty rows in between are kept, but a line break at the very end adds no further row.
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        std::string text = screen().getText();
        EXPECT_EQ(text.back(), '\0');
        text.pop_back();
        std::size_t from = 0;
        for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
            out.push_back(text.substr(from, at - from));
        if (from < text.size()) out.push_back(text.substr(from));
        return out;
    }
    /// The row of the pending-key mark and the state marks: the one after the limit row.
    static std::string stateRow() {
        // The loop stops one row early so that a following row always exists. If there is no limit
        // row the result is empty, and the callers' comparisons fail instead of reading past the
        // end.
        const auto rows = lines();
        for (std::size_t i = 0; i + 1 < rows.size(); ++i)
            if (rows[i].rfind("о:"_cp, 0) == 0) return rows[i + 1];
        return {};
    }
    /// The display shows the text somewhere.
    static bool shows(std::string_view text) {
        for (int row = 0; row < ui::kRows; ++row)
            if (shownRow(row).find(text) != std::string::npos) return true;
        return false;
    }

private:
    bool _pneumatic = false;
    bool _electro = false;
    bool _brakeChecks = false;
};

TEST_F(MainScreen, PaintsItsHeaderBeforeRouteAndControllerExist) {
    // Paints without any command, since no key is pressed. The texts are in a single-byte code, so
    // column numbers can be used as string positions below.
    press(Key::None);
    const auto rows = lines();
    ASSERT_GE(rows.size(), 7u);
    // No section is defined in the bare installation: the cartridge prompt comes first.
    EXPECT_EQ(rows[0], "вставьте картридж !"_cp);
    EXPECT_EQ(rows[1].rfind("к:"_cp, 0), 0u) << rows[1];
    EXPECT_EQ(rows[2].rfind("с:"_cp, 0), 0u) << rows[2];
    EXPECT_EQ(rows[3].rfind("р:["_cp, 0), 0u) << rows[3];
    EXPECT_EQ(rows[4].rfind("о:"_cp, 0), 0u) << rows[4];
    EXPECT_EQ(rows[3].substr(0, 10), std::string("р:["_cp) + "      ]")
        << "the target field is ten columns, empty without a controller";
    EXPECT_EQ(rows[3].substr(10), "<выкл>"_cp) << "then the traction state: the control devices do not answer";
    EXPECT_EQ(kelvo::test::UiFixture::shownRow(1).substr(0, 2), "к:"_cp);
}

// Columns 10 to 18 hold the clock and column 19 the spinner. Fractions of a second are cut and not
// rounded: 86399.9 must stay 23:59:59, as rounding would give 24:00:00.
TEST_F(MainScreen, AloneRowKShowsTheTimeOfDayInItsNineColumnsBeforeTheSpinner) {
    // A locomotive without partner, tail unit or coupling: the field holds the clock, "hh:mm:ss" and a blank.
    for (const auto& [seconds, text] : {std::pair{9 * 3600 + 5 * 60 + 7.4, "09:05:07 "},
                                        {0.0, "00:00:00 "},
                                        {23 * 3600 + 59 * 60 + 59.9, "23:59:59 "},
                                        {12 * 3600 + 30.0, "12:00:30 "}}) {
        os::setDayTime(seconds);
        const auto rows = lines();
        ASSERT_GE(rows.size(), 2u);
        ASSERT_EQ(rows[1].size(), 20u) << rows[1];
        EXPECT_EQ(rows[1].substr(10, 9), text) << rows[1];
        // The spinner moves on between paintings, so any of its four characters will do.
        EXPECT_NE(std::string_view("|/-\\").find(rows[1][19]), std::string_view::npos) << rows[1];
    }
}

TEST_F(MainScreen, KeyFiveThenADigitSetsTheOperatingLimitAndEndsTheSequence) {
    // A digit means tens of km/h, except that 1 stands for 15; 0 sets a limit of zero and does not
    // lift it.
    for (const auto& [digit, limit] : {std::pair{3, 30.0}, {0, 0.0}, {1, 15.0}, {9, 90.0}}) {
        press(Key::List);
        EXPECT_EQ(stateRow().rfind("(огр)["_cp, 0), 0u) << stateRow();
        press(ui::digitKey(digit));
        EXPECT_NEAR(storage::vlims::getOperatingVLim(), kmh(limit), 1e-9) << digit;
        EXPECT_EQ(CMainScreen::previousKey(), Key::None);
    }
    // The last digit left the limit at 90 km/h, so finding 200 here proves that the second press
    // changed it.
    press(Key::List);
    press(Key::List);
    EXPECT_NEAR(storage::vlims::getOperatingVLim(), kmh(200), 1e-9) << "key 5 twice lifts the limit";
    press(Key::Digit3);
    // The finished sequence must not claim this digit: it becomes the first key of a new one.
    EXPECT_EQ(CMainScreen::previousKey(), Key::Digit3) << "a fresh key after the sequence";
    EXPECT_EQ(stateRow().rfind("(3)["_cp, 0), 0u);
}

TEST_F(MainScreen, SixThreeTogglesTheExtendedModeWithAPopup) {
    press(Key::Digit6);
    EXPECT_EQ(stateRow().rfind("(6)["_cp, 0), 0u) << stateRow();
    press(Key::Digit3);
    EXPECT_EQ(ui::UserInterface::getMode(), ui::kExtendedMode);
    EXPECT_TRUE(shows("РАСШИРЕННЫЙ РЕЖИМ"_cp));
    EXPECT_TRUE(shows("ВКЛЮЧЕН"_cp));
    // A row that starts with the bracket of the state marks has no pending-key mark in front of
    // it.
    EXPECT_EQ(stateRow().rfind("["), 0u) << "the mark is gone: " << stateRow();
    // The same two keys lead back, so the sequence is a toggle and not a command to switch on.
    press(Key::Digit6);
    press(Key::Digit3);
    EXPECT_EQ(ui::UserInterface::getMode(), ui::kDriverMode);
    EXPECT_TRUE(shows("ВЫКЛЮЧЕН"_cp));
}

TEST_F(MainScreen, PageKeysWalkTheAvailablePagesRound) {
    // In the driver's mode without schedule, coupling or distributed traction: pages 0, 1, 9 and 11.
    for (const int expected : {1, 9, 11, 0}) {
        press(Key::Enter2);
        EXPECT_EQ(screen().currentPage(), expected);
    }
    for (const int expected : {11, 9}) {
        press(Key::Down2);
        EXPECT_EQ(screen().currentPage(), expected);
    }
    // The mode changes while page 9 is open. From there Back2 now reaches page 3, which the
    // earlier round passed over.
    ui::UserInterface::setMode(ui::kServiceMode);
    press(Key::Back2);
    EXPECT_EQ(screen().currentPage(), 3) << "the forecast page exists in the full service mode";
}

// The digit does two things at once: it turns to the set-point page and is carried out there, so
// the driver need not press it again. The value is compared with the one read before, as its start
// is not fixed by the fixture.
TEST_F(MainScreen, ASetpointDigitSwitchesToTheSetpointPageAndActsThere) {
    const double dangerous = controller::getIUstDangerous();
    ASSERT_EQ(screen().currentPage(), 0);
    press(Key::Digit4);
    EXPECT_EQ(screen().currentPage(), CMainScreen::kSetpointPage);
    EXPECT_DOUBLE_EQ(controller::getIUstDangerous(), dangerous - 50.0);
    EXPECT_EQ(lines().at(7).rfind("уставка: "_cp, 0), 0u) << lines().at(7);

    press(Key::Enter2);  // page 9
    press(Key::Digit9);
    // After 9 the digit 4 completes a sequence. Were it taken as a set-point key, the page would
    // change from 9.
    press(Key::Digit4);  // the second key of a pending sequence is no set-point key
    EXPECT_EQ(screen().currentPage(), 9);
}

TEST_F(MainScreen, APopupOnShowTakesTheMessagePageAndKeepsItUntilItsTimePasses) {
    EXPECT_FALSE(screen().isPageAvailable(CMainScreen::kMessagePage)) << "no message yet";
    // The message page becomes available only with the first message, which also brings it to the
    // front without a key.
    ui::UserInterface::message("Внимание"_cp, "Тест"_cp, 3, 0, 1, 0);
    const auto rows = lines();
    EXPECT_EQ(screen().shownPage(), CMainScreen::kMessagePage);
    EXPECT_EQ(rows.at(rows.size() - 2), "Внимание"_cp);
    EXPECT_EQ(rows.back(), "Тест"_cp);
    press(Key::Enter2);
    EXPECT_EQ(screen().currentPage(), CMainScreen::kMessagePage) << "pinned while on show";
    // Lets the popup's time run out, after which the same key that was held back before turns the
    // page.
    os::delay(10.0);
    press(Key::Enter2);
    EXPECT_NE(screen().currentPage(), CMainScreen::kMessagePage) << "free once its time has passed";
    EXPECT_TRUE(screen().isPageAvailable(CMainScreen::kMessagePage)) << "the page stays for later";
}

TEST_F(MainScreen, TheExtendedModeShowsTheDetailedTargetInTenColumns) {
    ui::UserInterface::setMode(ui::kExtendedMode);
    const auto rows = lines();
    ASSERT_GE(rows.size(), 4u);
    // The ten columns keep their width even when they have nothing to show, so the traction state
    // still starts at column 10.
    EXPECT_EQ(rows[3].substr(0, 10), std::string(10, ' ')) << "no \"р:[\" frame: " << rows[3];
    EXPECT_EQ(rows[3].substr(10), "<выкл>"_cp);
}

TEST_F(MainScreen, NineThenADigitSwitchesTheBrakingSets) {
    // All three sets start switched on, because the keys toggle them and the steps below depend on
    // the state before each one.
    controller::setEnabledPneumatic(true);
    controller::set_enabled_electro(true);
    controller::setEnabledBrkChk(true);
    // Enters one complete sequence and checks both ends of it: the mark while the second key is
    // awaited, and no pending key afterwards.
    const auto nine = [](Key second) {
        press(Key::Digit9);
        EXPECT_EQ(stateRow().rfind("(9)["_cp, 0), 0u) << stateRow();
        press(second);
        EXPECT_EQ(CMainScreen::previousKey(), Key::None) << "the sequence is used up";
    };
    // 9-1 and 9-2 each switch off their own set and leave the other alone, so only the brake
    // checks remain.
    nine(Key::Digit1);
    EXPECT_FALSE(controller::isEnabledPneumatic());
    nine(Key::Digit2);
    EXPECT_FALSE(controller::isEnabledElectro());
    EXPECT_TRUE(controller::isEnabledBrkChk());
    // From brake checks only, with pneumatic braking never on when braking went off: off, then nothing returns.
    nine(Key::Digit9);
    EXPECT_FALSE(controller::isEnabledBrkChk());
    nine(Key::Digit9);
    EXPECT_FALSE(controller::isEnabledPneumatic());
    EXPECT_FALSE(controller::isEnabledBraking());
    // From pneumatic braking only: off, then pneumatic braking comes back alone.
    nine(Key::Digit1);
    nine(Key::Digit9);
    EXPECT_FALSE(controller::isEnabledPneumatic());
    nine(Key::Digit9);
    EXPECT_TRUE(controller::isEnabledPneumatic());
    EXPECT_FALSE(controller::isEnabledElectro());
    EXPECT_FALSE(controller::isEnabledBrkChk());
}

TEST_F(MainScreen, RollUpByThreeZeroOnlyInTheExtendedMode) {
    const bool before = controller::isEnabledPodkat();
    // In the driver's mode the sequence is still recognised and used up, so the zero does not stay
    // behind as the start of another one.
    press(Key::Digit3);
    press(Key::Digit0);
    EXPECT_EQ(controller::isEnabledPodkat(), before) << "used up without effect in the driver's mode";
    EXPECT_EQ(CMainScreen::previousKey(), Key::None);
    ui::UserInterface::setMode(ui::kExtendedMode);
    press(Key::Digit3);
    press(Key::Digit0);
    // Compared with the state found at the start, since the fixture does not set this one.
    EXPECT_EQ(controller::isEnabledPodkat(), !before);
}

TEST_F(MainScreen, DigitsOnTheForecastPageChooseTheForecastMode) {
    // The mode has to be set first: without it the page is not available, and the loop that pages
    // forward to it would never end.
    ui::UserInterface::setMode(ui::kServiceMode);
    while (screen().currentPage() != CMainScreen::kForecastPage) press(Key::Enter2);
    // The digits follow no arithmetic rule, so each pair is spelled out: 7 chooses mode 1, 4
    // chooses mode 5 and 0 chooses mode 0.
    for (const auto& [digit, mode] : {std::pair{7, 1}, {8, 2}, {5, 3}, {6, 4}, {4, 5}, {2, 6}, {9, 7}, {0, 0}}) {
        // -1 is none of the modes, so a digit that does nothing cannot pass by finding the right
        // mode already set.
        controller::setForecastMode(-1);
        press(ui::digitKey(digit));
        EXPECT_EQ(controller::getForecastMode(), mode) << "digit " << digit;
        EXPECT_EQ(screen().currentPage(), CMainScreen::kForecastPage) << "no jump to the set-point page";
        // Without this the next digit could be taken as the second key of a sequence, such as 9
        // followed by 0.
        CMainScreen::resetPreviousKey();
    }
    // A valid mode is set beforehand, so the check shows that the two digits leave it alone.
    controller::setForecastMode(4);
    press(Key::Digit1);
    press(Key::Digit3);
    EXPECT_EQ(controller::getForecastMode(), 4) << "digits 1 and 3 choose no mode";
}

}  // namespace
