// The service fault tests of "Зависон": each line, chosen in the running user-interface task, breaks the task in
// its own way, and the watchdog or the process framework ends the program as on the vehicle.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hang_menu.h"
#include "kernel/util/cp1251.h"

namespace {

using util::cp1251::toUtf8;

class HangTests : public kelvo::test::HangMenuFixture {
protected:
    /// The line of that title; the test fails without it.
    ui::CUIScreen& line(std::string_view title) {
        for (const auto& item : tests->items())
            if (toUtf8(item->getTitle()) == title) return *item;
        ADD_FAILURE() << "no line " << title;
        return *tests;
    }
};

TEST_F(HangTests, TheMenuHoldsTheNineTestsInOrder) {
    EXPECT_EQ(toUtf8(tests->getTitle()), "Зависон");
    std::vector<std::string> titles;
    for (const auto& item : tests->items()) {
        titles.push_back(toUtf8(item->getTitle()));
        EXPECT_EQ(item->getMask(), ui::kDriverMode);
        EXPECT_EQ(item->getKind(), ui::ScreenKind::Action);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"зависон UI", "while(1)", "no int while(1)", "*0 = 0", "throw",
                                                "pure virt", "abort", "no mem", "stack ovf"}));
}

TEST_F(HangTests, AHangingTaskIsEndedByItsWatchdog) {
    // Six watchdog periods of 3 s without a sign of life, then the framework's 15 s before the program ends.
    EXPECT_EXIT(chooseInTheTask(1, 40.0), testing::ExitedWithCode(1),
                "Thread watchdog kernel:ui:watchdog triggered(.|\n)*UNHANDLED EXCEPTION IN TASK:\nkernel:ui:watchdog");
}

TEST_F(HangTests, TheWatchdogSpeaksBetween15And18SecondsAfterTheHang) {
    EXPECT_EXIT(chooseInTheTask(1, 40.0, {15.0, 18.5}), testing::ExitedWithCode(1),
                "alive at 15 s\n(.|\n)*Thread watchdog kernel:ui:watchdog triggered(.|\n)*alive at 18.5 s");
}

TEST_F(HangTests, AnExceptionThrownOutOfTheActionEndsTheProgramThroughTheProcessFramework) {
    EXPECT_EXIT(chooseInTheTask(5, 30.0), testing::ExitedWithCode(1),
                "EXCEPTION in Process::code: kernel:ui:(.|\n)*msg: \"zavison test\"(.|\n)*reboot...\nUNHANDLED "
                "EXCEPTION IN TASK:\nzavison test");
}

TEST_F(HangTests, TheCrashesEndTheProgramAbnormally) {
    EXPECT_DEATH(line("*0 = 0").execute(), "");
    EXPECT_DEATH(line("pure virt").execute(), "pure virtual");
    EXPECT_DEATH(line("abort").execute(), "");
    EXPECT_DEATH(line("stack ovf").execute(), "");
}

}  // namespace
