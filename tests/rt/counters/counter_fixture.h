#pragma once
// What the tests of the message counters share: the connection brought into the work mode by hand or, as a slave,
// by a master heard, the counted message handed to a receive counter, and the log.
#include <cstdint>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "../commands/partner_syncro.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/clock.h"
#include "rt/connection/connection.h"
#include "rt/counters/recv_counter.h"
#include "rt/messages/train_make_up.h"
#include "rt/role.h"
#include "ui/ui_fixture.h"

namespace kelvo::test {

class CounterFixture : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::All);
    }
    void TearDown() override {
        connection().shutdown();
        rt::setOff();
        UiFixture::TearDown();
    }

    static rt::CRTConnection& connection() { return rt::CRTConnection::instance(); }
    /// A work mode begins afresh, which resets every counter attached.
    static void beginWorkMode() {
        connection().forceSyncroMode(true);
        connection().forceWorkMode();
        ASSERT_TRUE(connection().isWorkMode());
    }
    /// The own locomotive 222/202/2 as a slave of the train make-up's default address.
    static void beSlave() {
        kernel::setLocoType(222);
        kernel::setLocoNumber(202);
        kernel::setSectNumber(2);
        rt::setSlave();
        rt::initTrainRTRoles();
    }
    /// The master 222/101/1 is heard in a syncro message of that version.
    static void hearMaster(int version = rt::CRTConnection::kProtocolVersion) {
        connection().processSyncroMsg(1, partnerSyncro(version), rt::kMasterKind);
    }
    /// The work mode with a master of that version, as a slave enters it.
    static void agreeVersion(int version) {
        beSlave();
        hearMaster(version);
        os::delay(1.6);
        double lastHeard = 0.0;
        ASSERT_TRUE(connection().tryWorkModeOnSlave(lastHeard));
        ASSERT_EQ(connection().protocolVersion(), version);
    }

    /// Hands a counted message to the counter. @return true when it may be handled
    static bool accepts(rt::CRTMsgCntrRecv& counter, std::uint8_t value) {
        bool withoutCounter = true;
        const bool accepted = counter.ProcessRecvCounter(value, withoutCounter);
        EXPECT_FALSE(withoutCounter) << "a counted message";
        return accepted;
    }

    LogCapture log;
};

}  // namespace kelvo::test
