// Command sequences: the sender hands out one id at a time and advances on acknowledgements; the receiver collects
// the ids in their places and copes with repeats, ids out of place, stale collections and endless streams.
#include "rt/messages/command_sequence.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace {

using rt::CmdId;
using rt::makeCmdId;

// A route identity in three parts: 176 first, 177 middle, 182 last.
const CmdId kFirst = makeCmdId(rt::Cmd::SyncRoute, 1, 2, 3);
const CmdId kMiddle = makeCmdId(rt::Cmd::SyncRoute1, 4, 5, 6);
const CmdId kLast = makeCmdId(rt::Cmd::SyncRouteLast2, 7, 8, 9);

class Source final : public rt::CRTCommandSequenceSource {
public:
    std::vector<CmdId> ids{kFirst, kMiddle, kLast};
    bool hasData = true;
    int verdict = StillValid;
    int builds = 0;
    int checks = 0;
    int completed = 0;

    std::string name() const override { return "RouteId"; }

protected:
    bool buildSequence(std::vector<CmdId>& sequence) override {
        ++builds;
        sequence = ids;
        priority = 40;
        holdPriority = 95;
        return hasData;
    }
    int checkCurrentCommandSeq() override {
        ++checks;
        return verdict;
    }
    void onSequenceAcked() override { ++completed; }
};

class Receiver final : public rt::CRTCommandSequenceReceiver {
public:
    std::vector<std::vector<CmdId>> sequences;

protected:
    int positionOf(const CmdId& id, std::size_t, bool& last) override {
        last = id.code() == kLast.code();
        if (id.code() == kFirst.code()) return 0;
        if (id.code() == kMiddle.code()) return 1;
        return last ? 2 : -1;
    }
    void onSequence(const std::vector<CmdId>& received) override { sequences.push_back(received); }
};

// The places of the temporary speed limits: 55 opens, 56 to 58 follow in groups of three, 59 to 61 end a group.
class LimitsReceiver final : public rt::CRTCommandSequenceReceiver {
public:
    int sequences = 0;

protected:
    int positionOf(const CmdId& id, std::size_t collected, bool& last) override {
        const std::size_t k = collected <= 1 ? 0 : collected - 1;
        const int base = static_cast<int>(k / 3 * 3);
        last = id.code() >= 59 && id.code() <= 61;
        if (id.code() == 55) return 0;
        if (id.code() >= 56 && id.code() <= 58) return base + id.code() - 55;
        if (last) return base + id.code() - 58;
        return -1;
    }
    void onSequence(const std::vector<CmdId>&) override { ++sequences; }
};

class Sequences : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::All);
    }
    static int countOf(const kelvo::test::LogCapture& log, const std::string& text) {
        int n = 0;
        for (const auto& line : log.lines()) n += line.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(Sequences, ThreeAcknowledgementsCompleteOneSequenceThatIsRebuiltUntilItsFirstIdIsTaken) {
    Source source;
    rt::SRTMsgToSend msg;
    ASSERT_TRUE(source.getMsgToSend(msg));
    EXPECT_EQ(msg.id, kFirst);
    EXPECT_EQ(msg.priority, 40);
    EXPECT_EQ(msg.pendingPriority, 95);
    source.ids[0] = makeCmdId(rt::Cmd::SyncRoute, 9, 9, 9);
    ASSERT_TRUE(source.getMsgToSend(msg));
    EXPECT_EQ(source.builds, 2) << "fresh data while the first id waits";
    EXPECT_EQ(msg.id, source.ids[0]);

    kelvo::test::LogCapture log;
    source.onCommandAcked(msg.id);
    ASSERT_TRUE(source.getMsgToSend(msg));
    EXPECT_EQ(msg.id, kMiddle);
    EXPECT_EQ(source.builds, 2) << "past its first id the sequence is only checked";
    EXPECT_EQ(source.checks, 1);
    source.onCommandAcked(kFirst);  // the id named does not matter: every acknowledgement advances
    EXPECT_EQ(source.completed, 0);
    source.onCommandAcked(kLast);
    EXPECT_EQ(source.completed, 1);
    EXPECT_FALSE(source.isActive());
    EXPECT_EQ(countOf(log, "[command.seq] RouteId: Acknowledged RT Command Info"), 3) << log.text();

    ASSERT_TRUE(source.getMsgToSend(msg));
    EXPECT_EQ(source.builds, 3) << "the next call builds a new sequence";
}

TEST_F(Sequences, NothingToSendAndAnEmptySequenceOfferNothing) {
    Source source;
    rt::SRTMsgToSend msg;
    source.hasData = false;
    EXPECT_FALSE(source.getMsgToSend(msg));
    kelvo::test::LogCapture log;
    source.hasData = true;
    source.ids.clear();
    EXPECT_FALSE(source.getMsgToSend(msg));
    EXPECT_FALSE(source.isActive());
    EXPECT_EQ(countOf(log, "[ERROR] [command.seq] RouteId: Empty command sequence"), 1) << log.text();
}

TEST_F(Sequences, TheChannelsRecheckKeepsAValidSequenceAndCancelsAnyOther) {
    Source source;
    CmdId id = kFirst;
    int pending = 95;
    kelvo::test::LogCapture log;
    EXPECT_EQ(source.checkCurrentCommand(id, pending), rt::CRTMsgSource::Check::Cancel);
    EXPECT_EQ(countOf(log, "RouteId: called CRTCommandSequenceSource::checkCurrentCommand without sequence"), 1);
    source.onCommandAcked(kFirst);
    EXPECT_EQ(countOf(log,
                      "[warn] [command.seq] RouteId: called CRTCommandSequenceSource::onCommandAcked without "
                      "sequence"),
              1)
        << log.text();

    struct Case {
        int verdict;
        rt::CRTMsgSource::Check check;
        bool active;
        int errors;
    };
    for (const Case& c : {Case{Source::StillValid, rt::CRTMsgSource::Check::Keep, true, 0},
                          Case{Source::Obsolete, rt::CRTMsgSource::Check::Cancel, false, 0},
                          Case{7, rt::CRTMsgSource::Check::Cancel, false, 1}}) {
        kelvo::test::LogCapture lines;
        rt::SRTMsgToSend msg;
        ASSERT_TRUE(source.getMsgToSend(msg));
        source.verdict = c.verdict;
        EXPECT_EQ(source.checkCurrentCommand(id, pending), c.check) << c.verdict;
        EXPECT_EQ(source.isActive(), c.active) << c.verdict;
        EXPECT_EQ(countOf(lines, "unknown CRTCommandSequenceSource::checkCurrentCommandSeq result"), c.errors);
        source.reset({});
        source.verdict = Source::StillValid;
    }
}

TEST_F(Sequences, TheConnectionsResetEndsASequenceAtOnce) {
    Source source;
    rt::SRTMsgToSend msg;
    ASSERT_TRUE(source.getMsgToSend(msg));
    source.onCommandAcked(msg.id);
    source.reset({});
    EXPECT_FALSE(source.isActive());
    ASSERT_TRUE(source.getMsgToSend(msg));
    EXPECT_EQ(msg.id, kFirst);
    EXPECT_EQ(source.completed, 0);
}

TEST_F(Sequences, TheReceiverHandsOnACompleteSequenceOnceAndIgnoresARepeatOfItsLastId) {
    Receiver receiver;
    kelvo::test::LogCapture log;
    EXPECT_FALSE(receiver.process(makeCmdId(rt::Cmd::SyncTime))) << "not this receiver's";
    EXPECT_TRUE(receiver.process(kFirst));
    EXPECT_TRUE(receiver.process(kFirst)) << "with one collected a repeat starts again";
    EXPECT_EQ(receiver.count(), 1u);
    EXPECT_TRUE(receiver.process(kMiddle));
    EXPECT_TRUE(receiver.process(kMiddle));
    EXPECT_EQ(receiver.count(), 2u);
    EXPECT_EQ(countOf(log, "[command.seq]: Duplicated command RT Command Info"), 1) << log.text();
    EXPECT_TRUE(receiver.process(kLast));
    ASSERT_EQ(receiver.sequences.size(), 1u);
    EXPECT_EQ(receiver.sequences[0], (std::vector<CmdId>{kFirst, kMiddle, kLast}));
    EXPECT_EQ(receiver.count(), 0u);
}

TEST_F(Sequences, AnIdOutOfItsPlaceDropsTheCollectionUnlessItStartsANewOne) {
    Receiver receiver;
    kelvo::test::LogCapture log;
    receiver.process(kFirst);
    receiver.process(kLast);
    EXPECT_EQ(receiver.count(), 0u);
    EXPECT_EQ(countOf(log, "[warn] [command.seq]: Out of order command RT Command Info"), 1) << log.text();
    EXPECT_TRUE(receiver.sequences.empty());

    receiver.process(kFirst);
    receiver.process(kMiddle);
    const CmdId fresh = makeCmdId(rt::Cmd::SyncRoute, 3, 3, 3);
    receiver.process(fresh);
    EXPECT_EQ(receiver.count(), 1u) << "a first id in the middle starts a new collection";
    receiver.process(kMiddle);
    receiver.process(kLast);
    ASSERT_EQ(receiver.sequences.size(), 1u);
    EXPECT_EQ(receiver.sequences[0].front(), fresh);
    EXPECT_EQ(countOf(log, "Out of order command"), 1);
}

TEST_F(Sequences, AHalfReceivedSequenceOlderThanTheTimeoutIsDropped) {
    Receiver receiver;
    kelvo::test::LogCapture log;
    receiver.process(kFirst);
    os::delay(1000.0);
    receiver.process(kMiddle);
    EXPECT_EQ(receiver.count(), 2u) << "no time-out until one is set";

    receiver.setTimeout(5.0);
    os::delay(6.0);
    receiver.process(kLast);
    EXPECT_EQ(countOf(log, "[warn] [command.seq]: Timeout on command RT Command Info"), 1) << log.text();
    EXPECT_EQ(countOf(log, "Out of order command"), 1) << "then judged against an empty collection";
    EXPECT_TRUE(receiver.sequences.empty());

    receiver.process(kFirst);
    os::delay(4.0);
    receiver.process(kMiddle);
    receiver.process(kLast);
    EXPECT_EQ(receiver.sequences.size(), 1u);
}

TEST_F(Sequences, APeerThatNeverSendsALastIdCannotGrowTheCollectionWithoutBound) {
    LimitsReceiver receiver;
    receiver.process(makeCmdId(55, 0, 0, 0));
    std::size_t largest = 0;
    for (int i = 0; i < 3000; ++i) {
        receiver.process(makeCmdId(static_cast<std::uint8_t>(56 + i % 3), 0, 0, 0));
        largest = std::max(largest, receiver.count());
    }
    EXPECT_EQ(largest, rt::CRTCommandSequenceReceiver::kMaxCollected);
    EXPECT_LT(receiver.count(), largest) << "the collection restarted";

    // The peer that comes to its senses is heard again.
    receiver.process(makeCmdId(55, 0, 0, 0));
    receiver.process(makeCmdId(56, 0, 0, 0));
    receiver.process(makeCmdId(60, 0, 0, 0));
    EXPECT_EQ(receiver.sequences, 1);
}

}  // namespace
