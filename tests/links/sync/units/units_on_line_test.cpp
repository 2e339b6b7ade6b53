// The units that the start of distributed traction registers, reached over the line: a scripted master on a
// null-modem pair puts its commands into the command slots of its state frames, and the slave's units take them as
// the partner's equipment would have them taken.
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../../../kernel/log_capture.h"
#include "../../../rt/null_modem_pair.h"
#include "facades/rt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/bitstream.h"
#include "rig/rt_peer.h"
#include "rt/communicators/communicator.h"
#include "rt/connection/connection.h"
#include "rt/messages/state_records.h"
#include "rt/messages/train_make_up.h"
#include "rt/role.h"
#include "sensors/sensors.h"
#include "storage/limits/vlims.h"
#include "system/sysm_process.h"
#include "ui/ui_fixture.h"

namespace {

using rt::makeCmdId;

constexpr int kComputerPort = 43, kPeerPort = 44;
constexpr std::uint8_t kWithoutCounter = 0xFD;  // the counter byte of a syncro frame

class UnitsOnLine : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::Info);
        kelvo::test::useNullModemPair(kComputerPort, kPeerPort);
    }
    void TearDown() override {
        rt::stop();
        rt::setCommunicator(nullptr);
        rt::setOff();
        UiFixture::TearDown();
    }

    /// The slave's state records that the master heard, in order.
    std::vector<rt::CRTSlaveState> heard() const {
        std::vector<rt::CRTSlaveState> records;
        for (const auto& frame : _master.heard()) {
            rig::Bytes body = frame.body();
            if (!frame.crcGood || frame.counter() == kWithoutCounter || body.size() != rt::kMessageBodySize) continue;
            util::bitstream in{body.data(), static_cast<std::uint32_t>(body.size()), 0};
            records.emplace_back().read(in, rt::CRTConnection::kProtocolVersion);
        }
        return records;
    }

    /// The system starts as a slave against the scripted master, which sends `commands` two at a time, each pair
    /// with the next counter once the slave has acknowledged the pair before, and acknowledges what the slave sends.
    void startAgainstMaster(std::vector<std::pair<rt::CmdId, rt::CmdId>> commands) {
        _commands = std::move(commands);
        _master.setBody([this](std::uint8_t) {
            rt::CRTMasterState state;
            const std::vector<rt::CRTSlaveState> records = heard();
            if (!records.empty()) state.a = records.back().r;
            // The slave acknowledges a pair with its counters: the next pair goes with the next counter.
            std::uint32_t pair = 0;
            if (!records.empty() && records.back().a[0] == records.back().a[1]) pair = records.back().a[0];
            if (pair < _commands.size()) {
                state.cmd = {_commands[pair].first, _commands[pair].second};
                state.r = {pair + 1, pair + 1};
            } else {
                state.r = {pair, pair};
            }
            rig::Bytes body(rt::kMessageBodySize, 0);
            util::bitstream out{body.data(), static_cast<std::uint32_t>(body.size()), 0};
            state.write(out, rt::CRTConnection::kProtocolVersion);
            return body;
        });
        _master.start();
        rt::restoreMode(3, false);
        rt::start();
        theSysmProcess().startComplete().set();
    }

    /// Until the slave has acknowledged `pairs` pairs of commands, at most 30 s.
    bool acknowledged(std::uint32_t pairs) {
        return kelvo::test::timeUntil(
                   [&] {
                       const auto records = heard();
                       return !records.empty() && records.back().a[0] == pairs && records.back().a[1] == pairs;
                   },
                   30.0) >= 0.0;
    }

    kelvo::test::LogCapture log;

private:
    rig::NullModemPeer _master{kPeerPort, rig::NullModemPeer::Role::Master, rig::LocoId{5, 0, 1, 1}, 0};
    std::vector<std::pair<rt::CmdId, rt::CmdId>> _commands;
};

TEST_F(UnitsOnLine, TheSlaveTakesTheMastersCoordinateMaximumSpeedPressuresAndForce) {
    startAgainstMaster({
        {makeCmdId(152, 0xA5, 0x09, 0), makeCmdId(208, 15, 0, 0)},   // 2469 × 50 m; 15 m/s
        {makeCmdId(147, 52, 49, 0), makeCmdId(145, 0, 0xF5, 0xFF)},  // 5.2 and 4.9 atm; -11 kN
    });
    ASSERT_TRUE(acknowledged(1)) << log.text();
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
