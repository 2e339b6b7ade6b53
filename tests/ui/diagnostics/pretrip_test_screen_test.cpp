// The pre-trip test screen over a test of its own on a scripted locomotive: the overview and the two detail views,
// the keys that choose, start and stop, the refusal popups, and the way to the screen through the menus.
#include "ui/diagnostics/pretrip_test_screen.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller/fake_world.h"
#include "controller/pretrip/brd.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "rt/role.h"
#include "ui/menus/builders.h"
#include "ui/screen_lines.h"
#include "ui/ui_fixture.h"

namespace {

using controller::BRD;
using kelvo::test::screenLines;
using ui::Key;
using util::cp1251::toUtf8;

// Passed to onBduState as its first argument. The tests report 0 first, then Braking, then Lap,
// which is the order in which the brake test moves through its steps.
enum Position : int { Braking = 1, Lap = 2 };

// For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
// erased and an empty string comes back.
std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// The screen and the tests work on the same BRD object, and that object reads the same FakeWorld.
// A test can therefore start through a key, feed reports straight into the BRD or change the
// world, and then look at what the screen makes of it.
class PretripScreen : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ui().setHomeScreen(&screen);
    }
    void TearDown() override {
        // The verdicts live in the process's settings, where the next test's pre-trip test would find them.
        test.clearResults();
        UiFixture::TearDown();
    }
    // Takes the text straight from the screen object, without a paint, so a popup lying over the
    // screen never appears in these lines. Use popup() to look at one.
    std::vector<std::string> shown() { return screenLines(screen.getText()); }
    /// The popup on the display: its caption row and its text rows joined.
    std::pair<std::string, std::string> popup() {
        // shownRow reads what was last drawn, so the paint must come first. Rows 1 and 2 are
        // joined with nothing between them, which lets a text that runs over two rows be compared
        // as one string.
        ui().paint();
        return {toUtf8(trimmed(shownRow(0))), toUtf8(trimmed(shownRow(1)) + trimmed(shownRow(2)))};
    }

    // Declaration order matters: the test is built on the world and the screen on the test, and
    // destruction runs the other way round.
    kelvo::test::FakeWorld world;
    BRD test{world};
    // The id 1 and the mask kDriverMode are the same ones that the last test expects of the screen
    // reached through the menu.
    ui::CPretripTestScr screen{"Предрейсовый тест"_cp, 1, ui::kDriverMode, test};
};

TEST_F(PretripScreen, BeforeAnyTestTheOverviewOffersTheStartAndNamesBothTestsNotDone) {
    EXPECT_EQ(shown(), (std::vector<std::string>{"Предрейсовый тест:", "", "<1>Запуск тестирования", "",
                                                 "<2>ПТ   НЕ выполнялся", "<3>ТЯГИ НЕ выполнялся", ""}));
}

TEST_F(PretripScreen, VerdictTextsInBothForms) {
    // Codes 0 to 4 have a text in both forms. 5 and -1 lie just outside either end and must give
    // empty strings. The brief forms are plain ASCII and are compared without conversion to UTF-8.
    const struct {
        int code;
        const char* full;
        const char* brief;
    } cases[] = {{0, "НЕ выполнялся", "?"},
                 {1, "ПРОЙДЕН", "+"},
                 {2, "НЕ ПРОЙДЕН", "-"},
                 {3, "выполняется", "."},
                 {4, "остановлен", "x"},
                 {5, "", ""},
                 {-1, "", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(toUtf8(ui::testVerdictText(c.code, true)), c.full) << c.code;
        EXPECT_EQ(ui::testVerdictText(c.code, false), c.brief) << c.code;
    }
}

TEST_F(PretripScreen, TheBrakeDetailFollowsTheRunningTestStepByStep) {
    // Digit 2 on the overview opens the brake detail. Digit 1 means a start on both, but from here
    // it runs the brake test alone.
    press(Key::Digit2);
    EXPECT_EQ(shown()[2], "<1>запуск теста ПТ");
    press(Key::Digit1);
    ASSERT_TRUE(test.isRunning());
    EXPECT_EQ(test.getResult().test, BRD::Pneumo) << "digit 2 chose the brake test alone";

    test.onBduState(0, false, false, false);  // the first report commands the braking step
    // With 420000 the braking step passes and is marked "+". The last test of this fixture leaves
    // 440000 at the Lap report instead and gets the stop for a command not carried out.
    world.persValue = 420000.0;
    test.onBduState(Braking, false, false, false);
    test.onBduState(Lap, false, false, false);
    // The reports go on while the lap lasts, because a unit that stays silent long enough ends the
    // test.
    for (int i = 0; i < 3; ++i) {
        os::delay(0.5);
        test.onBduState(Lap, false, false, false);
    }
    // Three delays of 0.5 s and this one make 1.7 s, so 3.3 s of the 5 s remain and the row shows
    // 3. Without it the remainder would be 3.5 s, right between two whole numbers.
    os::delay(0.2);
    const auto lines = shown();
    // An assertion, because the lines are indexed up to 7 below.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "<0>к гл. экрану");
    EXPECT_EQ(lines[2], " тест выполняется") << "no offer to start while it runs";
    EXPECT_EQ(lines[3], " ПТ.  TM--   БДУ+") << "the brake test runs, the brake line not yet seen";
    EXPECT_EQ(lines[4], "ступень  + [УР: 0.0]");
    EXPECT_EQ(lines[5], "перекр.  .      [ 3]") << "1.7 of the 5 s of the lap have passed";
    EXPECT_EQ(lines[6], "отпуск   ?");
    EXPECT_EQ(lines[7], "поездное ?      [ 0]") << "the last line ends without a line break";

    // No report follows this change, so the sign after БДУ comes from the world each time the text
    // is built.
    world.bduOk = false;
    EXPECT_EQ(shown()[3], " ПТ.  TM--   БДУ-");
}

TEST_F(PretripScreen, TheTractionDetailShowsItsThreeStepsAndTheCurrent) {
    press(Key::Digit3);
    const auto lines = shown();
    EXPECT_EQ(lines, (std::vector<std::string>{"Предрейсовый тест:", "<0>к гл. экрану", "<1>запуск теста тяга",
                                               "-ТЯГА ?", "вкл. тяги  ?", "дт. тока   ?  [  0A]", "откл. тяги ?", ""}));
    // Digit 0 leads back to the overview, whose third line offers the whole test instead of the
    // traction test.
    press(Key::Digit0);
    EXPECT_EQ(shown()[2], "<1>Запуск тестирования");
}

TEST_F(PretripScreen, ARefusedStartExplainsItselfInAPopup) {
    // Each case spoils a single condition of a start. The lambdas capture nothing, so they convert
    // to plain function pointers. The speed 5.0 / 3.6 is 5 km/h in metres per second.
    const struct {
        void (*spoil)(kelvo::test::FakeWorld&);
        const char* caption;
        const char* text;
    } cases[] = {
        {[](kelvo::test::FakeWorld& w) { w.sectionInUse = -1; }, "Тест не запущен! !", "Вставьте картридж"},
        {[](kelvo::test::FakeWorld& w) { w.autoDrive = true; }, "Тест не запущен! !", "Выключите автоведение!"},
        {[](kelvo::test::FakeWorld& w) { w.speed = 5.0 / 3.6; }, "Тест не запущен! !", "Остановите состав!"},
        {[](kelvo::test::FakeWorld& w) { w.persValue = 460000.0; }, "Тест не запущен! !", "Низкое давление УР!"},
        {[](kelvo::test::FakeWorld& w) { w.dir = 0; }, "Тест не запущен! !", "Установите режим ВПЕРЕД!"},
    };
    for (const auto& c : cases) {
        // A world, test and screen for each case, so that a condition spoiled in one pass cannot
        // cause the refusal in the next.
        kelvo::test::FakeWorld w;
        BRD b{w};
        ui::CPretripTestScr s{"Предрейсовый тест"_cp, 1, ui::kDriverMode, b};
        ui().setHomeScreen(&s);
        c.spoil(w);
        EXPECT_FALSE(s.startTest());
        EXPECT_FALSE(b.isRunning());
        EXPECT_EQ(popup(), std::pair(std::string(c.caption), std::string(c.text)));
        // Closed here so that the next pass reads its own popup and not this one.
        ui().closePopup();
    }
    // The screen of the last pass is destroyed with the loop body, so the fixture's screen must be
    // home again before keys are pressed.
    ui().setHomeScreen(&screen);

    press(Key::Digit1);
    ASSERT_TRUE(test.isRunning());
    // A second start gets a caption of its own and an empty text, unlike the refusals above.
    ui().key(Key::Digit1);
    EXPECT_EQ(popup(), std::pair(std::string("Тест уже выполняется"), std::string()));
    ui().closePopup();

    // The tail unit's refusals share the popup; a code without a text shows nothing.
    ui::showTestRefusal(20);
    EXPECT_EQ(popup(), std::pair(std::string("Тест не запущен! !"), std::string("Нет связи с БХВ!")));
    ui().closePopup();
    for (const int code : {0, 5, 8, 21}) {
        ui::showTestRefusal(code);
        EXPECT_FALSE(ui().hasPopup()) << code;
    }
}

TEST_F(PretripScreen, DigitNineStopsTheRunningTestInServiceModeOnly) {
    press(Key::Digit1);
    ASSERT_TRUE(test.isRunning());
    // In extended mode digit 9 must leave the test running. The same key is pressed again in
    // service mode, so the mode alone makes the difference.
    ui().setOwnMode(ui::kExtendedMode);
    press(Key::Digit9);
    test.getResult();
    EXPECT_TRUE(test.isRunning());
    ui().setOwnMode(ui::kServiceMode);
    press(Key::Digit9);
    test.getResult();
    EXPECT_FALSE(test.isRunning());
    // A stop by key puts no cause at the head, so the brake verdict stays at index 4, as on the
    // first overview. A stop with a cause moves it further down.
    EXPECT_EQ(shown()[4], "<2>ПТ   остановлен");
}

TEST_F(PretripScreen, AStopCauseHeadsTheScreenAndTheOverviewFollowsIt) {
    // A brake unit that falls silent ends the test as an equipment failure; its text ends without a line break.
    press(Key::Digit1);
    test.onBduState(0, false, false, false);
    os::delay(16.0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Предрейсовый тест:", " тестирование", "        остановлено",
                                                 " отказ оборудования", "<1>Запуск тестирования", "",
                                                 "<2>ПТ   остановлен", "<3>ТЯГИ НЕ выполнялся", ""}));

    // A command not carried out stops it with three lines of its own.
    test.start(BRD::Pneumo);
    test.onBduState(0, false, false, false);
    test.onBduState(Braking, false, false, false);
    // The pressure changes between the Braking and the Lap report, so the lap is reported with a
    // braking step that did not reach its value.
    world.persValue = 440000.0;
    test.onBduState(Lap, false, false, false);
    const auto lines = shown();
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              (std::vector<std::string>{"Предрейсовый тест:", "тестир. остановлено", " ошибка", "  выполнения команды",
                                        "", "<1>Запуск тестирования"}));
}

// Has no screen of its own, because here the menu builder must supply it.
class PretripMenu : public kelvo::test::UiFixture {};

TEST_F(PretripMenu, TheScreenIsTheFirstLineOfTheDiagnosticsMenu) {
    kelvo::test::ProbeScreen home{"Home"};
    ui().setHomeScreen(&home);
    rt::setOff();
    ui::createMainMenu();
    // Back leaves the home screen for the main menu, Down moves the selection by one line and
    // Enter opens that line.
    for (const Key key : {Key::Back, Key::Down, Key::Enter}) press(key);
    ASSERT_EQ(toUtf8(ui().current()->getTitle()), "Диагностика");
    EXPECT_EQ(toUtf8(ui().current()->getSelected()->getTitle()), "Предрейсовый тест");
    press(Key::Enter);
    // The cast gives null if the menu line opened any other kind of screen, and the assertion then
    // stops the test before the pointer is used.
    const auto* screen = dynamic_cast<ui::CPretripTestScr*>(ui().current());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getId(), 1);
    EXPECT_EQ(screen->getMask(), ui::kDriverMode);
    EXPECT_EQ(toUtf8(shownRow(0).substr(0, 18)), "Предрейсовый тест:");
    // The home probe is a local object, so the menu, the open screens and the home pointer are all
    // let go before it is destroyed.
    ui().setMainMenu(nullptr);
    ui().clearScreens();
    ui().setHomeScreen(nullptr);
}

}  // namespace
