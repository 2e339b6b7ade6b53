// The user-interface task on simulated time: its pace, the fixed keys, the mailbox, the popups of failed writes and
// its end.
#include "ui/core/ui_process.h"

#include <sstream>

#include <gtest/gtest.h>

#include "kernel/files/file_faults.h"
#include "kernel/log_capture.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/simulation.h"
#include "sensors/dps/dps_sensor.h"
#include "ui/core/keyboard.h"
#include "ui/core/saved_change.h"
#include "ui/driving/main_screen.h"
#include "ui/ui_fixture.h"

namespace {

using kelvo::test::ProbeScreen;
using ui::Key;

/// A home screen that notes when it is painted.
class TimedScreen : public ProbeScreen {
public:
    void paint() override {
        times.push_back(os::time());
        ProbeScreen::paint();
    }
    std::vector<double> times;
};

class UiTask : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ui().setHomeScreen(&home);
        ui::UIProcess::startRunning();
    }
    void TearDown() override {
        ui::UIProcess::shutdown();
        UiFixture::TearDown();
    }
    static void key(Key k) {
        ui::postKey(k);
        os::delay(0.1);
    }
    TimedScreen home;
    ProbeScreen other{"Other"};
};

TEST_F(UiTask, WithoutKeysItPaintsEveryHalfSecondAndTheWatchdogStaysQuiet) {
    kelvo::test::LogCapture log;
    os::delay(40.0);
    ASSERT_GE(home.times.size(), 2u);
    for (std::size_t i = 1; i < home.times.size(); ++i) {
        EXPECT_GE(home.times[i] - home.times[i - 1], ui::UIProcess::kKeyWait);
        EXPECT_LT(home.times[i] - home.times[i - 1], ui::UIProcess::kKeyWait + 0.01);
    }
    EXPECT_EQ(log.text().find("watchdog"), std::string::npos) << log.text();
    EXPECT_TRUE(ui::UIProcess::running()->isRunning());
}

TEST_F(UiTask, EachKeyIsPaintedAtOnce) {
    home.setChild(&other, true);
    const std::size_t before = home.times.size();
    const double pressed = os::time();
    ui::postKey(Key::Digit1);
    os::delay(0.05);
    EXPECT_EQ(ui().current(), &other);
    EXPECT_EQ(other.paints, 1);
    EXPECT_LT(os::time() - pressed, 0.1);
    EXPECT_EQ(home.times.size(), before);
}

TEST_F(UiTask, TheStartKeyAndTheRtButtonNeverReachAScreen) {
    kelvo::test::LogCapture log;
    key(Key::RtButton);
    EXPECT_EQ(home.keys, 0);
    EXPECT_NE(log.text().find("DP button"), std::string::npos);
    const ui::CUIMessageRecord record = ui::UserInterface::getMessage(0);
    EXPECT_EQ(record.caption, "Тест кнопки"_cp);
    EXPECT_EQ(record.text, "Кнопка РТ"_cp);
    EXPECT_EQ(record.life, 3);
    key(Key::Start);
    EXPECT_EQ(home.keys, 0);
}

TEST_F(UiTask, EnterOnTheHomeScreenShowsTheUnitsPicture) {
    key(Key::Enter);
    EXPECT_EQ(home.keys, 1);
    EXPECT_EQ(home.lastKey, Key::None) << "the frame logic took the key";
    key(Key::Digit5);
    EXPECT_EQ(home.lastKey, Key::Digit5);
}

TEST_F(UiTask, OfTwoKeysBeforeAStepOnlyTheSecondCounts) {
    ui::postKey(Key::Digit1);
    ui::postKey(Key::Digit2);
    os::delay(0.6);
    EXPECT_EQ(home.keys, 1);
    EXPECT_EQ(home.lastKey, Key::Digit2);
}

TEST_F(UiTask, ShutdownEndsTheTaskBeforeItIsFreed) {
    const std::weak_ptr<ui::UIProcess> task = ui::UIProcess::running();
    const double before = os::time();
    ui::UIProcess::shutdown();
    EXPECT_LT(os::time() - before, ui::UIProcess::kJoinLimit);
    EXPECT_TRUE(task.expired());
    EXPECT_EQ(ui::UIProcess::running(), nullptr);
    EXPECT_EQ(ui::getMode(), 0);
    ui::message("c", "t", 3, 0, 0, 0);  // dropped, nothing to reach
    ui::UIProcess::shutdown();          // twice is harmless
}

/// A home screen that paints the driving screen's state row on its first row.
class StateRowScreen : public ProbeScreen {
public:
    void paint() override {
        ProbeScreen::paint();
        std::ostringstream row;
        ui::CMainScreen::printStatusLine(row, "");
        writeRow(0, row.str());
    }
};

/// What the driver saw of failed writes in a while, looking every 0.1 s.
struct WriteFailuresSeen {
    std::vector<std::pair<double, double>> popups;  ///< program s from and to, of each span of the popup
    bool stateRow = false;                          ///< the state row said it
};

class WriteFailures : public UiTask {
protected:
    void SetUp() override {
        UiTask::SetUp();
        kernel::clearFileFaults();
        ui().setHomeScreen(&stateRow);
    }
    void TearDown() override {
        kernel::clearFileFaults();
        sensors::theDpsSensor().setEmulation(false);
        UiTask::TearDown();
    }
    static void runAt(double v) {
        sensors::theDpsSensor().setEmulation(true);
        sensors::theDpsSensor().emuUpdate(1000.0, v, 0.0, false);
    }
    static WriteFailuresSeen watch(double seconds) {
        const std::string_view caption = "Ошибка записи !"_cp;
        const std::string_view failing = "ОШ.ЗАПИСИ"_cp;
        WriteFailuresSeen seen;
        bool shown = false;
        for (const double end = os::time() + seconds; os::time() < end; os::delay(0.1)) {
            const std::string row = shownRow(0);
            const bool popup = row.starts_with(caption);
            if (popup && !shown) seen.popups.emplace_back(os::time(), os::time());
            if (popup) seen.popups.back().second = os::time();
            shown = popup;
            if (row.find(failing) != std::string::npos) seen.stateRow = true;
        }
        return seen;
    }
    StateRowScreen stateRow;
};

// s: a popup of 5 paints, the longest of the usual ones that come while the train runs, is painted 6 times, 0.5 s
// apart, and is seen until the paint after its last.
constexpr double kUsualPopup = 6 * 0.5 + 0.1;
constexpr double kScreenBetween = 5 * 0.5 - 0.1;

TEST_F(WriteFailures, OnARunningTrainEachFilesPopupStandsAsTheUsualOnesDoWithTheScreenBetween) {
    runAt(10.0);
    kernel::noteWrite(".\\antizavis", false);
    kernel::noteWrite("..\\data\\_param.swp", false);
    const WriteFailuresSeen seen = watch(20.0);
    ASSERT_EQ(seen.popups.size(), 2u) << "a popup for each file";
    for (const auto& [from, to] : seen.popups) EXPECT_LE(to - from, kUsualPopup);
    EXPECT_GE(seen.popups[1].first - seen.popups[0].second, kScreenBetween) << "the driving screen shows between them";
    EXPECT_TRUE(seen.stateRow) << "the state row says it while it lasts";
}

TEST_F(WriteFailures, AtAStandThePopupStandsItsLifeAndGivesWayOnceTheTrainRuns) {
    kernel::noteWrite(".\\antizavis", false);
    const WriteFailuresSeen standing = watch(40.0);
    ASSERT_EQ(standing.popups.size(), 1u);
    EXPECT_GE(standing.popups[0].second - standing.popups[0].first, 29.5) << "60 paints";

    kernel::noteWrite(".\\antizavis", true);
    kernel::noteWrite(".\\antizavis", false);
    (void)watch(10.0);
    runAt(10.0);
    const WriteFailuresSeen running = watch(10.0);
    ASSERT_EQ(running.popups.size(), 1u) << "the popup of the stand goes on";
    // The train may start just after a paint: its paints begin at the next.
    EXPECT_LE(running.popups[0].second - running.popups[0].first, kUsualPopup + 0.5);
    EXPECT_TRUE(running.stateRow);
}

/// A settings screen whose Enter confirms a change, written at once, as the settings dialogs do.
class ChangeScreen : public StateRowScreen {
public:
    bool MsgKey(ui::UserInterface& ui, Key key) override {
        if (key != Key::Enter) return StateRowScreen::MsgKey(ui, key);
        ui::confirmSaved({ui::ChangedFile::Settings},
                         [] { ui::message("Хорошо"_cp, "Параметры сохранены"_cp, 3, 0, 0, 0); });
        return true;
    }
};

/// A spell of failed writes of three files on a running train.
class WriteFailureSpell : public WriteFailures {
protected:
    void SetUp() override {
        WriteFailures::SetUp();
        runAt(10.0);
    }
    static void beginSpell() {
        kernel::clearFileFaults();
        for (const char* file : {".\\antizavis", "..\\data\\DynVl.dat", "..\\data\\Train.dat"})
            kernel::noteWrite(file, false);
    }
    void TearDown() override {
        platform::sim::setFileFault({});
        WriteFailures::TearDown();
    }
    /// The whole screen as the last paint left it.
    static std::string shownScreen() {
        std::string text;
        for (int row = 0; row < ui::kRows; ++row) text += shownRow(row);
        return text;
    }
    /// Program s at which the text (UTF-8) is first seen within a while, looking every 0.1 s; -1 when never.
    static double firstSeen(const char* text, double seconds) {
        const std::string sought = util::cp1251::fromUtf8(text);
        for (const double end = os::time() + seconds; os::time() < end; os::delay(0.1))
            if (shownScreen().find(sought) != std::string::npos) return os::time();
        return -1.0;
    }
    /// Waits until the spell's first popup has come and gone: the driving screen shows before the next.
    static void waitForTheScreenBetween() {
        const std::string caption = util::cp1251::fromUtf8("Ошибка записи !");
        ASSERT_GE(firstSeen("Ошибка записи !", 2.0), 0.0);
        for (const double end = os::time() + kUsualPopup + 1.0; shownRow(0).starts_with(caption); os::delay(0.1))
            ASSERT_LT(os::time(), end);
    }
};

// A spell of failed writes on a running train, the driving screen showing between two of its popups: the answer to the
// driver's key shows at once, whether the change was written or not, and the popups of the spell still come after it.
TEST_F(WriteFailureSpell, TheAnswerToTheDriversKeyShowsAtOnceAheadOfTheSpellsPopups) {
    const struct {
        bool diskFull;
        const char* answer;
    } cases[] = {{true, "Изменения не"}, {false, "Параметры сохр"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        platform::sim::FileFault full;
        full.diskFull = c.diskFull;
        platform::sim::setFileFault(full);
        ChangeScreen change;
        ui().setCurrent(&change);
        beginSpell();
        waitForTheScreenBetween();
        const double pressed = os::time();
        key(Key::Enter);
        const double shown = firstSeen(c.answer, 15.0);
        ASSERT_GE(shown, 0.0) << "never shown";
        EXPECT_LT(shown - pressed, 0.2) << "shown " << shown - pressed << " s after the key";
        for (const char* file : {"DynVl.dat", "Train.dat"})
            EXPECT_GE(firstSeen(file, 30.0), 0.0) << file << ": the spell's popup is still told";
        platform::sim::setFileFault({});
        ui().setCurrent(&stateRow);
    }
}

// A popup that waits on a running train for the driving screen to show after one of the spell's popups shows when
// the screen has shown; the next popup of the spell waits behind it.
TEST_F(WriteFailureSpell, APopupWaitingForTheScreenShowsBeforeTheSpellsNextPopup) {
    beginSpell();
    waitForTheScreenBetween();
    const double raised = os::time();
    ui::message("Контроль"_cp, "связи нет"_cp, 3, 0, 0, 0);
    const double shown = firstSeen("связи нет", 15.0);
    ASSERT_GE(shown, 0.0) << "never shown";
    EXPECT_LT(shown - raised, kScreenBetween + 0.6) << "shown " << shown - raised << " s after it came";
    EXPECT_GE(firstSeen("DynVl.dat", 30.0), 0.0) << "the spell's next popup follows";
}

}  // namespace
