/*
 * Checks how failed writes are grouped into episodes: the first failure of a file opens one and
 * logs a line, further failures just raise its count, and the next successful write closes it with
 * a line that gives the count. Ordinary files are listed by failingWrites while their episode
 * lasts; logs noted through noteLogWrite are kept out of that list. The state outlives a test, so
 * each test clears it before it captures the log.
 */
#include "kernel/files/file_faults.h"

#include <gtest/gtest.h>

#include "kernel/log_capture.h"
#include "kernel/time/clock.h"

namespace {

TEST(FileFaults, AnEpisodeOfFailedWritesLogsItsStartAtOnceAndItsEndWithItsCount) {
    // The lists are the process's: earlier tests' failed writes are not this test's.
    kernel::clearFileFaults();
    kelvo::test::LogCapture capture;
    kernel::noteWrite("antizavis", true);
    EXPECT_TRUE(kernel::failingWrites().empty());
    EXPECT_EQ(capture.text(), "") << "a write that goes through says nothing";

    for (int i = 0; i < 5; ++i) kernel::noteWrite("antizavis", false);
    kernel::noteWrite("..\\data\\~_param.swp", false);
    const auto failing = kernel::failingWrites();
    ASSERT_EQ(failing.size(), 2u);
    EXPECT_EQ(failing[0].file, "antizavis");
    EXPECT_EQ(failing[0].failures, 5);
    EXPECT_EQ(failing[1].failures, 1);
    // Six failed writes give two lines: five for antizavis share one, and the swap file has its
    // own.
    EXPECT_EQ(capture.lines().size(), 2u) << "one line for each file's first failure:\n" << capture.text();
    EXPECT_NE(capture.text().find("[ERROR] [files] can not write antizavis"), std::string::npos) << capture.text();

    kernel::noteWrite("antizavis", true);
    // The success took antizavis off the list; the swap file is still failing and stays.
    ASSERT_EQ(kernel::failingWrites().size(), 1u);
    EXPECT_EQ(capture.lines().back(), "[app] [warn] [files] antizavis written again after 5 failed writes");
    kernel::noteWrite("antizavis", false);
    // The reopened episode stands at the end of the list, behind the swap file's.
    EXPECT_EQ(kernel::failingWrites().back().failures, 1) << "a new episode counts afresh";
    kernel::clearFileFaults();
}

TEST(FileFaults, ADiagnosticLogThatCannotBeWrittenIsLoggedOncePerEpisodeAndNotShownToTheDriver) {
    kernel::clearFileFaults();
    kelvo::test::LogCapture capture;
    for (int i = 0; i < 100; ++i) kernel::noteLogWrite("..\\logs\\log.csv", false);
    EXPECT_TRUE(kernel::failingWrites().empty());
    ASSERT_EQ(capture.lines().size(), 1u) << "no flood:\n" << capture.text();
    EXPECT_NE(capture.text().find("[files] can not write ..\\logs\\log.csv: the writes of this log fail"),
              std::string::npos)
        << capture.text();
    kernel::noteLogWrite("..\\logs\\log.csv", true);
    // A second success finds no open episode, so the line count below stays at two.
    kernel::noteLogWrite("..\\logs\\log.csv", true);
    ASSERT_EQ(capture.lines().size(), 2u) << capture.text();
    EXPECT_EQ(capture.lines().back(), "[app] [warn] [files] ..\\logs\\log.csv written again after 100 failed writes");
}

}  // namespace
