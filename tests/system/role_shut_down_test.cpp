// The system on a desk with distributed traction or virtual coupling on: the start runs the connection's task, the
// tasks of every link and those of the role's communicator and remote commands, and the shut-down stops and joins each
// of them, so that no thread is left behind.
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvo/kelvo.h"
#include "kernel/time/clock.h"
#include "platform/simulated/scheduler.h"
#include "support/desk.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(RoleShutDown);

namespace {

struct Role : kelvo::test::DeskRole {
    std::vector<const char*> ownTasks;  // the role's communicator, remote commands and (the slave) route transfer
};

// What every role runs: the connection and the tasks of every link.
constexpr std::array kSharedTasks{"RTConnection", "NullModem",   "NullModem2",
                                  "sulrProcess",  "vebrProcess", "cqpskProcess"};

/// Whether the scheduler's list has a task of exactly that name (one line each: two blanks, the name, a colon).
bool listed(const std::string& tasks, const std::string& name) {
    return tasks.find("  " + name + ": ") != std::string::npos;
}

class RoleShutDown : public kelvo::test::DeskFixture, public ::testing::WithParamInterface<Role> {};

TEST_P(RoleShutDown, EveryTaskOfTheRoleStopsAndJoins) {
    kelvo::IKelvo* system = startSystemAs(GetParam());
    os::delay(5.0);

    const std::string running = platform::Scheduler::instance().describe();
    std::vector<const char*> tasks(kSharedTasks.begin(), kSharedTasks.end());
    tasks.insert(tasks.end(), GetParam().ownTasks.begin(), GetParam().ownTasks.end());
    for (const char* task : tasks) EXPECT_TRUE(listed(running, task)) << task << " runs\n" << running;

    const double before = os::time();
    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_LT(os::time() - before, 10.0);
    EXPECT_EQ(otherThreads(), "") << "left after the shut-down";
}

INSTANTIATE_TEST_SUITE_P(
    Roles, RoleShutDown,
    ::testing::Values(Role{{"Master", 2, 0}, {"RTController", "RTControlCmd", "RtPneumo"}},
                      Role{{"Slave", 3, 0}, {"RTController", "RtCmdDelay", "RtPneumo", "RtRouteMgr"}},
                      Role{{"VirtualLeading", 1, 1}, {"VirtRTComm"}}, Role{{"VirtualFollowing", 1, 2}, {"VirtRTComm"}}),
    [](const auto& role) { return std::string(role.param.name); });

}  // namespace
