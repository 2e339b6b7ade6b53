// The spinning fault tests of "Зависон" on real threads: a task that never waits cannot be taken its turn in
// simulated time, so only a real watchdog thread can show it caught. The program clock runs 20 times faster, so the
// 18 s of the watchdog and the 15 s before the end take under 2 s.
#include <gtest/gtest.h>

#include "hang_menu.h"
#include "kernel/time/clock.h"

namespace {

constexpr double kFaster = 20.0;

class SpinTests : public kelvo::test::HangMenuFixture {};

TEST_F(SpinTests, BothSpinningLinesAreEndedByTheWatchdog) {
    for (int line : {2, 3}) {
        SCOPED_TRACE(line);
        EXPECT_EXIT(
            {
                os::setTimeScale(kFaster);
                chooseInTheTask(line, 120.0);
            },
            testing::ExitedWithCode(1),
            "Thread watchdog kernel:ui:watchdog triggered(.|\n)*UNHANDLED EXCEPTION IN TASK:\n"
            "kernel:ui:watchdog");
    }
}

}  // namespace
