#pragma once
// What the tests of the link between locomotives share: the log of category "rt" at every level, and the connection
// brought into the work mode with a master of a chosen protocol version, as a slave reaches it.
#include <string>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/clock.h"
#include "partner_syncro.h"
#include "rt/connection/connection.h"
#include "rt/messages/train_make_up.h"
#include "rt/role.h"
#include "ui/ui_fixture.h"

namespace kelvo::test {

class WorkModeFixture : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::All);
    }
    void TearDown() override {
        // The connection is the process's: the next test must find it in the syncro mode with no partner, not in the
        // work mode and protocol version that this one agreed.
        rt::CRTConnection::instance().forceSyncroMode(true);
        rt::CRTConnection::instance().shutdown();
        rt::setOff();
        UiFixture::TearDown();
    }

    /// The connection in the work mode with a master of that version; the role is then slave.
    static void agreeVersion(int version) {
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
    }

    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    LogCapture log;
};

}  // namespace kelvo::test
