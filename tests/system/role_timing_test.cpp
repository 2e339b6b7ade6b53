// The pace of distributed traction's own tasks on a desk, seen through the scheduler's list of waiting tasks: the
// communicator steps at least every half second in either role, and the connection, with no partner to age out or
// confirm, waits on its event with no deadline at all instead of polling.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "facades/rt.h"
#include "facades/ui.h"
#include "kelvo/kelvo.h"
#include "kernel/sync/event.h"
#include "kernel/time/clock.h"
#include "platform/simulated/scheduler.h"
#include "support/desk.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(RoleTiming);

namespace {

constexpr double kLook = 0.01;             // s between two looks at the tasks: well under the step
constexpr double kWatch = 30.0;            // s of program time watched
constexpr double kCommunicatorStep = 0.5;  // s: the longest the communicator may go without a step

/// The line of the scheduler's list for a task: its name, then what it waits for.
std::optional<std::string> taskLine(const std::string& name) {
    const std::string tasks = platform::Scheduler::instance().describe();
    const std::size_t at = tasks.find("  " + name + ": ");
    if (at == std::string::npos) return std::nullopt;
    const std::size_t end = tasks.find('\n', at);
    return tasks.substr(at + 2, end - at - 2);
}

/// The deadline in a task's line ("... until 12.500000 s"), none when it waits without one.
std::optional<double> deadlineOf(const std::string& line) {
    const std::size_t at = line.find(" until ");
    if (at == std::string::npos) return std::nullopt;
    return std::stod(line.substr(at + 7));
}

class RoleTiming : public kelvo::test::DeskFixture, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        DeskFixture::SetUp();
        _system = newObject();
        _system->start();
        os::delay(5.0);
        rt::restoreMode(GetParam(), false);
        ui::wizard::completion().set();
        os::delay(5.0);
    }
    void TearDown() override {
        kelvo::destroy_kelvo();
        _system->stop();
        DeskFixture::TearDown();
    }

private:
    kelvo::IKelvo* _system = nullptr;
};

TEST_P(RoleTiming, TheCommunicatorStepsAtLeastEveryHalfSecondAndTheConnectionDoesNotPoll) {
    std::vector<double> deadlines;  // each new deadline of the communicator's wait: one step each
    std::vector<std::string> connectionWaits;
    for (double t = 0.0; t < kWatch; t += kLook) {
        const auto communicator = taskLine("RTController");
        ASSERT_TRUE(communicator) << "the communicator runs";
        if (const auto deadline = deadlineOf(*communicator);
            deadline && (deadlines.empty() || *deadline != deadlines.back()))
            deadlines.push_back(*deadline);
        const auto connection = taskLine("RTConnection");
        ASSERT_TRUE(connection) << "the connection runs";
        if (connectionWaits.empty() || *connection != connectionWaits.back()) connectionWaits.push_back(*connection);
        os::delay(kLook);
    }
    ASSERT_GE(deadlines.size(), static_cast<std::size_t>(kWatch / kCommunicatorStep) - 1);
    for (std::size_t i = 1; i < deadlines.size(); ++i)
        EXPECT_LE(deadlines[i] - deadlines[i - 1], kCommunicatorStep + kLook) << "step " << i;
    for (const std::string& wait : connectionWaits) {
        EXPECT_NE(wait.find(": condvar"), std::string::npos) << wait << ": it waits on its event";
        EXPECT_FALSE(deadlineOf(wait)) << wait;
    }
}

INSTANTIATE_TEST_SUITE_P(Roles, RoleTiming, ::testing::Values(2, 3),
                         [](const auto& role) { return std::string(role.param == 2 ? "Master" : "Slave"); });

}  // namespace
