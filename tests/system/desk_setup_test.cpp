// The system on a desk: the stand switch, both dictionaries and a node that makes its own SYNC, no adapter. The
// driver step goes through, the train emulator runs, and the shut-down leaves no thread behind.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "facades/ui.h"
#include "kelvo/kelvo.h"
#include "kernel/log_capture.h"
#include "kernel/sync/event.h"
#include "kernel/time/clock.h"
#include "support/desk.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(DeskSetUp);

namespace {

using DeskSetUp = kelvo::test::DeskFixture;

TEST_F(DeskSetUp, TheDriverStepPassesTheEmulatorRunsAndTheShutDownLeavesNoThread) {
    kelvo::test::LogCapture capture;
    kelvo::IKelvo* system = startSystem();
    const std::string log = capture.text();
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(initializing driver: init\.\.\.[^\n]*start\.\.\.[^\n]*ok)")))
        << log;
    EXPECT_TRUE(kelvo::isTrainEmulatorActive());

    const double before = os::time();
    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_LT(os::time() - before, 10.0);
    EXPECT_EQ(otherThreads(), "") << "left after the shut-down";
}

}  // namespace
