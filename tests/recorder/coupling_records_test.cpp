// The records of distributed traction and virtual coupling byte by byte.
#include "recorder/trip_records/coupling_records.h"

#include <gtest/gtest.h>

#include "../links/sync/sync_fixture.h"
#include "facades/virtrt.h"
#include "links/sync/units/velocity_sync.h"
#include "recorder/trip_records/record_sources.h"
#include "rt/route_transfer/route_manager.h"
#include "sensors/sensors.h"
#include "virtrt/coupling/gen_info.h"

namespace recorder {
namespace {

int packedCode(const RegRecord& r) {
    return ((r[28] >> 5) & 3) << 2 | ((r[29] >> 5) & 3);
}

TEST(DistributedTractionRecord, TheLocomotiveListWhileTheLocomotivesAreNotFit) {
    DistributedTractionValues v;
    v.master = true;
    v.syncro = 3;
    v.locos = {LocoIdentity{5, 0x1ABC, 0x2F5, 6}, LocoIdentity{31, 1, 1, 1}, LocoIdentity{}};
    RegRecord r{};
    buildDistributedTraction(r, v);
    EXPECT_EQ(r[1], 0x40 | 0x10 | 0x04) << "the packed mark, the locomotive block, the master";
    // Series 5 in b2:4-0, type 0x1ABC: bits 12-11 in b4:1-0, 10-3 in b3, 2-0 in b2:7-5; number 0x2F5: bits 9-6 in
    // b5:3-0, 5-0 in b4:7-2; section 6 in b5:6-4.
    EXPECT_EQ(r[2], (0x1ABC & 7) << 5 | 5);
    EXPECT_EQ(r[3], (0x1ABC >> 3) & 0xFF);
    EXPECT_EQ(r[4], (0x2F5 & 0x3F) << 2 | (0x1ABC >> 11));
    EXPECT_EQ(r[5], 6 << 4 | (0x2F5 >> 6));
    EXPECT_EQ(r[6], 1 << 5 | 31);
    for (int b = 10; b <= 13; ++b) EXPECT_EQ(r[b], 0) << "an empty slot";
    EXPECT_EQ(packedCode(r), 11);
}

TEST(DistributedTractionRecord, CommandsCountersAndThePartner) {
    DistributedTractionValues v;
    v.master = true;
    v.syncro = 1;
    v.masterCommands = {RtCmdEntry{{0x11, 1, 2, 3}, 0}, RtCmdEntry{{0x12, 4, 5, 6}, 0}};  // no slave answer: empty
    v.masterQueueLeft = true;
    v.sentCount = 17;
    v.receivedCount = 3;
    v.numbers = {{5, 6}, {4, 7}, {2, 3}};
    v.partnerForce = -250000.0;
    v.partnerPneumo = 4;
    v.partnerScheme = 2;
    v.routeEqual = true;
    v.channels[0].pairFirst = 17;
    v.channels[0].pairSecond = 200;
    v.channels[0].signal = 47;
    v.channels[0].noise = 48;
    v.channels[0].eventFlag = true;
    RegRecord r{};
    buildDistributedTraction(r, v);
    EXPECT_EQ(r[1] & 0x10, 0) << "the command block";
    EXPECT_EQ((std::array<int, 8>{r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9]}),
              (std::array<int, 8>{0x11, 1, 2, 3, 0x12, 4, 5, 6}));
    EXPECT_EQ((std::array<int, 4>{r[10], r[11], r[12], r[13]}), (std::array<int, 4>{0x90, 0, 0, 0}));
    EXPECT_EQ(r[14], (6 & 3) << 6 | 4 << 3 | 5) << "channel 2 current bits 1-0, channel 1 acknowledged and current";
    EXPECT_EQ(r[15], 2 << 4 | 7 << 1 | (6 >> 2)) << "first received, channel 2 acknowledged, current bit 2";
    EXPECT_EQ(r[16], 2 << 6 | 4 << 3 | 0x02) << "scheme, pneumatic state, the master's queue not empty";
    EXPECT_EQ(r[17], 3 << 4 | 1) << "17 sent modulo 16";
    EXPECT_EQ(r[18], 250);
    EXPECT_EQ(r[19], 0x80 | 0x08) << "routes equal, the force negative";
    EXPECT_EQ(r[21], 1);
    EXPECT_EQ(r[24], 200);
    EXPECT_EQ(r[26], 9);
    EXPECT_EQ(r[27], 10);
    EXPECT_EQ(r[29] & 0x1F, 0x03) << "event flag, first pair counter above 15";
}

// What kind 16 reads from the units of distributed traction: the speed correction of the present role and the route
// comparison state, which on a slave is its own route manager's.
class DistributedTractionSources : public kelvo::test::SyncFixture {
protected:
    void TearDown() override {
        rt::CRtRouteMgr::instance().setStatus("", 0, 0);
        sensors::setEmulation(false);
        SyncFixture::TearDown();
    }
    static RegRecord record() {
        RegRecord r{};
        buildDistributedTraction(r, sources::distributedTraction(1));
        return r;
    }
};

TEST_F(DistributedTractionSources, TheSpeedCorrectionDeviationAndTheSlavesRouteState) {
    sensors::dps::setEmulation(true);
    sensors::dps::emuSet(0.0, 50.0 / 3.6, 0.0);
    workMode(10, rt::Role::Master);
    kelvo::test::SyncChannel channel;
    links::CRTVelocity2::instance().registerUnit(channel);
    // The slave runs 60 km/h against the own 50: five samples give the coefficient 1.015625, a deviation of
    // 0.015625 x 80 km/h = 1.25 km/h, 6 units of 0.2 km/h.
    channel.receive(links::CRTVelocity::speedCommand(60.0 / 3.6, 0.0));
    for (int slaveDeviation : {-125, 125, 0, -25, 25})
        channel.receive(rt::makeCmdId(215, 0, 0, static_cast<std::uint8_t>(slaveDeviation & 0xFF)));
    EXPECT_EQ(record()[20], 6);

    rt::setSlave();
    rt::CRtRouteMgr::instance().setStatus("", 3, 40);  // loading the route database, 40 %
    EXPECT_EQ((record()[19] >> 4) & 3, 3);
}

// The leader records the train behind: its cab-signal light comes in the general information it sends.
using CouplingSources = DistributedTractionSources;
TEST_F(CouplingSources, TheLeaderRecordsTheLightOfTheTrainBehind) {
    rt::setOff();
    virtrt::restoreMode(1);
    ASSERT_TRUE(virtrt::VirtrtGenInfoRcv::instance().process(rt::makeCmdId(0x31, 0x14, 0x0A, 0x4B)));
    RegRecord r{};
    buildCouplingState(r, sources::couplingState(1));
    EXPECT_EQ(r[19] & 7, 3) << "green";
    virtrt::restoreMode(0);
}

TEST(CouplingStateRecord, ThePartnerTrain) {
    CouplingStateValues v;
    v.follows = true;
    v.syncro = 2;
    v.received = {{0x22, 0, 0, 1}, 1};
    v.partnerX = 1310725.0;  // 131072.5 tens of metres: 17 bits all but the carry
    v.partnerV = 100.0 / 3.6;
    v.partnerLength = 1234.0;
    v.partnerLight = 3;  // yellow
    v.partnerForce = 1.0e6;
    v.partnerBrakeStep = 50000.0;
    RegRecord r{};
    buildCouplingState(r, v);
    EXPECT_EQ(r[1], 0xE0);
    EXPECT_EQ(r[2], 0x90) << "no sent command";
    EXPECT_EQ(r[6], 0x22);
    EXPECT_EQ(r[15] & 0x80, 0x80) << "the received command came on channel 2";
    EXPECT_EQ((r[15] >> 4) & 7, 3);
    EXPECT_EQ(r[12], 232) << "1000 tenths of km/h";
    EXPECT_EQ(r[16] & 1, 0);
    EXPECT_EQ(r[11] << 8 | r[10], 131073 & 0xFFFF);
    EXPECT_EQ(r[13], 123);
    EXPECT_EQ(r[18], 100);
    EXPECT_EQ(r[19] & 7, 1);
    EXPECT_EQ(r[20], 5);
    EXPECT_EQ(r[29] & 0xE0, 0x80 | 0x20) << "follows, synchronising mode forced";
}

TEST(RadioLinkRecord, AddressVersionAndStandingWaves) {
    for (const auto& [ratio, code] : {std::pair{0.0, 63}, {9.5, 62}, {1.0, 0}, {1.26, 3}, {0.9, 63}})
        EXPECT_EQ(swrCode(ratio) & 0x3F, static_cast<std::uint64_t>(code)) << "ratio " << ratio;
    RadioLinkValues v;
    v.addressWord = 0x1234;
    v.addressByte = 0x5;
    v.partnerSeries = 5;
    v.protocolVersion = 10;
    v.swr = 1.5;
    v.channel1ModemOn = true;
    v.channel2HasLink = true;
    v.testResult = 7;
    RegRecord r{};
    buildRadioLink(r, v);
    EXPECT_EQ(r[1], 0xD0);
    EXPECT_EQ(r[2], 0x34);
    EXPECT_EQ(r[3], 0x12);
    EXPECT_EQ(r[4], 0x15);
    EXPECT_EQ(r[5], 5);
    EXPECT_EQ(r[10], 10);
    EXPECT_EQ(r[11], 0x80 | 5);
    EXPECT_EQ(r[12], 0x40 | 63);
    EXPECT_EQ(r[13], 7);
    for (int b = 14; b < 30; ++b) EXPECT_EQ(r[b], 0) << "byte " << b;
}

}  // namespace
}  // namespace recorder
