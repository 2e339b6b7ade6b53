// The command channel between two locomotives on simulated time: which offered commands take the slots, their
// numbering and acknowledgement, the partner's commands accepted once, the reset at the work mode, and the older
// protocol's counters and compatibility mark.
#include "rt/commands/command_channel.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/sync/readers_writer_mutex.h"
#include "kernel/time/clock.h"
#include "rt/connection/connection.h"
#include "rt/role.h"
#include "support/own_process.h"
#include "test_channel.h"
#include "work_mode_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(CommandChannel);

namespace {

using rt::CmdId;
using rt::CRTMsgSource;
using rt::makeCmdId;

constexpr CmdId kForce100At10 = makeCmdId(rt::Cmd::TractionForce, 0x64, 0x00, 0x24);  // 100 kN at 36 km/h
constexpr CmdId kTractionReset = makeCmdId(rt::Cmd::TractionReset);
constexpr CmdId kBrakeStep = makeCmdId(rt::Cmd::BrakeStep, 15);
constexpr CmdId kOldNone = makeCmdId(rt::Cmd::None, 0, 0, 0xB9);

/// A sender that offers what the test puts in `offer` (once, or every time) and notes what became of it.
class Sender : public CRTMsgSource {
public:
    explicit Sender(std::string name) : _name(std::move(name)) {}

    void offerOnce(CmdId id, int priority, int pendingPriority) {
        offer = rt::SRTMsgToSend{id, priority, pendingPriority};
        repeat = false;
    }
    void offerAlways(CmdId id, int priority, int pendingPriority) {
        offer = rt::SRTMsgToSend{id, priority, pendingPriority};
        repeat = true;
    }

    bool getMsgToSend(rt::SRTMsgToSend& msg) override {
        if (!offer) return false;
        msg = *offer;
        if (!repeat) offer.reset();
        return true;
    }
    void logSent(const CmdId& id) override { sent.push_back(id); }
    void onCommandDropped(const CmdId& id) override { dropped.push_back(id); }
    Check checkCurrentCommand(CmdId& id, int& pendingPriority) override {
        if (replacement) {
            id = replacement->id;
            pendingPriority = replacement->pendingPriority;
        }
        return check;
    }
    void onCommandAcked(const CmdId& id) override { acked.push_back(id); }
    std::string name() const override { return _name; }

    std::optional<rt::SRTMsgToSend> offer;
    bool repeat = false;
    Check check = Check::Keep;
    std::optional<rt::SRTMsgToSend> replacement;
    std::vector<CmdId> sent, dropped, acked;

private:
    std::string _name;
};

using Channel = kelvo::test::TestChannel;

/// A receiver of some codes, which may refuse them for now.
class Receiver : public rt::CRTMsgReceiver {
public:
    Receiver(rt::CRTCommandChannel& channel, std::uint8_t code) : _channel(channel), _code(code) {}
    bool process(const CmdId& id) override {
        if (id.code() != _code) return false;
        processed.push_back(id);
        if (refuse) _channel.rejectCurrentCommand();
        return true;
    }
    std::vector<CmdId> processed;
    bool refuse = false;

private:
    rt::CRTCommandChannel& _channel;
    std::uint8_t _code;
};

class CommandChannel : public kelvo::test::WorkModeFixture {};

TEST_F(CommandChannel, CountersWrapAfterSevenFromVersionEightAndAfterFifteenBelow) {
    EXPECT_EQ(rt::CRTCommandChannel::nextCounter(0), 1);
    EXPECT_EQ(rt::CRTCommandChannel::nextCounter(6), 7);
    EXPECT_EQ(rt::CRTCommandChannel::nextCounter(7), 0);
    agreeVersion(7);
    EXPECT_EQ(rt::CRTCommandChannel::nextCounter(7), 8);
    EXPECT_EQ(rt::CRTCommandChannel::nextCounter(15), 0);
}

TEST_F(CommandChannel, ACommandKeepsItsCounterInEveryMessageUntilAcknowledgedAndAnAcknowledgedNoneStays) {
    Channel master(2, 1);
    Sender force("Force");
    master.addSender(&force);

    // Nothing offered: both slots keep the acknowledged "none" of the reset with counter 0.
    for (int i = 0; i < 3; ++i) {
        const auto m = master.next();
        EXPECT_EQ(m.cmds, (std::vector<CmdId>{rt::kNoCommand, rt::kNoCommand}));
        EXPECT_EQ(m.counters, (std::vector<int>{0, 0}));
    }

    force.offerOnce(kForce100At10, 50, 80);
    for (int i = 0; i < 4; ++i) {
        const auto m = master.next();
        EXPECT_EQ(m.cmds, (std::vector<CmdId>{kForce100At10, rt::kNoCommand})) << "message " << i;
        EXPECT_EQ(m.counters, (std::vector<int>{1, 0})) << "message " << i;
        master.onCommandAck(0, 0);  // the partner has not taken it yet
        master.onCommandAck(1, 0);
    }
    EXPECT_EQ(force.sent, std::vector<CmdId>{kForce100At10});
    EXPECT_TRUE(force.acked.empty());

    master.onCommandAck(0, 1);
    EXPECT_EQ(force.acked, std::vector<CmdId>{kForce100At10});
    // The acknowledged command gives its slot to the next candidate: "none", once.
    for (int i = 0; i < 3; ++i) {
        const auto m = master.next();
        EXPECT_EQ(m.cmds, (std::vector<CmdId>{rt::kNoCommand, rt::kNoCommand}));
        EXPECT_EQ(m.counters, (std::vector<int>{2, 0}));
    }
    master.onCommandAck(0, 2);
    EXPECT_EQ(master.next().counters, (std::vector<int>{2, 0})) << "an acknowledged none is not replaced by none";
    EXPECT_TRUE(force.dropped.empty());
    EXPECT_NE(log.text().find("[nextcmd.send] Force: RT Command Info"), std::string::npos);
    EXPECT_NE(log.text().find("[nextcmd.ack] Force: RT Command Info"), std::string::npos);
}

TEST_F(CommandChannel, OffersRankByPriorityWithTheEarlierRegisteredSenderAheadAndOneCommandPerSender) {
    Channel master(2, 1);
    Sender first("First"), second("Second"), third("Third"), weak("Weak");
    for (Sender* s : {&first, &second, &third, &weak}) master.addSender(s);
    first.offerAlways(kTractionReset, 10, 10);
    second.offerOnce(kBrakeStep, 20, 20);
    third.offerAlways(kForce100At10, 10, 10);
    weak.offerAlways(makeCmdId(rt::Cmd::SyncDate), 0, 0);

    auto m = master.next();
    EXPECT_EQ(m.cmds, (std::vector<CmdId>{kBrakeStep, kTractionReset})) << "the stronger first, then the earlier";
    EXPECT_EQ(m.counters, (std::vector<int>{1, 1}));

    // Pending senders are not asked again; a slot freed by its acknowledgement takes the next best.
    master.onCommandAck(0, 1);
    m = master.next();
    EXPECT_EQ(m.cmds, (std::vector<CmdId>{kForce100At10, kTractionReset}));
    EXPECT_EQ(m.counters, (std::vector<int>{2, 1}));
    EXPECT_EQ(second.sent.size(), 1u);
    EXPECT_EQ(first.sent.size(), 1u);
    EXPECT_TRUE(weak.sent.empty()) << "priority 0 never displaces none";
}

// Distributed traction and virtual coupling may both register a unit: it stays one sender with one command on the
// channel, and one receiver asked once.
TEST_F(CommandChannel, AUnitRegisteredTwiceIsListedOnce) {
    Channel master(2, 1);
    Sender source("Source");
    master.addSender(&source);
    master.addSender(&source);
    source.offerAlways(kTractionReset, 10, 10);
    EXPECT_EQ(master.next().cmds, (std::vector<CmdId>{kTractionReset, rt::kNoCommand}));

    struct Bystander : rt::CRTMsgReceiver {
        bool process(const CmdId&) override {
            ++offers;
            return false;
        }
        int offers = 0;
    } bystander;
    Channel slave(1, 1);
    Receiver brake(slave, 8);
    slave.addReceiver(&bystander);
    slave.addReceiver(&bystander);
    slave.addReceiver(&brake);
    slave.receiveCommand(0, kBrakeStep, 1, 1);
    EXPECT_EQ(bystander.offers, 1);
    EXPECT_EQ(brake.processed.size(), 1u);
}

TEST_F(CommandChannel, APendingCommandDefendsItsSlotWithItsPendingPriorityForFiveSecondsUnlessItNeverDecays) {
    const struct {
        int priority;
        int pendingPriority;
        bool interruptedAfterHold;
    } cases[] = {
        {30, 80, true},    // after the hold it defends with 30 < 50
        {50, 80, false},   // its own priority is not below the offer's
        {30, 100, false},  // a pending priority of 100 never decays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.priority << "/" << c.pendingPriority);
        Channel master(1, 1);
        Sender held("Held"), urgent("Urgent");
        master.addSender(&held);
        master.addSender(&urgent);
        held.offerOnce(kBrakeStep, c.priority, c.pendingPriority);
        EXPECT_EQ(master.next().cmds[0], kBrakeStep);

        urgent.offerAlways(kTractionReset, 50, 50);
        os::delay(4.9);
        EXPECT_EQ(master.next().cmds[0], kBrakeStep) << "young: defends with its pending priority";
        os::delay(0.2);
        const auto m = master.next();
        if (c.interruptedAfterHold) {
            EXPECT_EQ(m.cmds[0], kTractionReset);
            EXPECT_EQ(m.counters[0], 2);
            EXPECT_EQ(held.dropped, std::vector<CmdId>{kBrakeStep});
        } else {
            EXPECT_EQ(m.cmds[0], kBrakeStep);
            EXPECT_EQ(m.counters[0], 1);
            EXPECT_TRUE(held.dropped.empty());
        }
    }
}

TEST_F(CommandChannel, ThePendingCommandIsReCheckedWithItsSourceBeforeEverySelection) {
    Channel master(1, 1);
    Sender source("Source");
    master.addSender(&source);
    source.offerOnce(kBrakeStep, 50, 60);
    EXPECT_EQ(master.next().counters[0], 1);

    // Replaced: the new command in the same slot with the same counter.
    source.check = CRTMsgSource::Check::Replace;
    source.replacement = rt::SRTMsgToSend{makeCmdId(rt::Cmd::BrakeStep, 20), 0, 70};
    auto m = master.next();
    EXPECT_EQ(m.cmds[0], makeCmdId(rt::Cmd::BrakeStep, 20));
    EXPECT_EQ(m.counters[0], 1);
    EXPECT_NE(log.text().find("[nextcmd.repl] Source: "), std::string::npos);

    // An answer outside keep, cancel and replace is the channel's error; the slot lock is free again after it.
    source.check = static_cast<CRTMsgSource::Check>(3);
    try {
        master.next();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid checkCurrentCommand result");
    }

    // Cancelled: the source is not told, and the free slot takes "none" with the next counter.
    source.check = CRTMsgSource::Check::Cancel;
    m = master.next();
    EXPECT_EQ(m.cmds[0], rt::kNoCommand);
    EXPECT_EQ(m.counters[0], 2);
    EXPECT_TRUE(source.dropped.empty());
    EXPECT_NE(log.text().find("[nextcmd.cans] Source: "), std::string::npos);
}

TEST_F(CommandChannel, ASlotTakesNoNewCommandWhileThePartnersAcknowledgementStandsOneOrTwoValuesAhead) {
    const struct {
        int counter;
        int ack;
        bool takes;
    } cases[] = {{5, 6, false}, {5, 7, false}, {5, 5, true}, {5, 4, true}, {7, 0, false}, {7, 1, false}, {7, 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "counter " << c.counter << ", acknowledgement " << c.ack);
        Channel master(1, 1);
        Sender source("Source");
        master.addSender(&source);
        // Commands acknowledged one after the other bring the slot to the counter, then it holds an acknowledged
        // none there.
        source.offerAlways(kTractionReset, 10, 10);
        for (int counter = 0; counter < c.counter - 1;) {
            counter = master.next().counters[0];
            master.onCommandAck(0, counter);
        }
        source.offer.reset();
        master.onCommandAck(0, master.next().counters[0]);
        ASSERT_EQ(master.next().cmds[0], rt::kNoCommand);
        ASSERT_EQ(master.next().counters[0], c.counter);

        master.onCommandAck(0, c.ack);
        source.offerAlways(kBrakeStep, 50, 50);
        const auto m = master.next();
        if (c.takes) {
            EXPECT_EQ(m.cmds[0], kBrakeStep);
            EXPECT_EQ(m.counters[0], rt::CRTCommandChannel::nextCounter(c.counter));
            EXPECT_EQ(master.exhaustions, 0);
        } else {
            EXPECT_EQ(m.cmds[0], rt::kNoCommand);
            EXPECT_EQ(m.counters[0], c.counter);
            EXPECT_EQ(master.next().counters[0], c.counter);
            EXPECT_EQ(master.exhaustions, 1) << "once until the next acknowledgement";
            EXPECT_NE(log.text().find("[nextcmd] Command counter #1 values exhausted, command transmission stopped"),
                      std::string::npos);
        }
    }
}

// How long this side's commands have waited with no answer at all: the slave's sign of a master that no longer
// hears it.
TEST_F(CommandChannel, TheUnansweredTimeRunsFromThePlacementAfterAnAnswerUntilANewAcknowledgementCounter) {
    // Each reading of the simulated clock costs a few microseconds.
    const auto waited = [](double seconds, double expected) {
        return seconds >= expected && seconds < expected + 1e-3;
    };
    Channel slave(1, 2);
    Sender own("Own"), urgent("Urgent");
    slave.addSender(&own);
    slave.addSender(&urgent);
    EXPECT_EQ(slave.unansweredFor(), 0.0) << "nothing waits";

    own.offerAlways(kForce100At10, 2, 2);
    ASSERT_EQ(slave.next().counters[0], 1);
    os::delay(3.0);
    slave.onCommandAck(0, 0);  // the partner's old counter: no answer
    EXPECT_TRUE(waited(slave.unansweredFor(), 3.0));

    // A displaced command does not restart the wait: its successor waits on for the same answer.
    urgent.offerOnce(kBrakeStep, 50, 50);
    ASSERT_EQ(slave.next().cmds[0], kBrakeStep);
    os::delay(2.0);
    EXPECT_TRUE(waited(slave.unansweredFor(), 5.0));

    // The counter of the displaced command comes back: the partner hears this side, and the wait starts again.
    slave.onCommandAck(0, 1);
    EXPECT_TRUE(waited(slave.unansweredFor(), 0.0));
    os::delay(1.0);
    EXPECT_TRUE(waited(slave.unansweredFor(), 1.0));
    slave.onCommandAck(0, 2);
    EXPECT_EQ(slave.unansweredFor(), 0.0) << "answered: nothing waits until the next placement";
    slave.next();
    os::delay(4.0);
    EXPECT_TRUE(waited(slave.unansweredFor(), 4.0));
}

TEST_F(CommandChannel, ThePartnersCommandIsOfferedOnceInRegistrationOrderAndALateCopyOfThePreviousIsIgnored) {
    Channel slave(1, 2);
    Receiver traction(slave, 96), alsoTraction(slave, 96), brake(slave, 8);
    slave.addReceiver(&traction);
    slave.addReceiver(&alsoTraction);
    slave.addReceiver(&brake);

    // Repeated in every message, with a few lost between: acted on once.
    for (int i = 0; i < 5; ++i) slave.receiveCommand(0, kTractionReset, 1, 1);
    slave.receiveCommand(1, kBrakeStep, 1, 2);
    slave.receiveCommand(1, kBrakeStep, 1, 1);
    EXPECT_EQ(traction.processed.size(), 1u);
    EXPECT_TRUE(alsoTraction.processed.empty()) << "the first receiver that takes it ends the offer";
    EXPECT_EQ(brake.processed.size(), 1u);
    EXPECT_EQ(slave.receivedCounters(), (std::vector<int>{1, 1}));

    slave.receiveCommand(0, kTractionReset, 2, 1);
    EXPECT_EQ(traction.processed.size(), 2u);
    // A late copy of the one before, within 5 s, is not acted on; after 5 s it is a new command.
    os::delay(4.9);
    slave.receiveCommand(0, kTractionReset, 1, 1);
    EXPECT_EQ(traction.processed.size(), 2u);
    EXPECT_EQ(count(log.text(), "[recv] received previous command: RT Command Info"), 1);
    EXPECT_EQ(slave.receivedCounters()[0], 2);
    os::delay(0.2);
    slave.receiveCommand(0, kTractionReset, 1, 1);
    EXPECT_EQ(traction.processed.size(), 3u);
    EXPECT_EQ(slave.receivedCounters()[0], 1);
}

TEST_F(CommandChannel, OverALossyLinkEveryCommandReachesThePartnerOnceAndInOrder) {
    // A master with two slots and its slave: every message carries the slots, every answer the accepted counters;
    // some messages and answers are lost.
    Channel master(2, 1), slave(1, 2);
    Sender queue("Queue");
    master.addSender(&queue);
    Receiver traction(slave, static_cast<std::uint8_t>(rt::Cmd::TractionStab));
    slave.addReceiver(&traction);

    std::vector<CmdId> toSend, handedOn;
    for (std::uint8_t v = 1; v <= 20; ++v) toSend.push_back(makeCmdId(rt::Cmd::TractionStab, v));
    std::size_t next = 0;
    for (int message = 0; message < 200 && handedOn.size() < toSend.size(); ++message) {
        if (!queue.offer && next < toSend.size() && queue.acked.size() == next) queue.offerOnce(toSend[next++], 50, 50);
        const auto m = master.next();
        if (message % 3 != 1)
            for (int i = 0; i < 2; ++i) slave.receiveCommand(i, m.cmds[i], m.counters[i], 1);
        if (message % 4 != 2) {
            const std::vector<int> accepted = slave.receivedCounters();
            for (int i = 0; i < 2; ++i) master.onCommandAck(i, accepted[i]);
        }
        handedOn = traction.processed;
        os::delay(0.5);
    }
    EXPECT_EQ(handedOn, toSend);
    EXPECT_EQ(master.exhaustions, 0);
}

TEST_F(CommandChannel, ARefusedCommandIsOfferedAgainAndAnUnknownOneIsAccepted) {
    Channel slave(1, 2);
    Receiver brake(slave, 8);
    slave.addReceiver(&brake);

    brake.refuse = true;
    slave.receiveCommand(0, kBrakeStep, 1, 1);
    slave.receiveCommand(0, kBrakeStep, 1, 1);
    EXPECT_EQ(brake.processed.size(), 2u);
    EXPECT_EQ(slave.receivedCounters()[0], 0) << "not accepted, so not acknowledged";
    EXPECT_EQ(count(log.text(), "[recv] command rejected: "), 2);
    brake.refuse = false;
    slave.receiveCommand(0, kBrakeStep, 1, 1);
    slave.receiveCommand(0, kBrakeStep, 1, 1);
    EXPECT_EQ(brake.processed.size(), 3u);
    EXPECT_EQ(slave.receivedCounters()[0], 1);

    // Nobody takes it: a warning, and it counts as accepted so that the partner stops sending it.
    slave.receiveCommand(1, kForce100At10, 1, 2);
    EXPECT_NE(log.text().find("[recv] Unknown command:  RT Command Info"), std::string::npos);
    EXPECT_EQ(slave.receivedCounters()[1], 1);
    // "none" belongs to the channel itself.
    slave.receiveCommand(1, rt::kNoCommand, 2, 2);
    EXPECT_EQ(count(log.text(), "[recv] Unknown command:  "), 1);
}

TEST_F(CommandChannel, TheResetStartsEverySlotAgainAndTellsEverySource) {
    Channel master(1, 1);
    Sender source("Source");
    master.addSender(&source);
    source.offerOnce(kBrakeStep, 50, 50);
    master.next();
    master.receiveCommand(0, kTractionReset, 3, 1);

    master.sendSlots = 2;
    master.recvSlots = 1;
    master.reset({});
    EXPECT_EQ(source.dropped, std::vector<CmdId>{kBrakeStep});
    EXPECT_NE(log.text().find("[nextcmd.syn] Source: "), std::string::npos);
    std::vector<int> sent, acked, received;
    master.getCommandCounters(sent, acked, received);
    EXPECT_EQ(sent, (std::vector<int>{0, 0}));
    EXPECT_EQ(acked, (std::vector<int>{0, 0}));
    EXPECT_EQ(received, std::vector<int>{0});
    const auto m = master.next();
    EXPECT_EQ(m.cmds, (std::vector<CmdId>{rt::kNoCommand, rt::kNoCommand}));
    EXPECT_EQ(m.counters, (std::vector<int>{0, 0}));
    // The partner's first command after the reset is new.
    master.receiveCommand(0, kTractionReset, 3, 1);
    EXPECT_EQ(master.receivedCounters()[0], 3);
}

TEST_F(CommandChannel, BelowVersionEightAResetWithUnchangedSlotsKeepsThemAndNoneCarriesTheCompatibilityMark) {
    Channel master(1, 1);
    Sender source("Source");
    master.addSender(&source);
    agreeVersion(7);
    source.offerOnce(kBrakeStep, 50, 50);
    EXPECT_EQ(master.next().counters[0], 1);

    master.reset({});
    auto m = master.next();
    EXPECT_EQ(m.cmds[0], kBrakeStep);
    EXPECT_EQ(m.counters[0], 1);
    EXPECT_TRUE(source.dropped.empty());

    master.sendSlots = 2;
    master.reset({});
    m = master.next();
    EXPECT_EQ(m.cmds, (std::vector<CmdId>{kOldNone, kOldNone}));
    EXPECT_EQ(m.counters, (std::vector<int>{0, 0}));
}

TEST_F(CommandChannel, APartnersMarkedNoneInCompatibilityModeReturnsTheConnectionToTheSyncroMode) {
    agreeVersion(7);
    Channel slave(1, 2);
    slave.receiveCommand(0, rt::kNoCommand, 1, 1);
    EXPECT_TRUE(rt::CRTConnection::instance().isWorkMode()) << "an older partner's plain none";
    slave.receiveCommand(0, kOldNone, 2, 1);
    EXPECT_NE(log.text().find("[recv] Detected compatibility mode on other locomotive (cur ver: 7):  RT Command Info"),
              std::string::npos);
    EXPECT_FALSE(rt::CRTConnection::instance().isWorkMode());
}

}  // namespace
