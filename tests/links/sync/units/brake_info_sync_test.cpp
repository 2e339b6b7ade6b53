// The master's pressures (147) and traction force (145) streamed to the slave: the fields, their limits and
// rounding, the intervals after each acknowledgement, and the force from the state message below protocol 8.
#include "links/sync/units/brake_info_sync.h"

#include <cmath>
#include <limits>
#include <vector>

#include "../sync_fixture.h"
#include "facades/brake.h"
#include "kernel/util/bitstream.h"
#include "rt/communicators/slave_communicator.h"
#include "rt/connection/connection.h"
#include "rt/messages/state_records.h"
#include "sensors/sensors.h"

namespace {

using links::CRTPressureInfoRcv;
using links::CRTPressureInfoSender;
using links::CRTTractInfoRcv;
using links::CRTTractInfoSender;
using rt::makeCmdId;

// Checks the pressure and force units at two levels: encode() and process() called directly on
// single commands, and registered units driven through a channel, where next() takes the command
// that is due and ack() confirms it. Delays move the clock between those calls, and the repetition
// intervals count from the acknowledgement. The receivers are singletons that keep the last values
// they took, so each check reads what the command before it left. The force is also fed in as a
// whole state message through the slave communicator.
constexpr double kAtm = 100000.0;  // Pa

class BrakeInfoSync : public kelvo::test::SyncFixture {
protected:
    kelvo::test::SyncChannel master;
    kelvo::test::SyncChannel slave;
};

TEST_F(BrakeInfoSync, PressuresTravelInTenthsOfAnAtmosphereWithTheCylinderBit) {
    const struct {
        double pers, plin, pcyl;
        rt::CmdId sent;
    } cases[] = {
        {5.2 * kAtm, 4.9 * kAtm, 0.5 * kAtm, makeCmdId(147, 52, 49, 0)},  // exactly 0.5 atm is not filled
        {5.2 * kAtm, 4.9 * kAtm, 0.51 * kAtm, makeCmdId(147, 52 | 0x80, 49, 0)},
        {13.0 * kAtm, 30.0 * kAtm, 0.0, makeCmdId(147, 127, 255, 0)},
        {-1.0 * kAtm, 0.04 * kAtm, 0.0, makeCmdId(147, 0, 0, 0)},
        {std::nan(""), 0.06 * kAtm, 0.0, makeCmdId(147, 0, 1, 0)},
    };
    // Each pressure is rounded to the nearest tenth: 0.04 atm is 0.4 and gives 0, 0.06 atm is 0.6
    // and gives 1. The cylinder bit takes the top bit of the first field, so that field stops at
    // 127 (13.0 atm would be 130), while the second has its whole byte and stops at 255.
    for (const auto& c : cases) EXPECT_EQ(CRTPressureInfoSender::encode(c.pers, c.plin, c.pcyl), c.sent) << c.pers;

    CRTPressureInfoRcv& received = CRTPressureInfoRcv::instance();
    EXPECT_FALSE(received.process(makeCmdId(146, 52 | 0x80, 49, 0)));
    ASSERT_TRUE(received.process(makeCmdId(147, 52 | 0x80, 49, 0)));
    // The cylinder bit must be masked off before scaling: 52 gives 520000 Pa, but 52 | 0x80 read
    // whole would be 180 and give 1800000 Pa.
    EXPECT_DOUBLE_EQ(received.pers(), 520000.0);
    EXPECT_DOUBLE_EQ(received.plin(), 490000.0);
    EXPECT_TRUE(received.cylinderFilled());
}

TEST_F(BrakeInfoSync, TheForceIsWholeKilonewtonsCutTowardZero) {
    const struct {
        double force;
        rt::CmdId sent;
        double kept;
    } cases[] = {
        {-12345.0, makeCmdId(145, 0, 0xF5, 0xFF), -11000.0},  // -12.345 + 0.5 cut toward zero: -11
        {12345.0, makeCmdId(145, 0, 12, 0), 12000.0},
        {-80000.0, makeCmdId(145, 0, 0xB1, 0xFF), -79000.0},
        {std::numeric_limits<double>::infinity(), makeCmdId(145, 0, 0xFF, 0x7F), 32767000.0},
    };
    // The force is a signed 16-bit number, low byte first: -80000 N becomes -80 + 0.5 = -79.5, cut
    // to -79, which is 0xFFB1. Infinity stops at the largest value, 32767.
    for (const auto& c : cases) {
        const rt::CmdId sent = CRTTractInfoSender::encode(c.force);
        EXPECT_EQ(sent, c.sent) << c.force;
        ASSERT_TRUE(CRTTractInfoRcv::instance().process(sent));
        EXPECT_DOUBLE_EQ(CRTTractInfoRcv::instance().force(), c.kept) << c.force;
    }
}

TEST_F(BrakeInfoSync, ThePressuresFollowEvery10SecondsWhileAutomaticBrakingIsAllowedElseEvery2) {
    workMode(10, rt::Role::Master);
    CRTPressureInfoSender::instance().registerUnit(master);
    sensors::pressure::setEmulation(true);
    sensors::pressure::emuSetPers(5.0 * kAtm);
    EXPECT_EQ(master.next().bytes[1], 50);
    sensors::pressure::emuSetPers(4.8 * kAtm);
    EXPECT_EQ(master.next().bytes[1], 48) << "refreshed before its repetition";
    master.ack();

    ASSERT_TRUE(brake::isAutoBrakeAllowed());
    // The two delays stand on either side of the limit, 9.9 s and then 10.1 s after the
    // acknowledgement.
    os::delay(9.9);
    EXPECT_EQ(master.next().code(), 144);
    os::delay(0.2);
    EXPECT_EQ(master.next().code(), 147);

    sensors::misc::setEmulation(true);
    sensors::misc::emuSetEPK(true);
    os::delay(1.1);
    sensors::misc::emuSetEPK(true);  // lasted more than 1 s: the EPK has tripped
    ASSERT_FALSE(brake::isAutoBrakeAllowed());
    // The command taken above is acknowledged only now, after the trip, so the 2 s run from here.
    master.ack();
    os::delay(1.9);
    EXPECT_EQ(master.next().code(), 144);
    os::delay(0.2);
    EXPECT_EQ(master.next().code(), 147);
    sensors::setEmulation(false);
}

TEST_F(BrakeInfoSync, BelowProtocol8NeitherIsSent) {
    workMode(7, rt::Role::Master);
    CRTPressureInfoSender::instance().registerUnit(master);
    CRTTractInfoSender::instance().registerUnit(master);
    EXPECT_EQ(master.next().code(), 144);
}

/// The slave communicator receives and processes a state message of a master whose force is `force`, N.
void heardFromMaster(double force) {
    rt::CRTMasterState state;
    state.tb.tractn = force;
    std::vector<std::uint8_t> body(rt::kMessageBodySize);
    util::bitstream stream{body.data(), static_cast<std::uint32_t>(body.size()), 0};
    // The state is laid out for the current protocol version, so workMode() must come before this
    // helper.
    state.write(stream, rt::CRTConnection::instance().protocolVersion());
    rt::CRTSlaveCommunicator::instance().storeMsgReceived(body, 1);
    rt::CRTSlaveCommunicator::instance().processReceived();
}

// The slave keeps one force: below protocol 8 each state of the master that the slave communicator processes sets
// it, from 8 on only command 145 does, which any version keeps.
class SlaveForce : public BrakeInfoSync, public ::testing::WithParamInterface<int> {};

TEST_P(SlaveForce, TheSlaveTakesTheForceFromTheMastersStateOnlyBelowProtocol8) {
    const int version = GetParam();
    workMode(version, rt::Role::Slave);
    CRTTractInfoRcv& received = CRTTractInfoRcv::instance();
    received.registerUnit(slave);
    // A known 12 kN is set first, so that the state message either visibly replaces it or visibly
    // leaves it.
    ASSERT_TRUE(received.process(makeCmdId(145, 0, 12, 0)));
    EXPECT_DOUBLE_EQ(received.force(), 12000.0);
    heardFromMaster(-80000.0);
    // Below protocol 8 the value is exactly -80000, not the -79000 that command 145 would make of
    // it.
    EXPECT_DOUBLE_EQ(received.force(), version < 8 ? -80000.0 : 12000.0);
    EXPECT_EQ(received.flag(), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, SlaveForce, ::testing::Values(7, 8));

}  // namespace
