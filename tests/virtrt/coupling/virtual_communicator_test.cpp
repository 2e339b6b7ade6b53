// The communicator of a virtual coupling on simulated time: how hard it asks the links to work on each train and in
// each state of the connection, the health of channel 1, and which links hear that their messages arrived when the
// partner's messages come on both channels, as obsolete duplicates, on no channel, or before a reset.
#include "virtrt/coupling/virtual_communicator.h"

#include <memory>
#include <string>
#include <vector>

#include "../../kernel/log_capture.h"
#include "../../rt/communicators/fake_link.h"
#include "../../rt/null_modem_pair.h"
#include "facades/controller.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "facades/virtrt.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/clock.h"
#include "rt/connection/connection.h"
#include "rt/role.h"
#include "sensors/sensors.h"
#include "support/own_process.h"
#include "system/sysm_process.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(VirtualCommunicator);

namespace {

using kelvo::test::FakeLink;
using rt::CRTConnection;
using virtrt::CVirtualRtCommunicator;
using virtrt::CVirtualRtState;
using Bytes = std::vector<std::uint8_t>;

using kelvo::test::occurrences;

// Communicator and connection are singletons, so the fixture starts each test standing and out of
// shunting mode and shuts both down afterwards. It sets no coupling mode and no links: a test
// calls restoreMode() first (1 leader, 2 follower) and, where messages or channel health matter,
// links() or setChannelLink().
class VirtualCommunicator : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // Some tests count log lines, such as "[rec.process]", so the thresholds must let
        // everything through.
        logs::get(logs::Virtrt).setThreshold(logs::All);
        logs::get(logs::Rt).setThreshold(logs::All);
        controller::init(nullptr);
        controller::setShuntingMode(false);
        sensors::dps::setEmulation(true);
        standing();
    }
    void TearDown() override {
        // The fake links are members and are destroyed only after TearDown, so the communicator
        // shuts down while the links it refers to still exist.
        communicator().shutdown();
        CRTConnection::instance().shutdown();
        virtrt::restoreMode(0);
        rt::setCommunicator(nullptr);
        controller::destroy();
        UiFixture::TearDown();
    }

    static CVirtualRtCommunicator& communicator() { return CVirtualRtCommunicator::instance(); }
    static void standing() { sensors::dps::emuSet(1000.0, 0.0, 0.0); }
    static void moving() { sensors::dps::emuSet(1000.0, 10.0, 0.0); }
    /// The system's start is complete and the communicator's task has run its first step, which waits 0.5 s for a
    /// message first.
    static void startTask() {
        theSysmProcess().startComplete().set();
        communicator().start();
        // The delay outlasts the 0.5 s wait by 0.1 s, so on return the first step is about 0.1 s
        // old; the time sums of the tests start from there.
        os::delay(0.6);
    }
    /// The partner's state message at a coordinate.
    static Bytes partnerAt(double x) {
        CVirtualRtState state;
        state.x = x;
        Bytes body;
        state.write(body, false);
        return body;
    }
    // The periods decide whether a message on channel 2 can be obsolete: with equal ones it is
    // not; with channel 1 the faster (0.5 against 1.0) and both links heard, it is rejected.
    void links(double primaryPeriod, double secondaryPeriod) {
        primary = std::make_unique<FakeLink>(primaryPeriod);
        secondary = std::make_unique<FakeLink>(secondaryPeriod);
        communicator().setChannelLink(*primary, 1);
        communicator().setChannelLink(*secondary, 2);
    }

    std::unique_ptr<FakeLink> primary, secondary;
    kelvo::test::LogCapture log;
};

TEST_F(VirtualCommunicator, TheLeaderSearchingForItsPartnerDemandsFastExchangeTwoSecondsInEveryMinute) {
    virtrt::restoreMode(1);
    startTask();
    ASSERT_EQ(CRTConnection::instance().syncroState(), CRTConnection::NoPartner);
    const double windowStart = os::time() - 0.1;
    EXPECT_EQ(communicator().neededLinkHealth(), 500) << "the first step opens a window";
    // This ends about 2.6 s after the window opened, past its 2 s.
    os::delay(2.5);
    EXPECT_EQ(communicator().neededLinkHealth(), 0) << "standing, not shunting, not braking, not driving";
    moving();
    EXPECT_EQ(communicator().neededLinkHealth(), 500) << "moving: at all times";
    // The loop ends 61.0 to 61.5 s after the first window opened, inside the second one, which
    // lasts from about 60 to 62 s.
    standing();
    while (os::timeSince(windowStart) < 61.0) os::delay(0.5);
    EXPECT_EQ(communicator().neededLinkHealth(), 500) << "the next window, a minute after the first";
    controller::setShuntingMode(true);
    EXPECT_EQ(communicator().neededLinkHealth(), 0) << "not in shunting mode, window or not";
    controller::setShuntingMode(false);
    // Now at least 63.5 s have passed and shunting mode is off again, so the 0 below comes from
    // the closed window alone.
    os::delay(2.5);
    EXPECT_EQ(communicator().neededLinkHealth(), 0);
}

TEST_F(VirtualCommunicator, TheDemandFollowsTheSpeedOnTheFollowerAndInTheWorkModeAndTheLinkTestWantsAll) {
    virtrt::restoreMode(2);
    // The task is not started in this test: demand and rate are worked out at the call from the
    // mode, the speed, the state of the connection and the link test.
    EXPECT_EQ(communicator().neededLinkHealth(), 0) << "follower standing";
    moving();
    EXPECT_EQ(communicator().neededLinkHealth(), 20) << "follower moving";
    communicator().setExtraChannel();
    EXPECT_EQ(communicator().neededLinkHealth(), 500);
    EXPECT_EQ(communicator().exchangeRate(), 100) << "the link test sends at full rate whatever the distance";
    communicator().clearExtraChannel();
    EXPECT_EQ(communicator().exchangeRate(), 10) << "nothing known of the partner";

    virtrt::restoreMode(1);
    // The work mode ends the search: a moving leader demands 500 while searching but only 20 here,
    // like the follower.
    CRTConnection::instance().forceWorkMode();
    EXPECT_EQ(communicator().neededLinkHealth(), 20) << "leader moving in the work mode";
    standing();
    EXPECT_EQ(communicator().neededLinkHealth(), 0);
    moving();
    controller::setShuntingMode(true);
    EXPECT_EQ(communicator().neededLinkHealth(), 0) << "in shunting mode";
}

TEST_F(VirtualCommunicator, ChannelOneIsHealthyFiveSecondsAfterTheFirstStepOrItsLastMessage) {
    virtrt::restoreMode(2);
    links(1.0, 1.0);
    CRTConnection::instance().forceWorkMode();
    startTask();
    EXPECT_EQ(communicator().linkHealth(), 100) << "nothing heard yet: the silence counts from the first step";
    // About 4.9 s after the first step, just under the limit; the next 0.2 s make it 5.1 s.
    os::delay(4.8);
    EXPECT_EQ(communicator().linkHealth(), 100);
    os::delay(0.2);
    EXPECT_EQ(communicator().linkHealth(), 0);
    rt::processReceivedMsg(*secondary, partnerAt(5000.0));
    EXPECT_EQ(communicator().linkHealth(), 0) << "channel 2 does not count";
    rt::processReceivedMsg(*primary, partnerAt(5000.0));
    EXPECT_EQ(communicator().linkHealth(), 100);
}

TEST_F(VirtualCommunicator, OfTwoMessagesBeforeOneStepTheLastIsProcessedAndBothLinksHearOfIt) {
    virtrt::restoreMode(2);
    links(1.0, 1.0);  // equal periods: no message of channel 2 is obsolete
    CRTConnection::instance().forceWorkMode();
    // The task is not running, so both messages wait until the test itself calls
    // processReceived(). The second body replaces the first, but both channels stay noted for an
    // answer.
    rt::processReceivedMsg(*primary, partnerAt(5000.0));
    rt::processReceivedMsg(*secondary, partnerAt(6000.0));
    EXPECT_FALSE(primary->replyAsked());
    communicator().processReceived();
    EXPECT_EQ(communicator().partnerState().x, 6000.0);
    EXPECT_TRUE(primary->replyAsked());
    EXPECT_TRUE(secondary->replyAsked());
    EXPECT_EQ(occurrences(log.text(), "[rec.process]"), 1);

    // The answer flags stay set until cleared, so without this the silence after the second call
    // could not be seen.
    primary->clearReply();
    secondary->clearReply();
    communicator().processReceived();
    EXPECT_FALSE(primary->replyAsked()) << "nothing waits";
    EXPECT_FALSE(secondary->replyAsked());
}

TEST_F(VirtualCommunicator, AnObsoleteDuplicateOnChannelTwoStillCountsAsHeard) {
    virtrt::restoreMode(2);
    links(0.5, 1.0);
    CRTConnection::instance().forceWorkMode();
    // With both links just heard and channel 1 the faster, the message on channel 2 is rejected.
    // Its 6000 m, used nowhere else in this test, would show in x if it were stored.
    primary->heardNow();
    secondary->heardNow();
    rt::processReceivedMsg(*secondary, partnerAt(6000.0));
    EXPECT_EQ(occurrences(log.text(), "Secondary channel message REJECTED (obsolete)"), 1);
    EXPECT_TRUE(secondary->replyAsked()) << "nothing waits: heard at once";
    communicator().processReceived();
    EXPECT_EQ(communicator().partnerState().x, 0.0) << "the duplicate itself is not stored";

    secondary->clearReply();
    // The order matters: the message on channel 1 must already wait when the duplicate comes.
    // Channel 2 is then not answered at once but by processReceived(), together with channel 1.
    rt::processReceivedMsg(*primary, partnerAt(5000.0));
    rt::processReceivedMsg(*secondary, partnerAt(5000.0));
    EXPECT_FALSE(secondary->replyAsked()) << "a message waits: channel 2 is answered with it";
    communicator().processReceived();
    EXPECT_EQ(communicator().partnerState().x, 5000.0);
    EXPECT_TRUE(primary->replyAsked());
    EXPECT_TRUE(secondary->replyAsked());
}

TEST_F(VirtualCommunicator, AMessageOnNoChannelIsProcessedWithoutAnswerAndAResetDropsAWaitingOne) {
    virtrt::restoreMode(2);
    links(1.0, 1.0);
    // No link belongs to channel 3: the id is logged as invalid, yet the body is stored and
    // processed, and only the answer drops out.
    communicator().storeMsgReceived(partnerAt(5000.0), 3);
    EXPECT_EQ(occurrences(log.text(), "CVirtualRtCommunicator::storeMsgReceived: invalid channel id"), 1);
    communicator().processReceived();
    EXPECT_EQ(communicator().partnerState().x, 5000.0);
    EXPECT_FALSE(primary->replyAsked());
    EXPECT_FALSE(secondary->replyAsked());

    // The channel is a valid one this time, so without the reset x would become 6000 and channel 1
    // would be answered.
    communicator().storeMsgReceived(partnerAt(6000.0), 1);
    communicator().reset({});
    communicator().processReceived();
    EXPECT_EQ(communicator().partnerState().x, 5000.0) << "the partner's state stays as it was";
    EXPECT_FALSE(primary->replyAsked());
}

TEST_F(VirtualCommunicator, TheBodyForTheSulrLinkAvoidsTheEscapeByteAndTheOtherLinksTakeItAsItIs) {
    virtrt::restoreMode(2);
    // Both channels send the same coordinate and differ only in their link, so the different first
    // bytes show that the link of the channel decides how the body is written.
    communicator().setChannelLink(links::linkById(static_cast<int>(links::LinkId::Sulr)), 1);
    communicator().setChannelLink(links::linkById(static_cast<int>(links::LinkId::NullModem1)), 2);
    kernel::setCoord(12780.0, false);  // 1278 steps of 10 m: 0x4FE
    Bytes sulr, nullModem;
    communicator().getMsgToSend(1, sulr, 12);
    communicator().getMsgToSend(2, nullModem, 12);
    ASSERT_EQ(sulr.size(), 12u);
    ASSERT_EQ(nullModem.size(), 12u);
    EXPECT_EQ(sulr.front(), 0xFD) << "1277: 10 m less";
    EXPECT_EQ(nullModem.front(), 0xFE);
}

}  // namespace
