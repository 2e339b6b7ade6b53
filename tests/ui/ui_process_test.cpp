// The user-interface task on simulated time: its pace, the fixed keys, the mailbox and its end.
#include "ui/core/ui_process.h"

#include <gtest/gtest.h>

#include "kernel/log_capture.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "ui/core/keyboard.h"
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

}  // namespace
