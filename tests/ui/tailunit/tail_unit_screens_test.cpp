// The tail unit's operating screens, keys in and text out, over a scripted unit (or the stand's simulator where the
// test needs the unit's own behaviour): the blow-through from the tail, the valve-control switch, the direct commands
// with their key hints, the before-departure test and the status page.
#include "ui/tailunit/tail_unit_screens.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/bhv/bhv_before_run.h"
#include "drivers/bhv/bhv_config.h"
#include "drivers/bhv/bhv_kkm_braking.h"
#include "kernel/settings/ini_file.h"
#include "support/own_process.h"
#include "tail_unit_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(TailUnitScreens);

namespace {

using driver::bhv::BhvDevice;
using kelvo::test::kAtm;
using ui::Key;
using Lines = std::vector<std::string>;

// The tests make a unit current, press keys and compare the command posted to the unit with the
// text of the screen. lines() asks the screen for its text directly, so it works without painting
// and even when the screen is not the home screen; shownRow() and shownAttributes() need a paint
// before them. Keys go through the user interface, so a screen must be made the home screen to
// receive them. Waiting with os::delay lets the unit answer and the holds run out.
class TailUnitScreens : public kelvo::test::TailUnitUiFixture {};

// ---- "Проба с хвоста" ----

TEST_F(TailUnitScreens, TheBlowThroughBrakesBelowTheTailAndReleasesAfterItsHold) {
    // The target is the tail pressure less 0.55 atm, but at least 3.4: 4.9 gives 4.35, 3.95 lands
    // exactly on 3.4, and 3.8 is raised to it.
    for (const auto& [tail, target] : {std::pair{3.8, 3.4}, {3.95, 3.4}, {4.9, 4.35}, {5.0, 4.45}})
        EXPECT_DOUBLE_EQ(ui::BhvBlower::targetFor(tail * kAtm), target * kAtm) << "tail " << tail << " atm";

    startUnit(3.8 * kAtm);
    ui::CBhvMainScr screen{"Проба с хвоста"_cp, 0, ui::kDriverMode};
    ui().setHomeScreen(&screen);
    EXPECT_EQ(lines(screen)[3], "<1>продувка с хвоста");
    press(Key::Digit1);
    os::delay(0.1);
    EXPECT_EQ(posted(), std::pair(int{driver::bhv::ServiceBraking}, 340000.0)) << "not 3.25 atm: 3.4 is the lowest";
    ui().paint();
    EXPECT_EQ(shownRow(3), kelvo::test::row20("  идет продувка"_cp));
    // The mark covers the whole width of the row with the running action, and the row above stays
    // plain.
    EXPECT_EQ(shownAttributes(3), std::string(ui::kColumns, ui::kMarkedAttribute));
    EXPECT_EQ(shownAttributes(2), std::string(ui::kColumns, ' '));

    // The two waits close in on the hold of 5.5 s: after 0.1 + 5.3 = 5.4 s the braking still
    // stands, after 5.7 s the release must be posted.
    os::delay(5.3);
    EXPECT_EQ(posted().first, driver::bhv::ServiceBraking) << "held 5.5 s";
    os::delay(0.3);
    EXPECT_EQ(posted().first, driver::bhv::Release);
    EXPECT_FALSE(screen.isBlowing());
    ui().paint();
    // lines() gives the key hint as "<1>", while the painted row has the single byte A1 in its
    // place.
    EXPECT_EQ(shownRow(3), kelvo::test::row20("\xA1" + std::string("продувка с хвоста"_cp)));
    EXPECT_EQ(shownAttributes(3), std::string(ui::kColumns, ' ')) << "the mark goes with the line";
}

TEST_F(TailUnitScreens, ABlowThroughSurvivesItsUnitAndEndsWithItsScreen) {
    // The returned pointer is not kept, so the test itself does not hold the unit alive when it is
    // replaced during the hold.
    startUnit();
    auto screen = std::make_unique<ui::CBhvMainScr>("Проба с хвоста"_cp, 0, ui::kDriverMode);
    ui().setHomeScreen(screen.get());
    press(Key::Digit1);
    os::delay(1.0);
    BhvDevice::replaceDevice(nullptr);  // switched off during the hold
    os::delay(5.0);
    EXPECT_FALSE(screen->isBlowing()) << "the release was skipped, not sent to a freed unit";

    const auto unit = startUnit();
    press(Key::Digit1);
    os::delay(1.0);
    ASSERT_TRUE(screen->isBlowing());
    const double before = os::time();
    // The interface lets go of the screen before it is destroyed, so it keeps no pointer to a dead
    // object. About 1 s of the 5.5 s hold has passed, so the destructor has to end it early and
    // still post the release.
    ui().setHomeScreen(nullptr);
    screen.reset();
    EXPECT_LT(os::time() - before, 0.1) << "the hold is cut short";
    EXPECT_EQ(posted().first, driver::bhv::Release) << "the unit is not left braking";
}

TEST_F(TailUnitScreens, TheMainScreenShowsBothEndsOfTheTrainOrWhyItCannot) {
    const auto unit = startUnit();
    ui::CBhvMainScr screen{"Проба с хвоста"_cp, 0, ui::kDriverMode};
    Lines shown = lines(screen);
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_NE(shown[0].find("]Пр.с хвоста"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[1], "ТМ  5.0  УР 5.0     ");
    // The mark alternates with the unit's cycle counter, odd giving a colon and even a point, so
    // the expected row is built from the counter.
    const std::string mark = unit->getCycleCounter() % 2 != 0 ? ":" : ".";
    EXPECT_EQ(shown[2], "БХВ 4.9 " + mark + " closed   .");
    EXPECT_EQ((Lines{shown.begin() + 3, shown.end()}),
              (Lines{"<1>продувка с хвоста", "", "упр.от крана: с БХВ", "<2> выключить"}));

    unit->answers.store(false);
    // After 16 s without answers the link counts as lost: the pressure turns to dashes and the
    // blow-through hint gives way to the message.
    os::delay(16.0);
    shown = lines(screen);
    EXPECT_EQ((Lines{shown[2], shown[3]}), (Lines{"БХВ -.- .           ", "Нет связи"}));

    // From here the obstacles pile up without being undone, which also tests their order: missing
    // controller data hides the lost link, a missing unit hides both, and an undefined section
    // hides all of them.
    brake::thePneumoBrakeController().setCommand(condevs::PneumoCmd{}, brake::SourceAutoDrive);
    EXPECT_EQ(lines(screen), Lines{"НЕТ ДАННЫХ ОТ ККМ"});
    BhvDevice::replaceDevice(nullptr);
    EXPECT_EQ(lines(screen), Lines{"БХВ ВЫКЛЮЧЕН"});
    driver::SectionState::instance().setSection(driver::SectionState::kUndefined);
    EXPECT_EQ(lines(screen), Lines{"ВСТАВЬТЕ КАРТРИДЖ"});
    press(Key::Digit1);
    EXPECT_FALSE(screen.isBlowing()) << "nothing to blow through with";
}

TEST_F(TailUnitScreens, DigitTwoSwitchesBrakingFromTheValveThroughTheUnitAndStoresIt) {
    startUnit();
    ui::CBhvMainScr screen{"Проба с хвоста"_cp, 0, ui::kDriverMode};
    ui().setHomeScreen(&screen);
    // A braking is posted beforehand so that the release seen afterwards can only come from the
    // switch.
    BhvDevice::instance()->submitCommand(driver::bhv::ServiceBraking, 4.5 * kAtm);
    press(Key::Digit2);
    EXPECT_FALSE(driver::bhv::isBhvBrakingEnabled());
    // The default is the opposite of the expected value, so a key that was never written would
    // fail the check. The same holds for the reads below.
    EXPECT_FALSE(kernel::mainSettings().getBool("BHV", "LastCtrlEn", true));
    EXPECT_EQ(posted().first, driver::bhv::Release) << "switching it off releases the tail";
    const Lines shown = lines(screen);
    EXPECT_EQ((Lines{shown.end() - 2, shown.end()}), (Lines{"упр.от крана:без БХВ", "<2> включить"}));
    press(Key::Digit2);
    EXPECT_TRUE(driver::bhv::isBhvBrakingEnabled());
    EXPECT_TRUE(kernel::mainSettings().getBool("BHV", "LastCtrlEn", false));

    // Without a unit it may be switched off, but not on again.
    BhvDevice::replaceDevice(nullptr);
    EXPECT_FALSE(ui::switchValveControl(true));
    EXPECT_FALSE(ui::switchValveControl(true)) << "refused";
    EXPECT_EQ(popup(), std::pair(std::string("Ошибка !"), std::string("Включите БХВ")));
    // After the refusal the flag and the stored setting still agree: both are off.
    EXPECT_FALSE(driver::bhv::isBhvBrakingEnabled());
    EXPECT_FALSE(kernel::mainSettings().getBool("BHV", "LastCtrlEn", true));
    EXPECT_FALSE(ui::switchValveControl(false));
}

// ---- "Ручные тесты" ----

TEST_F(TailUnitScreens, TheDirectCommandsMarkThePresentTargetInTheirHints) {
    const auto unit = startUnit();
    ui::CBhvPressureScr screen{"Ручные тесты"_cp, 0, ui::kExtendedMode};
    ui().setHomeScreen(&screen);
    // A digit adds tenths to the chosen range: range 4 and digit 5 give 4.5 atm, posted as 450000
    // Pa.
    press(Key::Digit5);
    EXPECT_EQ(posted(), std::pair(int{driver::bhv::ServiceBraking}, 450000.0));
    Lines shown = lines(screen);
    // Asserted before the lines are indexed, since a shorter list would be read past its end.
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[0], "Давл 4.9  ");
    EXPECT_TRUE(shown[1].starts_with("Акб  12 V ")) << shown[1];
    EXPECT_EQ((Lines{shown.begin() + 2, shown.end()}),
              (Lines{"Л: УР 5.0  ТМ 5.0", "Стрелки - др. давл.", "<1> 4.1  <2> 4.2  <3> 4.3   ",
                     "<4> 4.4  <5>>4.5  <6> 4.6   ", "<7> 4.7  <8> 4.8  <9> 4.9   ", "<0> отп # экстр"}));

    press(Key::List);
    EXPECT_EQ(posted().first, driver::bhv::EmergencyBraking);
    // The ">" replaces the blank after the key of the present command, so emergency braking is
    // marked at "#".
    EXPECT_EQ(lines(screen)[7], "<0> отп #>экстр");
    press(Key::Digit0);
    EXPECT_EQ(lines(screen)[7], "<0>>отп # экстр");
    // No digit is marked now, because 5.0 lies above the 4.1 to 4.9 that the hints of this range
    // offer.
    EXPECT_EQ(lines(screen)[5], "<4> 4.4  <5> 4.5  <6> 4.6   ") << "a release aims at 5.0 atm";

    // The arrows choose the range within 2 and 4 atm; the hints follow it.
    press(Key::Up);
    // The screen opens at the upper end, so Up changes nothing; the third Down likewise stays at
    // 2.
    EXPECT_EQ(screen.range(), 4);
    for (const int expected : {3, 2, 2}) {
        press(Key::Down);
        EXPECT_EQ(screen.range(), expected);
    }
    // Range 2 and digit 9 give 2.9 atm.
    press(Key::Digit9);
    EXPECT_EQ(posted(), std::pair(int{driver::bhv::ServiceBraking}, 290000.0))
        << "while the unit gives the running position by itself, digit 9 is a braking too";
    EXPECT_EQ(lines(screen)[6], "<7> 2.7  <8> 2.8  <9>>2.9   ");
    // Up2 acts as Up does and takes the range from 2 to 3.
    press(Key::Up2);
    EXPECT_EQ(screen.range(), 3);
}

TEST_F(TailUnitScreens, DigitNineGivesTheRunningPositionWhileTheUnitDoesNotByItself) {
    const auto unit = startUnit();
    // With the automatic running position off, digit 9 changes its meaning, and its hint reads
    // "зар" instead of 4.9.
    driver::bhv::setAutoPoezdnoe(false);
    ui::CBhvPressureScr screen{"Ручные тесты"_cp, 0, ui::kExtendedMode};
    ui().setHomeScreen(&screen);
    EXPECT_EQ(lines(screen)[6], "<7> 4.7  <8> 4.8  <9> зар   ");
    const int before = unit->runningPositions.load();
    press(Key::Digit9);
    // The running position is a separate request to the unit, counted on its own; the posted
    // command stays as it was.
    EXPECT_EQ(unit->runningPositions.load(), before + 1);
    EXPECT_EQ(posted().first, driver::bhv::Release) << "no braking posted";
    EXPECT_EQ(lines(screen)[2], "") << "the unit's debugging line in place of the pressures";
    // The option is set through a free function and belongs neither to the screen nor to the unit,
    // so the test restores it itself.
    driver::bhv::setAutoPoezdnoe(true);
}

TEST_F(TailUnitScreens, BackReleasesOnlyACommandSentFromTheScreen) {
    const auto unit = startUnit();
    ui::CBhvPressureScr screen{"Ручные тесты"_cp, 0, ui::kExtendedMode};
    ui().setHomeScreen(&screen);
    press(Key::Digit0);
    ASSERT_TRUE(unit->waitForCommands(1, 2.0));
    os::delay(1.0);
    press(Key::Back);
    // A posted command is given 2 s to go out elsewhere in this test, so a repeated release would
    // have shown up by now.
    os::delay(2.0);
    EXPECT_EQ(unit->sent().size(), 1u) << "the release was not sent again";

    // With one command already sent, the braking brings the total to 2 and the release on leaving
    // to 3.
    press(Key::Digit5);
    ASSERT_TRUE(unit->waitForCommands(2, 2.0));
    press(Key::Back2);
    EXPECT_EQ(posted().first, driver::bhv::Release);
    ASSERT_TRUE(unit->waitForCommands(3, 2.0));
    EXPECT_EQ(unit->sent().back().kind, driver::bhv::Release);
}

TEST_F(TailUnitScreens, TheCommandScreenShowsWhyItOffersNothing) {
    const auto unit = startUnit();
    ui::CBhvPressureScr screen{"Ручные тесты"_cp, 0, ui::kExtendedMode};
    brake::thePneumoBrakeController().setCommand(condevs::PneumoCmd{}, brake::SourceAutoDrive);
    Lines shown = lines(screen);
    // This screen keeps its layout and puts the reason into the lower lines, where the main screen
    // shows the message alone.
    EXPECT_EQ((Lines{shown.begin() + 3, shown.end()}), (Lines{"", "Нет данных от ККМ", ""}));
    driver::SectionState::instance().setSection(driver::SectionState::kUndefined);
    shown = lines(screen);
    EXPECT_EQ(shown[4], "Вставьте картридж");

    unit->answers.store(false);
    os::delay(16.0);
    shown = lines(screen);
    // The top three lines report on the link, apart from the reason below them, so a lost link
    // shows even while the section is undefined.
    EXPECT_EQ((Lines{shown.begin(), shown.begin() + 3}), (Lines{"Нет связи", "", ""}));
    BhvDevice::replaceDevice(nullptr);
    EXPECT_EQ(lines(screen), Lines{"БХВ ВЫКЛЮЧЕН"});
    // Needed only now: the text could be read without it, but the key has to reach the screen.
    ui().setHomeScreen(&screen);
    press(Key::Digit5);  // nothing to command, and no failure
}

// ---- "Тест БХВ" ----

TEST_F(TailUnitScreens, TheTestScreenStartsTheBeforeDepartureTestAndFollowsItToItsVerdict) {
    driver::bhv::setBhvType(driver::bhv::Simulator);
    driver::bhv::startBhvEmulator();
    BhvDevice::instance()->requestAddress(12);
    // Gives the simulator time for its first answer after it got a number; the tail pressure of
    // 4.9 in the fourth line depends on it.
    os::delay(0.5);
    ui::CBhvTestScr screen{"Тест БХВ"_cp, 0, ui::kDriverMode};
    ui().setHomeScreen(&screen);
    Lines shown = lines(screen);
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ((Lines{shown[0], shown[1], shown[2]}), (Lines{"Тест: НЕ выполнялся", "", "<1>запуск теста БХВ"}));
    EXPECT_TRUE(shown[3].starts_with("-БХВ  [Л:5.0 Х:4.9] ")) << shown[3];
    // A question mark stands for a step without a result yet; a passed step turns it into a plus.
    EXPECT_EQ((Lines{shown.begin() + 4, shown.end()}), (Lines{"ККМ      ?", "поездное ?", "продувка ?", ""}));

    press(Key::Digit1);
    os::delay(1.0);
    shown = lines(screen);
    // The start hint disappears while the test runs and returns with the verdict.
    EXPECT_EQ((Lines{shown[0], shown[1], shown[2]}), (Lines{"Тест: выполняется", "Продувка с хвоста", ""}));
    // The whole test has to be over within about 17 s of the key.
    os::delay(16.0);
    shown = lines(screen);
    EXPECT_EQ((Lines{shown[0], shown[2]}), (Lines{"Тест: ПРОЙДЕН", "<1>запуск теста БХВ"}));
    EXPECT_EQ((Lines{shown.begin() + 4, shown.end() - 1}), (Lines{"ККМ      +", "поездное +", "продувка +"}));
}

TEST_F(TailUnitScreens, ARefusedTestStartIsExplainedInAPopup) {
    startUnit();
    ui::CBhvTestScr screen{"Тест БХВ"_cp, 0, ui::kDriverMode};
    ui().setHomeScreen(&screen);
    // The fixture leaves the train standing; the emulated motion set here is what makes the start
    // refused.
    sensors::dps::emuSet(0.0, 5.0, 0.0);
    ui().key(Key::Digit1);
    EXPECT_EQ(popup(), std::pair(std::string("Тест не запущен! !"), std::string("Остановите состав!")));
    EXPECT_FALSE(driver::bhv::theBhvBeforeRun().isRunning());

    // Closed first, so that the later check for a popup speaks only of the second key press.
    ui().closePopup();
    BhvDevice::replaceDevice(nullptr);
    EXPECT_EQ(lines(screen), Lines{"БХВ ВЫКЛЮЧЕН"});
    ui().key(Key::Digit1);
    EXPECT_FALSE(ui().hasPopup()) << "without a unit the key starts nothing";
}

// ---- "Напряжение" ----

TEST_F(TailUnitScreens, OpeningTheStatusScreenAsksTheUnitForItsPage) {
    driver::bhv::startBhvEmulator();
    BhvDevice::instance()->requestAddress(12);
    os::delay(0.5);
    ui::CBhvStateRequestScr screen{"Напряжение"_cp, 0, ui::kDriverMode};
    // The request goes out when the screen is executed; until the unit answers, a waiting line
    // stands in for the page.
    screen.execute();
    EXPECT_EQ(lines(screen), Lines{"Запрос состояния..."});
    os::delay(3.0);
    EXPECT_EQ(lines(screen), (Lines{"Напр. прм.: 12.6 В", "Напр. прд.: 12.4 В"}));
    // The extended mode adds the second page to the same screen without another request.
    ui().setOwnMode(ui::kExtendedMode);
    const Lines both = lines(screen);
    ASSERT_GT(both.size(), 2u);
    // Searched for among all lines, so the test does not fix the position of the version within
    // the second page.
    EXPECT_NE(std::find(both.begin(), both.end(), "Версия ПО БХВ: 11"), both.end()) << "both pages";

    BhvDevice::replaceDevice(nullptr);
    // Opening the page must also work with no unit to ask, and the earlier answers must not remain
    // on the screen.
    screen.execute();
    EXPECT_EQ(lines(screen), Lines{"БХВ ВЫКЛЮЧЕН"});
}

}  // namespace
