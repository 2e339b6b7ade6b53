// The units that the start of distributed traction registers, reached over the line: a scripted partner on a
// null-modem pair puts its commands into the command slots of its state frames, the system's units take them, and
// the master's own commands come back in its frames.
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../../../kernel/log_capture.h"
#include "../../../rt/null_modem_pair.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "links/sync/units/failures_sync.h"
#include "rig/rt_peer.h"
#include "rt/communicators/communicator.h"
#include "rt/connection/connection.h"
#include "rt/messages/state_records.h"
#include "rt/messages/train_make_up.h"
#include "rt/role.h"
#include "sensors/sensors.h"
#include "storage/limits/vlims.h"
#include "support/own_process.h"
#include "system/sysm_process.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(UnitsOnLine);

namespace {

using kelvo::test::bodyOf;
using kelvo::test::recordsHeard;
using rt::makeCmdId;

class UnitsOnLine : public kelvo::test::PartnerOnLineFixture {
protected:
    // The peer goes first, as a test's own peer would.
    void TearDown() override {
        _peer.reset();
        PartnerOnLineFixture::TearDown();
    }

    /// The system starts as a slave against a scripted master, which sends `commands` two at a time, each pair with
    /// the next counter once the slave has acknowledged the pair before, and acknowledges what the slave sends.
    void startAgainstMaster(std::vector<std::pair<rt::CmdId, rt::CmdId>> commands) {
        rig::NullModemPeer& master =
            _peer.emplace(kPeerPort, rig::NullModemPeer::Role::Master, rig::LocoId{5, 0, 1, 1}, 0);
        master.setBody([&master, commands = std::move(commands)](std::uint8_t) {
            rt::CRTMasterState state;
            const auto records = recordsHeard<rt::CRTSlaveState>(master);
            std::uint32_t pair = 0;
            if (!records.empty()) {
                state.a = records.back().r;
                if (records.back().a[0] == records.back().a[1]) pair = records.back().a[0];
            }
            state.r = {pair, pair};
            if (pair < commands.size()) {
                state.cmd = {commands[pair].first, commands[pair].second};
                state.r = {pair + 1, pair + 1};
            }
            return bodyOf(state);
        });
        start(master, 3);
    }

    /// The system starts as the master against a scripted slave, which sends `commands` one at a time, each with
    /// the next counter once the master has acknowledged the one before, and acknowledges what the master sends.
    void startAgainstSlave(std::vector<rt::CmdId> commands) {
        rig::NullModemPeer& slave =
            _peer.emplace(kPeerPort, rig::NullModemPeer::Role::Slave, rig::LocoId{5, 0, 2, 1}, 0);
        slave.setBody([&slave, commands = std::move(commands)](std::uint8_t) {
            rt::CRTSlaveState state;
            const auto records = recordsHeard<rt::CRTMasterState>(slave);
            std::uint32_t next = 0;
            if (!records.empty()) {
                state.a = records.back().r;
                next = records.back().a;
            }
            state.r = next;
            if (next < commands.size()) {
                state.cmd = commands[next];
                state.r = next + 1;
            }
            return bodyOf(state);
        });
        start(slave, 2);
    }

    /// Until the system has acknowledged `count` of the peer's commands (pairs from a master), at most 30 s.
    bool acknowledged(std::uint32_t count) {
        return kelvo::test::timeUntil(
                   [&] {
                       if (rt::isSlave()) {
                           const auto records = recordsHeard<rt::CRTSlaveState>(*_peer);
                           return !records.empty() && records.back().a[0] == count && records.back().a[1] == count;
                       }
                       const auto records = recordsHeard<rt::CRTMasterState>(*_peer);
                       return !records.empty() && records.back().a == count;
                   },
                   30.0) >= 0.0;
    }

    /// The master has put `id` into one of its command slots within 10 s.
    bool masterSent(const rt::CmdId& id) {
        return kelvo::test::timeUntil(
                   [&] {
                       for (const auto& record : recordsHeard<rt::CRTMasterState>(*_peer))
                           if (record.cmd[0] == id || record.cmd[1] == id) return true;
                       return false;
                   },
                   10.0) >= 0.0;
    }

private:
    static void start(rig::NullModemPeer& peer, int mode) {
        peer.start();
        rt::restoreMode(mode, false);
        rt::start();
        theSysmProcess().startComplete().set();
    }

    std::optional<rig::NullModemPeer> _peer;
};

TEST_F(UnitsOnLine, TheSlaveTakesTheMastersCoordinateMaximumSpeedPressuresAndForce) {
    startAgainstMaster({
        {makeCmdId(152, 0xA5, 0x09, 0), makeCmdId(208, 15, 0, 0)},   // 2469 × 50 m; 15 m/s
        {makeCmdId(147, 52, 49, 0), makeCmdId(145, 0, 0xF5, 0xFF)},  // 5.2 and 4.9 atm; -11 kN
    });
    ASSERT_TRUE(acknowledged(1)) << log.text();
    ASSERT_TRUE(rt::isSlave());
    EXPECT_DOUBLE_EQ(sensors::dps::x(), 123450.0 - rt::CTrainRT::slave().masterRecord().distance);
    EXPECT_DOUBLE_EQ(storage::vlims::getMaxVLim(), 15.0);
    EXPECT_NEAR(kernel::mainSettings().getDouble("controller", "MaxVelocity", 0.0), 54.0, 1e-9);

    ASSERT_TRUE(acknowledged(2)) << log.text();
    EXPECT_DOUBLE_EQ(rt::partnerPers(), 520000.0);
    EXPECT_DOUBLE_EQ(rt::partnerPlin(), 490000.0);
    EXPECT_DOUBLE_EQ(rt::remoteTractForce(), -11000.0);
    EXPECT_EQ(log.text().find("[recv] Unknown command:  "), std::string::npos) << "every unit is registered";
}

}  // namespace

TEST_F(UnitsOnLine, TheMasterKeepsTheSlavesStateAndSetpointsAndSendsItsEdit) {
    startAgainstSlave({
        makeCmdId(229, 0x22, 0x08, 0),  // motors 3 and 11 off, ГВ
        makeCmdId(230, 0, 0, 0),        //
        makeCmdId(225, 120, 95, 120),   // 1200 A, 950 A, 1200 A
        makeCmdId(226, 0, 50, 0),       // 500 kN
    });
    ASSERT_TRUE(acknowledged(4)) << log.text();
    const std::string view = links::CRTFailuresRcv::instance().view();
    EXPECT_EQ(view.substr(0, view.find('\n')), std::string("Отключенные ТЭД:"_cp)) << "a partner of series 5";
    EXPECT_NE(view.find("\n  3       11      \n"), std::string::npos) << view;
    EXPECT_NE(view.find(std::string("\n"_cp) + std::string("ГВ"_cp)), std::string::npos) << view;
    EXPECT_DOUBLE_EQ(rt::remoteSetpoint(rt::RemoteSetpoint::IUst), 1200.0);
    EXPECT_DOUBLE_EQ(rt::remoteSetpoint(rt::RemoteSetpoint::ForceLimit), 500000.0);

    rt::setRemoteSetpoint(rt::RemoteSetpoint::IUst, 1234.0);
    EXPECT_TRUE(masterSent(makeCmdId(228, 0x01, 123, 0))) << log.text();
    EXPECT_DOUBLE_EQ(rt::remoteSetpoint(rt::RemoteSetpoint::IUst), 1230.0) << "the edit, while fresh";
    EXPECT_EQ(log.text().find("[recv] Unknown command:  "), std::string::npos) << "every unit is registered";
}
