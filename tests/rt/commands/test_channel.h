#pragma once
// A communicator's command channel with the numbers of slots a test sets, whose messages the test takes one by one.
#include <vector>

#include "rt/commands/command_channel.h"

namespace kelvo::test {

class TestChannel : public rt::CRTCommandChannel {
public:
    TestChannel(int send, int recv) : sendSlots(send), recvSlots(recv) { reset({}); }
    int sendCommandCount() override { return sendSlots; }
    int recvCommandCount() override { return recvSlots; }
    void onCounterExhausted() override { ++exhaustions; }

    struct Message {
        std::vector<rt::CmdId> cmds;
        std::vector<int> counters;
    };
    /// The slots of the next message.
    Message next() {
        Message m;
        retrieveCommandsToSend(m.cmds, m.counters);
        return m;
    }
    std::vector<int> receivedCounters() {
        std::vector<int> sent, acked, received;
        getCommandCounters(sent, acked, received);
        return received;
    }

    int sendSlots;
    int recvSlots;
    int exhaustions = 0;
};

}  // namespace kelvo::test
