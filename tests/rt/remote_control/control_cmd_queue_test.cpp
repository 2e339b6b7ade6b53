// The master's queue of traction commands on simulated time: what the channel is offered and at which priority, a
// repetition of the acknowledged command, replacement and the channel's cancel, the purge after 30 s, and the
// traction facade that fills it.
#include "rt/remote_control/control_cmd_queue.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "facades/condevs.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "rt/communicators/rt_units.h"
#include "support/fixture.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(ControlCmdQueue);

namespace {

using rt::CmdId;
using rt::CRTMsgSource;
using rt::makeCmdId;

constexpr CmdId kReset = makeCmdId(rt::Cmd::TractionReset);
constexpr CmdId kForcedReset = makeCmdId(rt::Cmd::TractionForcedReset);
constexpr CmdId kStab60 = makeCmdId(rt::Cmd::TractionStab, 60);
// The bytes are the force in kN and the speed in km/h: 0x64 is 100 kN and 0x24 is 36 km/h, the
// values the facade makes of 100000 N and 10 m/s in the last test.
constexpr CmdId kForce = makeCmdId(rt::Cmd::TractionForce, 0x64, 0x00, 0x24);
constexpr CmdId kRollUp = makeCmdId(rt::Cmd::TractionRollUp, 40, 0x10, 0x00);

// The queue is a single object shared by the tests, so it is cleared both before and after each of
// them.
class ControlCmdQueue : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::All);
        queue().clear();
    }
    void TearDown() override {
        // The purge is stopped first, so that it is not at work on the queue while it is being
        // cleared.
        queue().shutdown();
        queue().clear();
        Fixture::TearDown();
    }

    static rt::CRTControlCmdQueue& queue() { return rt::CRTControlCmdQueue::instance(); }

    /// What the channel is offered now; the test fails when nothing is.
    static rt::SRTMsgToSend offered() {
        // Asking is not a mere look: the offered command counts as in flight afterwards. Some
        // tests below call this only for that effect and ignore the result.
        rt::SRTMsgToSend msg;
        EXPECT_TRUE(queue().getMsgToSend(msg));
        return msg;
    }
    static CRTMsgSource::Check check() {
        // The command and priority that the queue fills in are not used; only the verdict matters,
        // whether the channel keeps what it is sending or cancels it.
        CmdId id;
        int priority = 0;
        return queue().checkCurrentCommand(id, priority);
    }
    /// The channel sends the front command and the slave acknowledges it.
    static void deliver() {
        // The sending is logged before the acknowledgement, in the order of a real channel. The
        // acknowledgement takes the command off the queue and is remembered, which makes the same
        // command a repetition for the next ten seconds.
        const rt::SRTMsgToSend msg = offered();
        queue().logSent(msg.id);
        queue().onCommandAcked(msg.id);
    }

    kelvo::test::LogCapture log;
};

TEST_F(ControlCmdQueue, EmptyQueueOffersNothingAndShowsTheEmptyCommand) {
    rt::SRTMsgToSend msg;
    EXPECT_FALSE(queue().getMsgToSend(msg));
    EXPECT_EQ(queue().front(), rt::kNoCommand);
    EXPECT_FALSE(queue().hasFreshCommand());
    // With no entry to stand behind it, whatever the channel may still be sending has lost its
    // reason, so the answer is Cancel and not Keep.
    EXPECT_EQ(check(), CRTMsgSource::Check::Cancel) << "nothing of the queue is in flight";
}

TEST_F(ControlCmdQueue, PrioritiesByCodeAndRepetition) {
    struct Case {
        CmdId id;
        bool repeated;
        int priority;
    };
    // A repeated command falls to priority 20, except the forced reset, which stays at 77. Both
    // resets go ahead of force and roll-up, 77 against 76. The new case of each command stands
    // before its repeated one, so the command has not been acknowledged yet in this test when it
    // is expected to be new.
    for (const Case c : {Case{kReset, false, 77},
                         {kReset, true, 20},
                         {kForcedReset, false, 77},
                         {kForcedReset, true, 77},
                         {kForce, false, 76},
                         {kForce, true, 20},
                         {kRollUp, false, 76}}) {
        queue().clear();
        // No simulated time is spent between the acknowledgement and the next push, so the second
        // push falls well within the ten seconds.
        if (c.repeated) {
            queue().push(c.id, true);
            deliver();
        }
        queue().push(c.id, true);
        const rt::SRTMsgToSend msg = offered();
        EXPECT_EQ(msg.id, c.id);
        EXPECT_EQ(msg.priority, c.priority) << rt::cmdName(c.id.code()) << (c.repeated ? " repeated" : " new");
        EXPECT_EQ(msg.pendingPriority, 80);
    }
}

TEST_F(ControlCmdQueue, TheSameCommandInFlightIsRefusedAsDuplicated) {
    queue().push(kReset, true);
    // Without this call the command would only be queued and not in flight, which is the state the
    // test is about.
    offered();
    queue().push(kReset, true);
    EXPECT_NE(log.text().find("[queue.rej]"), std::string::npos);
    EXPECT_NE(log.text().find(" (duplicated)"), std::string::npos);
    EXPECT_EQ(check(), CRTMsgSource::Check::Keep) << "the command in flight stays";
    queue().onCommandAcked(kReset);
    EXPECT_EQ(queue().front(), rt::kNoCommand) << "one acknowledgement empties the queue";
}

TEST_F(ControlCmdQueue, ANewerCommandReplacesTheOneInFlightAndTheChannelCancelsIt) {
    queue().push(kReset, true);
    offered();
    queue().push(kStab60, true);
    EXPECT_EQ(queue().front(), kStab60);
    // The front is now another command than the one in flight, hence Cancel. Once the channel has
    // fetched the new front, the two agree again and the answer becomes Keep.
    EXPECT_EQ(check(), CRTMsgSource::Check::Cancel);
    const rt::SRTMsgToSend msg = offered();
    EXPECT_EQ(msg.id, kStab60);
    EXPECT_EQ(msg.priority, 76);
    EXPECT_EQ(check(), CRTMsgSource::Check::Keep);
}

TEST_F(ControlCmdQueue, ARepetitionWithinTenSecondsOfItsAcknowledgementIsNotNew) {
    queue().push(kForce, true);
    deliver();
    // The waits add up around the limit: at 9.5 s the command is a repetition, at 10.1 s it is
    // new.
    os::delay(9.5);
    queue().push(kForce, true);
    EXPECT_NE(log.text().find(" (repeat)"), std::string::npos);
    EXPECT_TRUE(queue().hasFreshCommand());
    EXPECT_FALSE(queue().hasFreshNewCommand()) << "a repetition demands no link health";
    EXPECT_FALSE(rt::hasFreshNewControlCommand());

    os::delay(0.6);
    // The entry pushed at 9.5 s is still in the queue. Whether it is new is worked out when asked,
    // not fixed at the push.
    EXPECT_TRUE(queue().hasFreshNewCommand()) << "10 s after the acknowledgement it is new again";
    // The waiting entry was not offered yet, so this push is not refused as a duplicate, and the
    // priority is 76 again instead of 20.
    queue().push(kForce, true);
    EXPECT_EQ(offered().priority, 76);
}

TEST_F(ControlCmdQueue, SendingAnotherCommandForgetsTheAcknowledgement) {
    queue().push(kForce, true);
    deliver();
    // The other command is only logged as sent, not queued or acknowledged; that alone ends the
    // memory of the earlier acknowledgement. After another command, the same force is a real
    // change for the slave and must not go out at the low priority of a repetition.
    queue().logSent(kStab60);
    queue().push(kForce, true);
    EXPECT_EQ(offered().priority, 76);
    EXPECT_EQ(log.text().find(" (repeat)"), std::string::npos);
}

TEST_F(ControlCmdQueue, UnacknowledgedCommandsExpireAfterThirtySecondsButResetsStay) {
    // The purge works only after start(), which the other tests of this file leave out.
    queue().start();
    // With false a command is added behind those already queued; with true it takes their place.
    // Here both stay, and the stabilising command is at the front.
    queue().push(kStab60, false);
    queue().push(kReset, false);
    offered();
    os::delay(29.0);
    EXPECT_EQ(queue().front(), kStab60);
    // The total is 30.6 s, just past the limit. Both entries are equally old, so it is the kind of
    // command and not its age that keeps the reset.
    os::delay(1.6);
    EXPECT_NE(log.text().find("[queue.invalid]"), std::string::npos);
    EXPECT_EQ(queue().front(), kReset);
    EXPECT_EQ(check(), CRTMsgSource::Check::Cancel) << "the expired front entry was in flight";
    EXPECT_FALSE(queue().hasFreshCommand()) << "a reset stays, but is no longer fresh";
    os::delay(60.0);
    EXPECT_EQ(queue().front(), kReset);
}

TEST_F(ControlCmdQueue, ABrakeStepDropsTheTractionCommands) {
    queue().push(kRollUp, true);
    offered();
    // Being in flight does not protect an entry: it is dropped too, and the channel learns of it
    // from the Cancel at its next check.
    queue().dropTractionCommands();
    EXPECT_NE(log.text().find("[queue.repl.brake]"), std::string::npos);
    EXPECT_EQ(queue().front(), rt::kNoCommand);
    EXPECT_EQ(check(), CRTMsgSource::Check::Cancel);
}

TEST_F(ControlCmdQueue, TheTractionFacadeQueuesWhatThePartnerCanDo) {
    rt::commandTractor(tractor::CComand(tractor::sbros));
    EXPECT_EQ(queue().front(), kReset);
    // The facade takes m/s and converts: 60 / 3.6 m/s becomes 60 in the command byte. Each
    // accepted call replaces the command before it, so front() shows the latest.
    rt::commandTractor(tractor::CComand(tractor::stabilisate, 60.0 / 3.6));
    EXPECT_EQ(queue().front(), kStab60) << "byte 1 is the target speed in km/h";
    rt::commandForce(100000.0, 10.0);
    EXPECT_EQ(queue().front(), kForce);

    // The two refused calls leave the queue as it was, so the force queued before them is still at
    // the front.
    rt::commandTractor(tractor::CComand(tractor::razgon, 20.0));
    EXPECT_NE(log.text().find(" unknown for RT"), std::string::npos);
    rt::commandForce(std::numeric_limits<double>::quiet_NaN(), 10.0);
    EXPECT_EQ(queue().front(), kForce) << "neither an unknown kind nor a force that is no number is sent";
}

}  // namespace
