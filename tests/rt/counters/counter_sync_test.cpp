// How the message counters keep in step with the partner through the counter parameters of the link's channel, on
// simulated time: the sent counter's answer to a request, the receive counter's request when its window is too wide,
// the partner's value taken or only checked, and the empty link's dummy pair.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addressed_link.h"
#include "counter_fixture.h"
#include "facades/links.h"
#include "kernel/time/clock.h"
#include "rt/communicators/communicator.h"
#include "rt/counters/sent_counter.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(CounterSync);

namespace {

using rt::CmdId;
using rt::CRTConnection;
using rt::makeCmdId;

constexpr std::uint8_t kMainCounter = 219;   // the counter parameter of RT channel 1
constexpr std::uint8_t kExtraCounter = 220;  // of RT channel 2

/// A communicator that only gives the links their channels.
class ChannelsOnly final : public rt::CRTCommunicator {
public:
    void applyNetAddress() override {}
    int linkHealth() override { return 0; }
    int neededLinkHealth() override { return 0; }
    int exchangeRate() override { return 0; }
    void processReceived() override {}
    void getMsgToSend(int, std::vector<std::uint8_t>&, std::uint8_t) override {}
    void storeMsgReceived(const std::vector<std::uint8_t>&, int) override {}
    int sendCommandCount() override { return 1; }
    int recvCommandCount() override { return 1; }
};

class CounterSync : public kelvo::test::CounterFixture {
protected:
    void SetUp() override {
        CounterFixture::SetUp();
        rt::setCommunicator(&communicator);
        rt::CRTMsgCntrSent::registerParams();
        rt::CRTMsgCntrRecv::registerParams();
        communicator.setChannelLink(link, 1);
        sent.attach(link);
        timed.attach(link);
    }
    void TearDown() override {
        rt::setCommunicator(nullptr);
        CounterFixture::TearDown();
    }

    bool accepts(std::uint8_t value) { return CounterFixture::accepts(timed, value); }
    /// The partner's counter value as the communicator offers it.
    bool partnerValue(std::uint8_t value, std::uint8_t param = kMainCounter) {
        return timed.process(makeCmdId(param, value, 0, 0));
    }

    ChannelsOnly communicator;
    kelvo::test::AddressedLink link{false};
    rt::CRTMsgCntrSent sent{"NullModem"};
    rt::CRTMsgCntrRecvTimed timed{"NullModem", 0.95, 1.1};
};

TEST_F(CounterSync, TheCountersJoinTheCurrentCommunicatorsCommandsAtTheirAttach) {
    beginWorkMode();
    communicator.reset({});
    sent.next(false);
    links::sendmgr::setChanged(kMainCounter, false);
    std::vector<CmdId> cmds;
    std::vector<int> counters;
    communicator.retrieveCommandsToSend(cmds, counters);
    EXPECT_EQ(cmds, (std::vector<CmdId>{makeCmdId(kMainCounter, 0, 0, 0)}));
    EXPECT_NE(log.text().find("[sync.msgcntr.sent] NullModem:RT Command Info cmd="), std::string::npos);

    os::delay(3.0);
    communicator.receiveCommand(0, makeCmdId(kMainCounter, 100, 0, 0), 1, 1);
    EXPECT_EQ(timed.lastValue(), 100);
}

TEST_F(CounterSync, TheSentCounterAnswersARequestWithItsLatestValueUntilTheAcknowledgement) {
    beginWorkMode();
    rt::SRTMsgToSend msg;
    EXPECT_FALSE(sent.getMsgToSend(msg)) << "nothing asked";

    for (int i = 0; i < 3; ++i) sent.next(false);
    links::sendmgr::setChanged(kMainCounter, false);  // the partner asked for it
    ASSERT_TRUE(sent.getMsgToSend(msg));
    EXPECT_EQ(msg.id, makeCmdId(kMainCounter, 2, 0, 0));
    EXPECT_EQ(msg.priority, 45);
    EXPECT_EQ(msg.pendingPriority, 60);
    EXPECT_TRUE(links::sendmgr::isSending(kMainCounter));

    // While it waits for the acknowledgement the pending message follows the counter.
    sent.next(false);
    CmdId pending = makeCmdId(kMainCounter, 2, 0, 0);
    int pendingPriority = 60;
    EXPECT_EQ(sent.checkCurrentCommand(pending, pendingPriority), rt::CRTMsgSource::Check::Replace);
    EXPECT_EQ(pending, makeCmdId(kMainCounter, 3, 0, 0));
    EXPECT_EQ(pendingPriority, 60);

    sent.onCommandAcked(pending);
    EXPECT_FALSE(links::sendmgr::isChanged(kMainCounter));
    // A newer request makes the old message in flight obsolete.
    links::sendmgr::setChanged(kMainCounter, false);
    EXPECT_EQ(sent.checkCurrentCommand(pending, pendingPriority), rt::CRTMsgSource::Check::Cancel);
}

TEST_F(CounterSync, AWindowWiderThan122AsksThePartnerOnceUntilItsValueComes) {
    beginWorkMode();
    timed.requestSync();
    EXPECT_FALSE(links::recvmgr::isNeeded(kMainCounter)) << "the window 1..10 right after the reset";

    // After 400 s the window spans (400 - 8) / 1.2 = 326 to (400 + 8) / 0.85 = 480 advances.
    os::delay(400.0);
    timed.requestSync();
    timed.requestSync();
    EXPECT_TRUE(links::recvmgr::isNeeded(kMainCounter));
    const std::string asking = "[NullModem]: Requesting synchronization";
    const std::string text = log.text();
    EXPECT_NE(text.find(asking), std::string::npos);
    EXPECT_EQ(text.find(asking), text.rfind(asking)) << "logged at the first request only";

    EXPECT_TRUE(partnerValue(100));
    EXPECT_FALSE(links::recvmgr::isNeeded(kMainCounter));
    EXPECT_EQ(timed.lastValue(), 100) << "no counted message for 400 s: the partner's value is taken";
}

TEST_F(CounterSync, ThePartnersValueIsTakenOnlyAfterThreeSecondsWithoutCountedMessagesAndThenLowersTheWindow) {
    beginWorkMode();
    os::delay(1.0);
    ASSERT_TRUE(accepts(0));

    // Two seconds after a counted message the value is only checked: near the window it passes, far from it the
    // connection goes back to the syncro mode.
    os::delay(2.0);
    EXPECT_TRUE(partnerValue(4));
    EXPECT_EQ(timed.lastValue(), 0);
    EXPECT_NE(log.text().find("rejected (has counter)"), std::string::npos);
    EXPECT_TRUE(connection().isWorkMode());
    EXPECT_TRUE(partnerValue(100));
    EXPECT_NE(log.text().find("[NullModem] Received sync cmd with invalid cntr (new cntr 100 last 0 elapsed 2"),
              std::string::npos);
    EXPECT_FALSE(connection().isWorkMode());

    // Three seconds after it the value is taken, and for three seconds the window lies 3 lower: the taken value
    // itself passes.
    beginWorkMode();
    os::delay(3.0);
    EXPECT_TRUE(partnerValue(100));
    EXPECT_EQ(timed.lastValue(), 100);
    os::delay(1.0);
    EXPECT_TRUE(accepts(100));
    EXPECT_TRUE(connection().isWorkMode());

    // The top of the lowered window, 1..11 less 3: 8 passes, 9 does not.
    beginWorkMode();
    os::delay(3.0);
    partnerValue(100);
    os::delay(1.0);
    EXPECT_TRUE(accepts(108));
    beginWorkMode();
    os::delay(3.0);
    partnerValue(100);
    os::delay(1.0);
    EXPECT_FALSE(accepts(109));
}

TEST_F(CounterSync, APartnerWithoutCountersIsAskedNothingUntilACountedMessageOrItsValueComes) {
    beginWorkMode();
    os::delay(3.0);
    EXPECT_TRUE(partnerValue(0xFD));
    EXPECT_EQ(timed.lastValue(), 0xFD);
    EXPECT_NE(log.text().find("[sync.msgcntr.recv] NullModem:RT Command Info cmd="), std::string::npos);
    EXPECT_NE(log.text().find(" without cntr"), std::string::npos);
    EXPECT_TRUE(accepts(0));
    EXPECT_EQ(timed.lastValue(), 0);

    partnerValue(0xFD);
    os::delay(400.0);
    timed.requestSync();
    EXPECT_FALSE(links::recvmgr::isNeeded(kMainCounter)) << "a window of 326..480";
    EXPECT_TRUE(partnerValue(7));
    EXPECT_EQ(timed.lastValue(), 7);
}

TEST_F(CounterSync, AValueThatNoCounterHasIsNeitherTakenNorChecked) {
    beginWorkMode();
    os::delay(1.0);
    ASSERT_TRUE(accepts(0));
    for (const int invalid : {248, 250, 255}) {
        EXPECT_TRUE(partnerValue(static_cast<std::uint8_t>(invalid))) << "the parameter is answered";
        EXPECT_EQ(timed.lastValue(), 0) << invalid;
        EXPECT_TRUE(connection().isWorkMode()) << invalid;
    }
    os::delay(5.0);
    EXPECT_TRUE(partnerValue(250));
    EXPECT_EQ(timed.lastValue(), 0) << "not taken after a silence either";
    EXPECT_TRUE(accepts(1));
}

TEST_F(CounterSync, BelowVersionEightTheCountersNeitherOfferNorAsk) {
    agreeVersion(7);
    links::sendmgr::setChanged(kMainCounter, false);
    rt::SRTMsgToSend msg;
    EXPECT_FALSE(sent.getMsgToSend(msg));
    os::delay(400.0);
    timed.requestSync();
    EXPECT_FALSE(links::recvmgr::isNeeded(kMainCounter));
}

TEST_F(CounterSync, EachCounterTakesOnlyTheParameterOfItsOwnChannelAndTheEmptyLinksPairAnswersWithoutCounter) {
    beginWorkMode();
    EXPECT_FALSE(partnerValue(5, kExtraCounter));
    EXPECT_FALSE(timed.process(makeCmdId(rt::Cmd::SyncCoord, 5)));

    kelvo::test::AddressedLink second{false};
    communicator.setChannelLink(second, 2);
    rt::CRTMsgCntrSent sentOn2{"NullModem2"};
    sentOn2.attach(second);
    links::sendmgr::setChanged(kExtraCounter, false);
    rt::SRTMsgToSend msg;
    EXPECT_FALSE(sent.getMsgToSend(msg)) << "channel 1's counter";
    ASSERT_TRUE(sentOn2.getMsgToSend(msg));
    EXPECT_EQ(msg.id.code(), kExtraCounter);

    // The empty link serves a channel that has no link of its own.
    communicator.setChannelLink(rt::emptyLink(), 2);
    rt::CRTDummyCntrSent dummySent;
    rt::CRTDummyCntrRecv dummyRecv;
    dummySent.attach(rt::emptyLink());
    dummyRecv.attach(rt::emptyLink());
    links::sendmgr::setChanged(kExtraCounter, false);
    ASSERT_TRUE(dummySent.getMsgToSend(msg));
    EXPECT_EQ(msg.id, makeCmdId(kExtraCounter, 0xFD, 0, 0));
    int pendingPriority = msg.pendingPriority;
    EXPECT_EQ(dummySent.checkCurrentCommand(msg.id, pendingPriority), rt::CRTMsgSource::Check::Keep);

    links::recvmgr::needSync(kExtraCounter, false);
    EXPECT_FALSE(dummyRecv.process(makeCmdId(kMainCounter, 5, 0, 0)));
    EXPECT_TRUE(dummyRecv.process(makeCmdId(kExtraCounter, 5, 0, 0)));
    EXPECT_FALSE(links::recvmgr::isNeeded(kExtraCounter));
}

}  // namespace
