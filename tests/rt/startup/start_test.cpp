// The start of distributed traction on simulated time: the channels get the links of the settings, the links and the
// connection run, and a master started this way alone finds the rig's slave on a serial pair and reaches the work
// mode; each role starts the tasks of its own units and the stop joins them; without a restored role, or a second
// time, the start does nothing.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "../null_modem_pair.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/links.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/bitstream.h"
#include "platform/simulation.h"
#include "rig/rt_peer.h"
#include "rt/communicators/master_communicator.h"
#include "rt/connection/connection.h"
#include "rt/messages/state_records.h"
#include "rt/remote_control/cmd_delay.h"
#include "rt/remote_control/control_cmd_queue.h"
#include "rt/remote_control/pneumo_master.h"
#include "rt/remote_control/pneumo_slave.h"
#include "rt/role.h"
#include "rt/route_transfer/route_manager.h"
#include "support/own_process.h"
#include "system/sysm_process.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Start);
KELVO_TEST_IN_OWN_PROCESS(StartOfARole);

namespace {

using kelvo::test::bodyOf;
using kelvo::test::recordsHeard;

class Start : public kelvo::test::PartnerOnLineFixture {};

TEST_F(Start, WithoutARestoredRoleNothingStarts) {
    rt::start();
    EXPECT_NE(log.text().find("RT start without a restored role"), std::string::npos) << log.text();
    EXPECT_FALSE(rt::CRTConnection::instance().isRunning());
    EXPECT_FALSE(rt::isConnected());
}

TEST_F(Start, TheMasterGetsTheLinksOfItsSettingsAndReachesTheWorkModeOnce) {
    rig::NullModemPeer slave(kPeerPort, rig::NullModemPeer::Role::Slave, rig::LocoId{5, 0, 2, 1}, 0);
    slave.start();
    rt::restoreMode(2, false);
    rt::start();
    theSysmProcess().startComplete().set();

    auto& master = rt::CRTMasterCommunicator::instance();
    EXPECT_EQ(&master.channelLink(1), &links::linkById(static_cast<int>(links::LinkId::NullModem1)));
    EXPECT_EQ(&master.channelLink(2), &links::linkById(static_cast<int>(links::LinkId::Empty)));
    EXPECT_TRUE(rt::CRTConnection::instance().isRunning());

    os::delay(10.0);
    const std::string text = log.text();
    EXPECT_NE(text.find("Work mode on master"), std::string::npos) << text;
    EXPECT_TRUE(rt::isConnected());
    ASSERT_TRUE(slave.isWorking()) << "the master sends counted frames";

    // A second start would register every unit again, and each message would reach it twice.
    const auto frames = slave.heard().size();
    rt::start();
    EXPECT_NE(log.text().find("RT already started"), std::string::npos);
    os::delay(3.0);
    const auto heard = slave.heard();
    ASSERT_GT(heard.size(), frames);
    for (std::size_t i = frames + 1; i < heard.size(); ++i)
        EXPECT_EQ(heard[i].counter(), std::uint8_t(heard[i - 1].counter() + 1)) << "one counted frame at a time";
}

/// The tasks of the role's units after the start, and none of them after the stop.
class StartOfARole : public Start, public ::testing::WithParamInterface<int> {};

TEST_P(StartOfARole, StartsTheTasksOfItsOwnUnitsOnlyAndTheStopJoinsThem) {
    const bool master = GetParam() == 2;
    rt::restoreMode(GetParam(), false);
    rt::start();
    const struct {
        const char* name;
        Task& task;
        bool onMaster;
    } tasks[] = {
        {"RTControlCmd", rt::CRTControlCmdQueue::instance(), true},
        {"RtPneumo (master)", rt::CRtPneumoMaster::instance(), true},
        {"RtCmdDelay", rt::CRTCmdDelay::instance(), false},
        {"RtPneumo (slave)", rt::CRtPneumoSlave::instance(), false},
        {"RtRouteMgr", rt::CRtRouteMgr::instance(), false},
    };
    for (const auto& t : tasks) EXPECT_EQ(t.task.isRunning(), t.onMaster == master) << t.name;
    rt::stop();
    for (const auto& t : tasks) EXPECT_FALSE(t.task.isRunning()) << t.name;
}

INSTANTIATE_TEST_SUITE_P(Roles, StartOfARole, ::testing::Values(2, 3), [](const ::testing::TestParamInfo<int>& role) {
    return std::string(role.param == 2 ? "Master" : "Slave");
});

std::vector<rt::CmdId> slotsOf(const rt::CRTMasterState& record) {
    return {record.cmd[0], record.cmd[1]};
}
std::vector<rt::CmdId> slotsOf(const rt::CRTSlaveState& record) {
    return {record.cmd};
}

/// Starts the system in the role of `mode` against the peer, which acknowledges every command it hears and answers
/// none; the first synchronisation request in the system's command slots, if one comes within 30 s.
template <class Heard, class Answer>
std::optional<rt::CmdId> firstRequestAfterStart(rig::NullModemPeer& peer, int mode) {
    peer.setBody([&peer](std::uint8_t) {
        Answer answer;
        if (const auto records = recordsHeard<Heard>(peer); !records.empty()) answer.a = records.back().r;
        return bodyOf(answer);
    });
    peer.start();
    rt::restoreMode(mode, false);
    rt::start();
    theSysmProcess().startComplete().set();

    const auto request = [&peer]() -> std::optional<rt::CmdId> {
        for (const Heard& record : recordsHeard<Heard>(peer))
            for (const rt::CmdId& id : slotsOf(record))
                if (id.code() == static_cast<std::uint8_t>(rt::Cmd::SyncRequest)) return id;
        return std::nullopt;
    };
    kelvo::test::timeUntil([&] { return request().has_value(); }, 30.0);
    return request();
}

// The start registers the receive side of every synchronised parameter: the first request of each side asks for
// each parameter that the partner sends it.
TEST_F(Start, TheMastersFirstSynchronisationRequestNamesEveryParameterItReceives) {
    rig::NullModemPeer slave(kPeerPort, rig::NullModemPeer::Role::Slave, rig::LocoId{5, 0, 2, 1}, 0);
    const auto request = firstRequestAfterStart<rt::CRTMasterState, rt::CRTSlaveState>(slave, 2);
    ASSERT_TRUE(request.has_value()) << log.text();
    // 176 (bit 4), 225 and 226 (256, 512), 229 and 230 (2048, 4096)
    EXPECT_EQ(*request, rt::makeCmdId(rt::Cmd::SyncRequest, 0x04, 0x1B, 0x00));
}

TEST_F(Start, TheSlavesFirstSynchronisationRequestNamesEveryParameterItReceives) {
    rig::NullModemPeer master(kPeerPort, rig::NullModemPeer::Role::Master, rig::LocoId{5, 0, 1, 1}, 0);
    const auto request = firstRequestAfterStart<rt::CRTSlaveState, rt::CRTMasterState>(master, 3);
    ASSERT_TRUE(request.has_value()) << log.text();
    // 152, 168, 176, 208, 210 and 224: bits 1 to 32
    EXPECT_EQ(*request, rt::makeCmdId(rt::Cmd::SyncRequest, 0x3F, 0x00, 0x00));
}

}  // namespace
