// The command channel on real threads: a link's selection, the communicator's reception, the recorder's copy of the
// counters and the connection's resets meet in it, so that the sanitizer sees every shared value.
#include <atomic>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/sync/readers_writer_mutex.h"
#include "platform/thread.h"
#include "rt/commands/command_channel.h"
#include "rt/connection/connection.h"
#include "support/fixture.h"

namespace {

/// The numbers of slots change with every reset, so that each reset rebuilds the slot vectors.
class Channel : public rt::CRTCommandChannel {
public:
    // With resets at 0 this gives one sending slot and two receiving ones, after the first reset
    // two and one, and so on in turn. Neither count falls below 1, so index 0, which the
    // communicator uses, exists after every reset.
    int sendCommandCount() override { return 1 + resets % 2; }
    int recvCommandCount() override { return 2 - resets % 2; }
    std::atomic<int> resets{0};
};

// Offers the same command whenever asked and keeps it while it is pending, so a selection after a
// reset finds a candidate again.
class Always : public rt::CRTMsgSource {
public:
    bool getMsgToSend(rt::SRTMsgToSend& msg) override {
        msg = {rt::makeCmdId(rt::Cmd::TractionReset), 50, 50};
        return true;
    }
    Check checkCurrentCommand(rt::CmdId&, int&) override { return Check::Keep; }
    std::string name() const override { return "Always"; }
};

class CommandChannelPosix : public kelvo::test::Fixture {};

TEST_F(CommandChannelPosix, TheRecorderCopiesTheCountersWhileTheConnectionResetsTheChannel) {
    Channel channel;
    Always source;
    channel.addSender(&source);
    ReadersWriterMutexRdPr& syncLock = rt::CRTConnection::instance().syncLock();
    constexpr int kRounds = 2000;

    std::atomic<bool> stop{false};
    std::atomic<int> badCopies{0};
    platform::Thread link, communicator, recorder;
    link.start(
        [&] {
            std::vector<rt::CmdId> cmds;
            std::vector<int> counters;
            while (!stop) {
                // Taken anew in each round and released at its end, which lets the resetting
                // thread in between two selections.
                os::ReadLock sync(syncLock);
                channel.retrieveCommandsToSend(cmds, counters);
                if (cmds.size() != counters.size()) ++badCopies;
            }
        },
        {.name = "link"});
    communicator.start(
        [&] {
            // The counter moves on each round, so each call brings a new value instead of a
            // repeat.
            for (int counter = 1; !stop; counter = rt::CRTCommandChannel::nextCounter(counter)) {
                os::ReadLock sync(syncLock);
                channel.receiveCommand(0, rt::kNoCommand, counter, 1);
                channel.onCommandAck(0, counter);
            }
        },
        {.name = "communicator"});
    recorder.start(
        [&] {
            std::vector<int> sent, acked, received;
            while (!stop) {
                // No syncLock here: the copy may coincide with a reset, and its consistency rests
                // on the channel alone.
                channel.getCommandCounters(sent, acked, received);
                // The received counters are not compared in length, since one side has two slots
                // when the other has one.
                if (sent.size() != acked.size() || sent.empty() || received.empty()) ++badCopies;
            }
        },
        {.name = "recorder"});

    for (int i = 0; i < kRounds; ++i) {
        os::WriteLock sync(syncLock);
        // Raised before the reset, which then finds the changed slot numbers.
        ++channel.resets;
        channel.reset({});
    }
    stop = true;
    // The threads use this function's locals by reference, so they must end before it returns.
    link.join(-1);
    communicator.join(-1);
    recorder.join(-1);
    EXPECT_EQ(badCopies.load(), 0);
}

}  // namespace
