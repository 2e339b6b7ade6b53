// The rig's partner locomotive: its own packing of syncro records and frames gives the known bytes of a slave's
// answers, and a master peer and a slave peer on one null-modem line find each other and exchange counted frames.
#include "rig/rt_peer.h"

#include <memory>

#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "platform/net.h"
#include "platform/serial.h"
#include "platform/simulation.h"
#include "support/fixture.h"

namespace {

using rig::Bytes;

TEST(RtPeerPacking, ASlavesSyncroFramesAreTheKnownBytes) {
    rig::Syncro plain;
    plain.own = {5, 0, 2, 1};
    EXPECT_EQ(rig::nullModemFrame(0, 2, 15, 0xFD, rig::syncroBody(plain)),
              (Bytes{0x9B, 0x00, 0x15, 0x00, 0x00, 0x2F, 0xFD, 0x00, 0x00, 0xE5, 0x00,
                     0x08, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A, 0x2F}));
    rig::Syncro confirming;
    confirming.own = {5, 222, 202, 2};
    confirming.cmd = 1;
    confirming.confirmed = {5, 222, 101, 1};
    EXPECT_EQ(rig::nullModemFrame(0, 2, 15, 0xFD, rig::syncroBody(confirming)),
              (Bytes{0x9B, 0x00, 0x15, 0x00, 0x00, 0x2F, 0xFD, 0x00, 0x00, 0xE5, 0xDE,
                     0x28, 0x83, 0x14, 0x29, 0xDE, 0x94, 0x81, 0x00, 0x3D, 0x08}));
    const rig::Syncro back = rig::readSyncro(rig::syncroBody(confirming));
    EXPECT_EQ(back.own, confirming.own);
    EXPECT_EQ(back.confirmed, confirming.confirmed);
    EXPECT_EQ(back.version, 10);
}

// Both lines of the rig: the null-modem pair and the datagrams of the unit drivers' ports (the master listens on 20002
// and sends to 21002, the slave the reverse).
struct Line {
    const char* name;
    bool datagrams;
};

class RtPeerPair : public kelvo::test::Fixture, public ::testing::WithParamInterface<Line> {};

TEST_P(RtPeerPair, MasterAndSlaveConfirmEachOtherThenCountOncePerSecond) {
    using Role = rig::NullModemPeer::Role;
    std::unique_ptr<rig::NullModemPeer> masterPeer, slavePeer;
    if (GetParam().datagrams) {
        masterPeer = std::make_unique<rig::NullModemPeer>(20002, 21002, Role::Master, rig::LocoId{5, 100, 1, 1}, 7);
        slavePeer = std::make_unique<rig::NullModemPeer>(21002, 20002, Role::Slave, rig::LocoId{5, 100, 2, 1}, 7);
    } else {
        platform::sim::connectPorts(11, 12);
        masterPeer = std::make_unique<rig::NullModemPeer>(11, Role::Master, rig::LocoId{5, 100, 1, 1}, 7);
        slavePeer = std::make_unique<rig::NullModemPeer>(12, Role::Slave, rig::LocoId{5, 100, 2, 1}, 7);
    }
    auto& master = *masterPeer;
    auto& slave = *slavePeer;
    master.start();
    slave.start();
    os::delay(8.0);
    EXPECT_TRUE(slave.isWorking());
    EXPECT_TRUE(master.isWorking());
    std::vector<double> countedTimes;
    for (const auto& frame : slave.heard()) {
        ASSERT_TRUE(frame.crcGood);
        if (frame.counter() == 0xFD) continue;
        EXPECT_EQ(frame.counter(), countedTimes.size());
        countedTimes.push_back(frame.time);
    }
    ASSERT_GE(countedTimes.size(), 3u);
    for (std::size_t i = 1; i < countedTimes.size(); ++i) EXPECT_NEAR(countedTimes[i] - countedTimes[i - 1], 1.0, 0.05);
    // Every counted frame of the master got one answer, which came 0.1 s later.
    std::size_t answers = 0;
    for (const auto& frame : master.heard())
        if (frame.counter() != 0xFD) ++answers;
    EXPECT_EQ(answers, countedTimes.size());
    master.terminate();
    slave.terminate();
}

INSTANTIATE_TEST_SUITE_P(Lines, RtPeerPair, ::testing::Values(Line{"NullModem", false}, Line{"Datagrams", true}),
                         [](const auto& line) { return std::string(line.param.name); });

// On simulated time a task that never waits holds the clock and every other task, so a peer spinning on a closed
// line would hang the test at its next wait; the run's time-out is the bound.
class RtPeerLine : public kelvo::test::Fixture {};

TEST_F(RtPeerLine, APeerWhoseLineDoesNotOpenStaysOffAndEndsAtOnce) {
    using Role = rig::NullModemPeer::Role;
    rig::NullModemPeer unpaired(13, Role::Slave, rig::LocoId{5, 100, 2, 1}, 7);
    unpaired.start();
    EXPECT_FALSE(unpaired.isRunning()) << "a serial port paired with nothing";
    platform::net::UdpSocket other;
    ASSERT_TRUE(other.bind("127.0.0.1", 20003));
    rig::NullModemPeer taken(20003, 21003, Role::Master, rig::LocoId{5, 100, 1, 1}, 7);
    taken.start();
    EXPECT_FALSE(taken.isRunning()) << "a UDP port in use";
    os::delay(1.0);
    const double start = os::time();
    unpaired.terminate();
    taken.terminate();
    EXPECT_LT(os::time() - start, 0.1);
}

TEST_F(RtPeerLine, APeerWhoseLineIsTakenLaterGoesOnWaitingAndStops) {
    using Role = rig::NullModemPeer::Role;
    platform::sim::connectPorts(11, 12);
    rig::NullModemPeer peer(11, Role::Master, rig::LocoId{5, 100, 1, 1}, 7);
    peer.start();
    ASSERT_TRUE(peer.isRunning());
    os::delay(0.5);
    // The last opener owns the line: the peer's reads find it closed from now on.
    platform::serial::Port other;
    ASSERT_TRUE(other.open(11, {}));
    os::delay(1.0);
    const double start = os::time();
    peer.terminate();
    EXPECT_LT(os::time() - start, 0.1);
}

}  // namespace
