// The units on real threads: one task passes their commands between the two ends while the screens and the
// controller mark values, edit set-points and read what the receivers keep, so that the sanitizer sees every value
// they share; once the marking stops, every managed value reaches the other end. Both ends share one coordinate
// here, which the master marks again whenever it is set: the coordinate's receiver stays out.
#include <atomic>

#include <gtest/gtest.h>

#include "../sync_fixture.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "kernel/time/clock.h"
#include "links/sync/sync_managers.h"
#include "links/sync/units/brake_info_sync.h"
#include "links/sync/units/coord_sync.h"
#include "links/sync/units/debug_sync.h"
#include "links/sync/units/failures_sync.h"
#include "links/sync/units/setpoint_edit.h"
#include "links/sync/units/setpoint_sync.h"
#include "links/sync/units/velocity_sync.h"
#include "links/sync/units/vlim_sync.h"
#include "platform/thread.h"
#include "rt/role.h"
#include "support/fixture.h"

namespace {

using links::CSyncRecvMgr;
using links::CSyncSendMgr;

/// One message from one end to the other and its acknowledgement.
void pass(kelvo::test::SyncChannel& from, kelvo::test::SyncChannel& to) {
    // The receiver takes the message before the sender gets its acknowledgement, so a sender that
    // counts a command as delivered can rely on the other end having handled it already.
    to.receive(from.next());
    from.ack();
}

class UnitsThreads : public kelvo::test::Fixture {};

TEST_F(UnitsThreads, TheUnitsMeetTheCommunicatorTheControllerAndTheScreens) {
    // The role is state of the process, not of the two channels: both ends run under the master's
    // role here, and it is switched off again at the end of the test.
    rt::setMaster();
    kelvo::test::SyncChannel master, slave;
    links::attachSyncManagers(master);
    // The managers are single objects of the process, so the same two serve the slave's channel as
    // well. What one end sends and the other receives therefore meets in the same manager, and the
    // checks at the end cover both directions at once.
    CSyncRecvMgr::instance().attach(slave);
    CSyncSendMgr::instance().attach(slave);
    links::CRTCoordSender::instance().registerUnit(master);
    links::CRTMaxVlimSender::instance().registerUnit(master);
    links::CRTNextVlimSender::instance().registerUnit(master);
    links::CRTPressureInfoSender::instance().registerUnit(master);
    links::CRTTractInfoSender::instance().registerUnit(master);
    links::CRTUstEdit::instance().registerUnit(master);
    // The master also receives: set-points and failures come to it from senders registered on the
    // slave below. This is why the communicator has to pass messages both ways.
    links::CRTUstavkiRcv::instance().registerUnit(master);
    links::CRTFailuresRcv::instance().registerUnit(master);
    links::CRTCurrentsSender::instance().registerUnit(master);
    links::CRTVelocity2::instance().registerUnit(master);
    links::CRTDbgCmdSender::instance().registerUnit(master);
    links::CRTMaxVlimRcv::instance().registerUnit(slave);
    links::CRTNextVlimRcv::instance().registerUnit(slave);
    links::CRTPressureInfoRcv::instance().registerUnit(slave);
    links::CRTTractInfoRcv::instance().registerUnit(slave);
    links::CRTUstEditRcv::instance().registerUnit(slave);
    links::CRTUstavkaSender::instance().registerUnit(slave);
    links::CRTFailuresSender::instance().registerUnit(slave);
    links::CRTCurrentsRcv::instance().registerUnit(slave);
    links::CRTVelocity1::instance().registerUnit(slave);
    links::CRTDbgCmdRcv::instance().registerUnit(slave);

    // Two flags, because the tasks must end one after the other: the screens stop marking first,
    // while the communicator goes on delivering what they have marked.
    std::atomic<bool> marking{true};
    std::atomic<bool> stop{false};
    platform::Thread communicator;
    platform::Thread screens;
    communicator.start(
        [&] {
            // From here until it is joined, this task alone uses the two channels. What it shares
            // with the other task is the state inside the units.
            while (!stop) {
                pass(master, slave);
                pass(slave, master);
                platform::sleepMs(1);
            }
        },
        {.name = "communicator"});
    screens.start(
        [&] {
            double next = 0.0, x = 0.0;
            // The values read here are dropped: the loop is there for its accesses, which overlap
            // with those of the communicator. What the units finally hold is not compared, only
            // that everything has been delivered.
            while (marking) {
                rt::syncCoord();
                rt::syncMaxVlim();
                links::markSetpointsChanged();
                rt::syncTrUst();
                // The edit is renewed on every round, so it is still fresh when the marking stops.
                // The wait below therefore includes the end of the edit as well as the deliveries.
                rt::setRemoteSetpoint(rt::RemoteSetpoint::IUst, 900.0);
                rt::remoteSetpoint(rt::RemoteSetpoint::IUst);
                links::isSetpointEditing();
                links::getNextVLim(next, x);
                rt::setTimerScale(1.0);
                rt::partnerPers();
                rt::remoteTractForce();
                rt::partnerNextVLim();
                rt::partnerIarm();
                rt::correctedDpsScale();
                links::CRTVelocity1::instance().lastRemoteSpeed();
                links::CRTFailuresRcv::instance().view();
                links::onRouteChangedCoordRcv();
                platform::sleepMs(1);
            }
        },
        {.name = "screens"});

    // Both tasks sleep 1 ms between rounds, so half a second gives each of them at most about 500
    // rounds to collide in.
    os::delay(0.5);
    marking = false;
    // Joined before the wait begins: a round still running could mark a value again after the
    // managers had reported everything sent.
    screens.join(-1);
    const double until = os::time() + 5.0;
    // The loop ends on success or after 5 s, without telling which. The expectations after it
    // repeat the three conditions, so a failure names the one that was not met.
    while (
        !(CSyncSendMgr::instance().allSent() && CSyncRecvMgr::instance().isComplete() && !links::isSetpointEditing()) &&
        os::time() < until)
        os::delay(0.01);
    stop = true;
    // The task holds references to the channels and the flags, which are locals of this test, so
    // it must have ended before they are destroyed.
    communicator.join(-1);
    EXPECT_TRUE(CSyncSendMgr::instance().allSent());
    EXPECT_TRUE(CSyncRecvMgr::instance().isComplete());
    EXPECT_FALSE(links::isSetpointEditing());
    rt::setOff();
}

}  // namespace
