// The system on a desk with distributed traction or virtual coupling on: the start runs the connection's task and the
// tasks of every link, and the shut-down stops and joins each of them, so that no thread is left behind.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "facades/rt.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "kelvo/kelvo.h"
#include "kernel/sync/event.h"
#include "kernel/time/clock.h"
#include "platform/simulated/scheduler.h"
#include "support/desk.h"

namespace {

struct Role {
    const char* name;
    int rtMode;       // 1 off, 2 master, 3 slave
    int virtualMode;  // 0 off, 1 leading, 2 following
    const char* communicator;
};

void PrintTo(const Role& role, std::ostream* out) {
    *out << role.name;
}

class RoleShutDown : public kelvo::test::DeskFixture, public ::testing::WithParamInterface<Role> {};

TEST_P(RoleShutDown, EveryTaskOfTheRoleStopsAndJoins) {
    kelvo::IKelvo* system = newObject();
    system->start();
    os::delay(5.0);
    // What the wizard does for the driver's choice before it lets the start go on.
    rt::restoreMode(GetParam().rtMode, false);
    if (GetParam().virtualMode != 0) virtrt::restoreMode(GetParam().virtualMode);
    ui::wizard::completion().set();
    os::delay(5.0);

    const std::string running = platform::Scheduler::instance().describe();
    for (const char* task : {GetParam().communicator, "RTConnection", "NullModem", "NullModem2", "sulrProcess",
                             "vebrProcess", "cqpskProcess"})
        EXPECT_NE(running.find(task), std::string::npos) << task << " runs\n" << running;

    const double before = os::time();
    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_LT(os::time() - before, 10.0);
    EXPECT_EQ(otherThreads(), "") << "left after the shut-down";
}

INSTANTIATE_TEST_SUITE_P(Roles, RoleShutDown,
                         ::testing::Values(Role{"Master", 2, 0, "RTController"}, Role{"Slave", 3, 0, "RTController"},
                                           Role{"VirtualLeading", 1, 1, "VirtRTComm"}),
                         [](const auto& role) { return std::string(role.param.name); });

}  // namespace
