// The communicators on real threads: two links' receive and send paths, the screens' readers, the notifications
// and the communicator's own task meet in it, then the stop joins the task, so that the sanitizer sees every shared
// value.
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "facades/rt.h"
#include "fake_link.h"
#include "kernel/time/clock.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "rt/communicators/master_communicator.h"
#include "rt/communicators/slave_communicator.h"
#include "rt/connection/connection.h"
#include "rt/role.h"
#include "support/fixture.h"
#include "system/sysm_process.h"

namespace {

using kelvo::test::FakeLink;

// Runs two link threads and a reader thread against the communicators in the role given by the
// test parameter, each looping until the shared atomic flag is raised. A link thread stamps its
// link as just heard, hands in a 12-byte zero message and asks for an outgoing one, while the
// reader calls the status queries and the master's event handlers. The test body sets the role and
// the links before any thread starts, joins all three threads, and only then stops the subsystem
// and checks that neither the communicators nor the connection is still running.
class CommunicatorsPosix : public kelvo::test::Fixture,
                           public ::testing::WithParamInterface<int> {};  // the role restored: 2 master, 3 slave

TEST_P(CommunicatorsPosix, LinksReadersAndTheTaskMeetAndTheStopJoinsTheTask) {
    os::setTimeScale(20.0);
    theSysmProcess().startComplete().set();
    rt::restoreMode(GetParam(), false);
    rt::CRTCommunicator& communicator = *rt::communicator();
    FakeLink primary(1.0), secondary(2.0);
    communicator.setChannelLink(primary, 1);
    communicator.setChannelLink(secondary, 2);
    // No partner has been heard at this point, so the work mode is forced instead of waiting for a
    // handshake.
    rt::CRTConnection::instance().forceWorkMode();

    std::atomic<bool> stop{false};
    const auto link = [&](FakeLink& self) {
        // The returned closure outlives this call, yet self stays valid: capturing a reference by
        // reference binds to the FakeLink it names.
        return [&] {
            while (!stop) {
                self.heardNow();
                rt::processReceivedMsg(self, std::vector<std::uint8_t>(12, 0));
                std::vector<std::uint8_t> out;
                {
                    // The reader lock covers only the building of the message and is released
                    // before the sleep.
                    os::ReadLock sync(rt::CRTConnection::instance().syncLock());
                    rt::getMsgToSend(self, out, 12);
                }
                platform::sleepMs(1);
            }
        };
    };
    platform::Thread channel1;
    platform::Thread channel2;
    platform::Thread reader;
    channel1.start(link(primary), {.name = "channel1"});
    channel2.start(link(secondary), {.name = "channel2"});
    reader.start(
        [&] {
            auto& master = rt::CRTMasterCommunicator::instance();
            while (!stop) {
                rt::isConnected();
                rt::isLinkHealthLow();
                rt::isLinkHealthNotNeeded();
                rt::linkQualityCounter(1);
                rt::channelLinkStatus(2);
                rt::sendUrgent();
                master.onSensorEvent(static_cast<int>(sensors::SensorEvent::BrakeValveMoved));
                master.onShuntingModeOff();
                master.onBrakeCommandSent();
                master.onSyncParamChanged();
                communicator.isExtraChannelOn();
                platform::sleepMs(1);
            }
        },
        {.name = "reader"});

    os::delay(20.0);  // one real second
    stop = true;
    // The threads hold the links and the flag by reference, so they must end before these locals
    // do.
    channel1.join(-1);
    channel2.join(-1);
    reader.join(-1);
    EXPECT_TRUE(rt::isConnected());
    rt::stop();
    EXPECT_FALSE(rt::CRTMasterCommunicator::instance().isRunning());
    EXPECT_FALSE(rt::CRTSlaveCommunicator::instance().isRunning());
    EXPECT_FALSE(rt::CRTConnection::instance().isRunning());
}

INSTANTIATE_TEST_SUITE_P(Roles, CommunicatorsPosix, ::testing::Values(2, 3));

}  // namespace
