// The synchronisation units on real threads: the communicator's task passes their messages between the two ends
// while the controller and the screens mark values changed and read what the units keep, so that the sanitizer sees
// every value they share; once the marking stops, every value reaches the other end.
#include <atomic>

#include <gtest/gtest.h>

#include "facades/links.h"
#include "kernel/time/clock.h"
#include "links/sync/route_sync.h"
#include "links/sync/saut_db_zero.h"
#include "links/sync/sync_managers.h"
#include "links/sync/time_sync.h"
#include "links/sync/train_sync.h"
#include "platform/thread.h"
#include "rt/commands/command_channel.h"
#include "rt/role.h"
#include "support/fixture.h"

namespace {

using links::CSyncRecvMgr;
using links::CSyncSendMgr;

class Channel final : public rt::CRTCommandChannel {
public:
    Channel() { reset({}); }
    int sendCommandCount() override { return 1; }
    int recvCommandCount() override { return 1; }

    /// One message to the other end and its acknowledgement; false when it carried nothing.
    bool passTo(Channel& other) {
        std::vector<rt::CmdId> cmds;
        std::vector<int> counters;
        retrieveCommandsToSend(cmds, counters);
        other._recvCounter = nextCounter(other._recvCounter);
        other.receiveCommand(0, cmds.at(0), other._recvCounter, 1);
        onCommandAck(0, counters.at(0));
        return cmds.at(0) != rt::kNoCommand;
    }

private:
    int _recvCounter = 0;
};

class SyncUnitsThreads : public kelvo::test::Fixture {};

TEST_F(SyncUnitsThreads, TheUnitsMeetTheCommunicatorTheControllerAndTheScreens) {
    rt::setMaster();
    Channel master, slave;
    links::attachSyncManagers(master);  // the master's request receiver and its own requests
    links::CSyncRecvMgr::instance().attach(slave);
    links::CSyncSendMgr::instance().attach(slave);
    links::CRTRouteSender::instance().registerUnit(master);
    links::CRTTimeSender::instance().registerUnit(master);
    links::CRTTrainSender::instance().registerUnit(master);
    links::CRTRouteSync::instance().registerUnit(slave);
    links::CRTTimeRcv::instance().registerUnit(slave);
    links::CRTTrainRcv::instance().registerUnit(slave);
    links::CRTSautDbZero::instance().registerUnit(slave);
    links::CRTRouteLoadInfo::instance().registerUnit(master);

    std::atomic<bool> marking{true};
    std::atomic<bool> stop{false};
    platform::Thread communicator;
    platform::Thread controller;
    communicator.start(
        [&] {
            while (!stop) {
                master.passTo(slave);
                slave.passTo(master);
                platform::sleepMs(1);
            }
        },
        {.name = "communicator"});
    controller.start(
        [&] {
            while (marking) {
                links::markRouteChanged();
                links::markTimeChanged();
                links::CRTTrainSender::instance().onTrainChanged(0.0);
                CSyncRecvMgr::instance().needSync(176, false);
                links::resetSautDbZero();
                links::routeStatus();
                links::routeLoadText();
                links::syncStateText();
                links::CRTRouteSync::instance().remoteRoute();
                links::CRTSautDbZero::instance().zero();
                links::CRTTimeRcv::isSynchronized();
                CSyncSendMgr::instance().allSent();
                platform::sleepMs(1);
            }
        },
        {.name = "controller"});

    os::delay(0.5);
    marking = false;
    controller.join(-1);
    // With nothing changing any more, every value arrives within a few messages.
    const double until = os::time() + 5.0;
    while (!(CSyncSendMgr::instance().allSent() && CSyncRecvMgr::instance().isComplete()) && os::time() < until)
        os::delay(0.01);
    stop = true;
    communicator.join(-1);
    EXPECT_TRUE(CSyncSendMgr::instance().allSent());
    EXPECT_TRUE(CSyncRecvMgr::instance().isComplete());
    EXPECT_TRUE(links::CRTTimeRcv::isSynchronized());
    EXPECT_TRUE(links::CRTTrainRcv::instance().isReceived());
    rt::setOff();
}

}  // namespace
