// The managers of the synchronised parameters: the send side's states and the partner's requests, the receive
// side's synchronisation request with its pacing, activity by protocol version, and the status texts.
#include "links/sync/sync_managers.h"

#include <cstdint>
#include <string>

#include "kernel/util/cp1251.h"
#include "support/own_process.h"
#include "sync_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(SyncManagers);

namespace {

using links::CSyncRecvMgr;
using links::CSyncSendMgr;
using links::SyncParamRow;
using rt::CmdId;
using rt::makeCmdId;

// Rows of the parameter table: id, bit, priority, on reset, hidden, minimum protocol.
const SyncParamRow kCoord{152, 1, 36, true, false, 0};
const SyncParamRow kTime{168, 2, 37, true, false, 0};
const SyncParamRow kRoute{176, 4, 44, true, false, 0};
const SyncParamRow kMaxVlim{208, 8, 39, true, false, 0};
const SyncParamRow kNextVlim{210, 16, 38, true, false, 0};
const SyncParamRow kTrain{224, 32, 40, true, false, 0};
// The one row with on-reset off and hidden on, so it shows both exceptions: bit 64 stays out of
// the first request, and priority 45 never puts it in the status text ahead of the coordinate's
// 36.
const SyncParamRow kMainCounter{219, 64, 45, false, true, 0};
const SyncParamRow kCurrentUst{225, 256, 65, true, false, 0};
const SyncParamRow kTractionUst{226, 512, 65, true, false, 0};
// The two failure rows need protocol 10, so a test at protocol 8 can register them and watch them
// stay inactive.
const SyncParamRow kFailures1{229, 2048, 30, true, false, 10};
const SyncParamRow kFailures2{230, 4096, 30, true, false, 10};
// Shares bit 32 with kTrain under another id, so one bit of a request can stand for two
// parameters.
const SyncParamRow kVirtTrain{50, 32, 40, true, false, 0};

// Builds the partner's request by hand: the mask is the sum of the wanted rows' bits, so 1 | 32
// asks for 152 and for both parameters on bit 32.
CmdId request(std::uint32_t mask) {
    CmdId id = makeCmdId(rt::Cmd::SyncRequest);
    rt::setBytes24(id, mask);
    return id;
}

// Mostly the tests call the managers directly, playing the part of the units with setSending,
// setSynchronized and onReceived. A channel is attached only where the pacing of requests is
// tested.
class SyncManagers : public kelvo::test::SyncFixture {
protected:
    CSyncSendMgr& send = CSyncSendMgr::instance();
    CSyncRecvMgr& recv = CSyncRecvMgr::instance();
};

TEST_F(SyncManagers, ASentValueIsSynchronisedOnlyByTheAcknowledgementOfItsLatestMessage) {
    workMode(10, rt::Role::Master);
    send.addParam(kCoord);
    EXPECT_TRUE(send.isChanged(152)) << "resent at start";
    send.setSending(152);
    send.setSynchronized(152);
    EXPECT_FALSE(send.isChanged(152));
    EXPECT_TRUE(send.isSending(152)) << "sending stays set after the acknowledgement";
    EXPECT_TRUE(send.allSent());

    // A change while the message is in flight: the acknowledgement of the old message changes nothing.
    send.setChanged(152, false);
    send.setSending(152);
    // This change clears the sending mark. An acknowledgement counts only for a parameter marked
    // as sending, so the late one for the older message confirms nothing and the newer value stays
    // pending.
    send.setChanged(152, false);
    EXPECT_FALSE(send.isSending(152));
    send.setSynchronized(152);
    EXPECT_TRUE(send.isChanged(152));
    EXPECT_FALSE(send.allSent());

    // A second registration replaces the state with the registration's.
    send.addParam({152, 1, 36, false, false, 0});
    // The parameter was pending just before; it is not now because the new row has on-reset off.
    EXPECT_FALSE(send.isChanged(152));
    EXPECT_FALSE(send.isSending(152));
    EXPECT_EQ(count(log.text(), "[sync.chg]Parameter 152 changed"), 2) << "a parameter already pending is not logged";
}

TEST_F(SyncManagers, ARequestWithinTwoSecondsOfTheAcknowledgementIsRefused) {
    workMode(10, rt::Role::Master);
    send.addParam(kCoord);
    send.addParam(kTrain);
    send.addParam(kVirtTrain);
    send.addParam(kTime);
    // All four are acknowledged at the same moment, so the two-second window is the same for each.
    for (int id : {152, 224, 50, 168}) {
        send.setSending(id);
        send.setSynchronized(id);
    }
    os::delay(1.9);
    // A refused request still returns true: the result tells whether the command was this
    // manager's, not whether anything will be resent.
    EXPECT_TRUE(send.process(request(1 | 32)));
    EXPECT_NE(log.text().find("[sync.src]Param 152 sync request rejected"), std::string::npos);
    EXPECT_FALSE(send.isChanged(152));

    // Now 2.1 s after the acknowledgement but only 0.2 s after the refused request, so a refusal
    // does not start the window again.
    os::delay(0.2);
    EXPECT_TRUE(send.process(request(1 | 32)));
    EXPECT_TRUE(send.isChanged(152));
    EXPECT_TRUE(send.isSending(152)) << "an accepted request on a synchronised parameter puts it back in flight";
    EXPECT_TRUE(send.isChanged(224) && send.isChanged(50)) << "bit 32 asks for both parameters that share it";
    EXPECT_FALSE(send.isChanged(168)) << "not named in the mask";
    EXPECT_NE(log.text().find("[sync.mgr.recv] "), std::string::npos);

    EXPECT_FALSE(send.process(makeCmdId(rt::Cmd::SyncCoord, 1, 2, 3))) << "another receiver's message";
}

TEST_F(SyncManagers, AParameterBelowItsProtocolIsNeitherPendingNorRequestedNorNamed) {
    workMode(8, rt::Role::Master);
    send.addParam(kFailures1);
    recv.addParam(kFailures2);
    recv.addParam(kRoute);
    EXPECT_FALSE(send.isChanged(229));
    EXPECT_TRUE(send.allSent());
    EXPECT_EQ(send.pendingName(), "");
    EXPECT_FALSE(recv.isNeeded(230));

    rt::SRTMsgToSend msg;
    ASSERT_TRUE(recv.getMsgToSend(msg));
    // Only the route's bit 4 is in the mask. The failures row, 4096, would have added 0x10 to the
    // second byte.
    EXPECT_EQ(msg.id, makeCmdId(rt::Cmd::SyncRequest, 0x04, 0x00, 0x00));
    recv.onReceived(176);
    EXPECT_TRUE(recv.isComplete()) << "only the inactive parameter is left needed";
    EXPECT_FALSE(recv.getMsgToSend(msg));
}

// The first request after the switch to the work mode names every parameter requested on reset.
TEST_F(SyncManagers, TheFirstRequestOfEachSideNamesEveryParameterItReceives) {
    struct Case {
        int version;
        rt::Role role;
        std::vector<SyncParamRow> received;
        CmdId expected;
    };
    // The bits 1 + 2 + 4 + 8 + 16 + 32 give 0x3F; the main counter's 64 is absent because it is
    // not requested on reset.
    const std::vector<SyncParamRow> slave{kCoord, kTime, kRoute, kMaxVlim, kNextVlim, kTrain, kMainCounter};
    // The mask travels low byte first: the route gives 0x04, and 256 + 512 + 2048 + 4096 = 0x1B00
    // gives 0x1B in the second byte. At protocol 8 the last two drop out, leaving 0x03.
    const std::vector<SyncParamRow> master{kRoute, kCurrentUst, kTractionUst, kFailures1, kFailures2};
    for (const Case& c : {Case{10, rt::Role::Slave, slave, makeCmdId(212, 0x3F, 0x00, 0x00)},
                          Case{10, rt::Role::Master, master, makeCmdId(212, 0x04, 0x1B, 0x00)},
                          Case{8, rt::Role::Master, master, makeCmdId(212, 0x04, 0x03, 0x00)}}) {
        SCOPED_TRACE(testing::Message() << "protocol " << c.version);
        // From the second case on, the connection is still in the work mode of the case before and
        // must leave it before another version can be agreed.
        if (rt::CRTConnection::instance().isWorkMode()) rt::CRTConnection::instance().forceSyncroMode(true);
        workMode(c.version, c.role);
        for (const auto& row : c.received) recv.addParam(row);
        // The rows must be registered before the reset, which works on the parameters already in
        // the list.
        recv.reset({});
        rt::SRTMsgToSend msg;
        ASSERT_TRUE(recv.getMsgToSend(msg));
        EXPECT_EQ(msg.id, c.expected);
        EXPECT_EQ(msg.priority, 35);
        EXPECT_EQ(msg.pendingPriority, 60);
        // The manager is a singleton: rows left behind would add their bits to the next case's
        // mask, such as the slave's 0x3B to the master's first byte.
        for (const auto& row : c.received) recv.removeParam(row.id);
    }
}

TEST_F(SyncManagers, ARequestRenewedWithinFiveSecondsOfItsAcknowledgementGoesOutAtTheLowestPriority) {
    workMode(10, rt::Role::Slave);
    kelvo::test::SyncChannel channel;
    CSyncRecvMgr::instance().attach(channel);
    recv.addParam(kCoord);
    recv.addParam(kTime);

    const CmdId first = channel.next();
    EXPECT_EQ(first, makeCmdId(212, 0x03, 0, 0));
    EXPECT_NE(log.text().find("[sync.mgr.sent] "), std::string::npos);
    channel.ack();  // acknowledged, but the values have not come: the request goes on

    rt::SRTMsgToSend msg;
    ASSERT_TRUE(recv.getMsgToSend(msg));
    EXPECT_EQ(msg.priority, 1);
    EXPECT_EQ(msg.pendingPriority, 1);
    // The limit is inclusive: at 5.0 s after the acknowledgement the request is back at full
    // priority.
    os::delay(5.0);
    ASSERT_TRUE(recv.getMsgToSend(msg));
    EXPECT_EQ(msg.priority, 35);

    // A value that may be stale restores full priority at once.
    recv.onCommandAcked(msg.id);
    recv.needSync(152, false);
    ASSERT_TRUE(recv.getMsgToSend(msg));
    EXPECT_EQ(msg.priority, 35);
    EXPECT_EQ(msg.pendingPriority, 60);

    // The request in flight follows what is still needed, and goes when nothing is.
    recv.onReceived(168);
    CmdId inFlight = msg.id;
    int pending = 0;
    // The command in flight still names both parameters, 0x03, while only 152 is needed, so it is
    // rewritten in place to 0x01. Pending starts at 0 to show that the call fills in the priority
    // too.
    EXPECT_EQ(recv.checkCurrentCommand(inFlight, pending), rt::CRTMsgSource::Check::Replace);
    EXPECT_EQ(inFlight, makeCmdId(212, 0x01, 0, 0));
    EXPECT_EQ(pending, 60);
    recv.onReceived(152);
    EXPECT_EQ(recv.checkCurrentCommand(inFlight, pending), rt::CRTMsgSource::Check::Cancel);
    EXPECT_TRUE(recv.isComplete());
}

TEST_F(SyncManagers, BelowProtocolEightNoRequestGoesOutAndTheResetResendsInstead) {
    workMode(7, rt::Role::Master);
    recv.addParam(kRoute);
    send.addParam(kCoord);
    send.addParam(kMainCounter);
    rt::SRTMsgToSend msg;
    EXPECT_FALSE(recv.getMsgToSend(msg));

    // The two enter the reset in different states: 152 synchronised, so only the reset can make it
    // pending, and 219 still in flight, so its sending mark shows whether the reset clears it.
    for (int id : {152, 219}) send.setSending(id);
    send.setSynchronized(152);
    send.reset({});
    EXPECT_TRUE(send.isChanged(152)) << "resent on reset";
    EXPECT_FALSE(send.isChanged(219));
    EXPECT_FALSE(send.isSending(219)) << "nothing is in flight after a reset";
    EXPECT_EQ(send.pendingName(), "") << "no status text in the compatibility mode";
}

TEST_F(SyncManagers, TheStatusTextNamesThePendingParameterOfHighestPriorityAndTheLowerIdOfEqualOnes) {
    EXPECT_EQ(send.pendingName(), "") << "outside the work mode";
    workMode(10, rt::Role::Master);
    send.addParam({145, 0, 0, true, false, 0});  // priority 0: never named
    EXPECT_EQ(send.pendingName(), "");
    send.addParam(kMainCounter);
    send.setChanged(219, false);
    EXPECT_EQ(send.pendingName(), "") << "the counters are hidden";
    send.addParam(kCoord);
    EXPECT_EQ(send.pendingName(), std::string("синх координаты"_cp));
    // Both have priority 65, and the higher id is registered first, so the name expected next
    // cannot come from the order of registration.
    send.addParam(kTractionUst);
    send.addParam(kCurrentUst);
    EXPECT_EQ(send.pendingName(), std::string("синх уст. тока"_cp));

    recv.addParam(kTime);
    recv.addParam(kMaxVlim);
    EXPECT_EQ(recv.pendingName(), std::string("синх макс.скор."_cp));
    // With priority 39 gone, the time at 37 is next.
    recv.onReceived(208);
    EXPECT_EQ(recv.pendingName(), std::string("синх времени"_cp));
}

TEST_F(SyncManagers, AFlagWithoutANeededParameterIsWarnedAndCleared) {
    workMode(10, rt::Role::Slave);
    recv.addParam(kMainCounter);  // not requested on reset, yet the flag is set
    // isComplete reads the flag, not the list, so it stays false until getMsgToSend looks through
    // the parameters, finds none needed and clears the flag.
    EXPECT_FALSE(recv.isComplete());
    rt::SRTMsgToSend msg;
    EXPECT_FALSE(recv.getMsgToSend(msg));
    EXPECT_NE(log.text().find("[sync.rcv]hasParamsToSynchronize desynchronized from params list"), std::string::npos);
    EXPECT_TRUE(recv.isComplete());
}

TEST_F(SyncManagers, AnUnknownIdIsLoggedAndDoesNothing) {
    workMode(10, rt::Role::Master);
    send.setChanged(77, true);
    EXPECT_FALSE(send.isChanged(77));
    recv.needSync(77, true);
    EXPECT_FALSE(recv.isNeeded(77));
    // An unknown id must not raise the flag either, or the receive side would look incomplete with
    // nothing to ask for.
    EXPECT_TRUE(recv.isComplete());
    EXPECT_NE(log.text().find("[sync.src]Unknown param id 77"), std::string::npos);
    EXPECT_NE(log.text().find("[sync.rcv]Unknown param id 77"), std::string::npos);
}

}  // namespace
