#pragma once
// What the tests of the synchronisation units share: a communicator's command channel that the units register with,
// and a connection brought into the work mode with a partner of a chosen protocol version.
#include <vector>

#include "../../rt/commands/work_mode_fixture.h"
#include "rt/commands/command_channel.h"
#include "rt/role.h"

namespace kelvo::test {

/// A communicator's channel with one slot each way.
class SyncChannel final : public rt::CRTCommandChannel {
public:
    SyncChannel() { reset({}); }
    int sendCommandCount() override { return 1; }
    int recvCommandCount() override { return 1; }

    /// The command of the next message.
    rt::CmdId next() {
        std::vector<rt::CmdId> cmds;
        std::vector<int> counters;
        retrieveCommandsToSend(cmds, counters);
        _counter = counters.at(0);
        return cmds.at(0);
    }
    /// The partner acknowledges the command in the slot.
    void ack() { onCommandAck(0, _counter); }
    /// The partner's command arrives in its slot with a new counter.
    void receive(const rt::CmdId& id) {
        _recvCounter = rt::CRTCommandChannel::nextCounter(_recvCounter);
        receiveCommand(0, id, _recvCounter, 1);
    }

private:
    int _counter = 0;
    int _recvCounter = 0;
};

class SyncFixture : public WorkModeFixture {
protected:
    /// The connection in the work mode with a master of that version, as a slave reaches it; the role is then set.
    static void workMode(int version, rt::Role role) {
        ASSERT_NO_FATAL_FAILURE(agreeVersion(version));
        if (role == rt::Role::Master) rt::setMaster();
    }

    /// One message from one end to the other, acknowledged: the command it carried.
    static rt::CmdId pass(SyncChannel& from, SyncChannel& to) {
        const rt::CmdId sent = from.next();
        to.receive(sent);
        from.ack();
        return sent;
    }
};

}  // namespace kelvo::test
