#pragma once
// What the tests of the synchronisation units share: a communicator's command channel that the units register with,
// and a connection brought into the work mode with a partner of a chosen protocol version.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "../../rt/commands/partner_syncro.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/clock.h"
#include "rt/commands/command_channel.h"
#include "rt/connection/connection.h"
#include "rt/messages/train_make_up.h"
#include "rt/role.h"
#include "ui/ui_fixture.h"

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

class SyncFixture : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::All);
    }
    void TearDown() override {
        rt::CRTConnection::instance().shutdown();
        rt::setOff();
        UiFixture::TearDown();
    }

    /// The connection in the work mode with a master of that version, as a slave reaches it; the role is then set.
    static void workMode(int version, rt::Role role) {
        kernel::setLocoType(222);
        kernel::setLocoNumber(202);
        kernel::setSectNumber(2);
        rt::setSlave();
        rt::initTrainRTRoles();
        auto& connection = rt::CRTConnection::instance();
        connection.processSyncroMsg(1, partnerSyncro(version), rt::kMasterKind);
        os::delay(1.6);
        double lastHeard = 0.0;
        ASSERT_TRUE(connection.tryWorkModeOnSlave(lastHeard));
        ASSERT_EQ(connection.protocolVersion(), version);
        if (role == rt::Role::Master) rt::setMaster();
    }

    /// One message from one end to the other, acknowledged: the command it carried.
    static rt::CmdId pass(SyncChannel& from, SyncChannel& to) {
        const rt::CmdId sent = from.next();
        to.receive(sent);
        from.ack();
        return sent;
    }

    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    LogCapture log;
};

}  // namespace kelvo::test
