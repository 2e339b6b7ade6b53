// The spinning fault tests of "Зависон" on real threads: a task that never waits cannot be taken its turn in
// simulated time, so only a real watchdog thread can show it caught. The program clock runs 20 times faster, so the
// 18 s of the watchdog and the 15 s before the end take under 2 s.
#include <iostream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "ui/core/keyboard.h"
#include "ui/menus/builders.h"
#include "ui/ui_fixture.h"

namespace {

using ui::Key;

constexpr double kFaster = 20.0;

class SpinTests : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ui().setHomeScreen(&home);
        ui::createHangTestMenu(debug);
    }
    /// In the running task: opens the tests and chooses line n, then waits well past the expected end.
    void chooseInTheTask(int n) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        os::setTimeScale(kFaster);
        ui().setCurrent(debug.items().front().get());
        ui::UIProcess::startRunning();
        ui::postKey(static_cast<Key>(static_cast<int>(Key::Digit0) + n));
        os::delay(120.0);
        std::cerr << "still alive" << std::endl;
    }
    kelvo::test::ProbeScreen home{"Home"};
    ui::CUIMenu debug{"Отладка...", 0, 32};
};

TEST_F(SpinTests, BothSpinningLinesAreEndedByTheWatchdog) {
    for (int line : {2, 3}) {
        SCOPED_TRACE(line);
        EXPECT_EXIT(chooseInTheTask(line), testing::ExitedWithCode(1),
                    "Thread watchdog kernel:ui:watchdog triggered(.|\n)*UNHANDLED EXCEPTION IN TASK:\n"
                    "kernel:ui:watchdog");
    }
}

}  // namespace
