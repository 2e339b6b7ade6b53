// The node of the system on a CAN over TCP link to the test gateway: boot-up, heartbeats and SYNC on the wire,
// process data split across TCP writes, broken streams, and shut-down with a peer that stops reading.
#include <gtest/gtest.h>

#include "canopen/adapters/can_tcp_driver.h"
#include "canopen/node/canopen_drv.h"
#include "canopen/node_fixture.h"
#include "canopen/pdo/user_pdo.h"
#include "rig/can_gateway.h"

namespace canopen {
namespace {

using rig::BusFrame;
using test::eventually;

/// A unit driver's listener of its user RPDO.
class UnitListener final : public IPdoListener {
public:
    // The address is copied before the count goes up, so a test that has seen the new count reads
    // the address that belongs to it.
    void onPdo(const CanObjAddr* address) override {
        last = *address;
        calls.fetch_add(1);
    }
    std::atomic<int> calls{0};
    CanObjAddr last;
};

// The mapping entry 20000010h reads as index 2000h, sub-index 00h and 10h = 16 bits, so a frame on
// 203h needs two data bytes to fill the speed object.
const std::string kSpeedRpdo =
    "2000h|*|var|u16|rw|0|speed\n"
    "1400h|*|record|*|*|*|speed\n1400h|1|var|u32|rw|203h|cob\n1400h|2|var|u8|rw|254|type\n"
    "1600h|*|record|*|*|*|map\n1600h|0|var|u8|rw|1|n\n1600h|1|var|u32|rw|20000010h|speed\n";

class NodeOnGateway : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        kelvo::test::InstallationFixture::SetUp();
        // The adapter connects to the port of channel 0, so the port has to be set before the
        // driver is made and started.
        setCanTcpPort(0, gateway.port());
        driver = test::gatewayNode(directory(), test::nodeBasics() + kSpeedRpdo, NodeIdentity{0x309, 1, 0, 3});
        speed = std::make_unique<CUserRpdo<std::uint16_t>>(0x1400, kWholePdo, "speed", driver.get());
        speed->init();
        // The listener is registered before the driver starts, so even the first RPDO is counted.
        // The RPDO keeps a pointer to it, which is why unit is declared before speed.
        speed->listeners().addUnique(&unit);
        ASSERT_TRUE(test::startOnGateway(*driver, gateway));
    }
    // The driver stops first, then the RPDO goes while the driver it unsubscribes from still
    // exists. The shut-down test has already reset both, hence the null check.
    void TearDown() override {
        if (driver) driver->stop();
        speed.reset();  // unsubscribes from the driver
        driver.reset();
        kelvo::test::InstallationFixture::TearDown();
    }

    // The value starts at 0, so a failed read looks the same as an object that was never written.
    std::uint16_t speedObject() {
        std::uint16_t value = 0;
        driver->readEntry(0x2000, 0, &value, 2, nullptr, dict::DataType::U16);
        return value;
    }
    std::vector<BusFrame> framesOn(std::uint32_t id) {
        std::vector<BusFrame> result;
        for (const BusFrame& frame : gateway.received())
            if (frame.id == id) result.push_back(frame);
        return result;
    }
    /// The RPDO reaches the dictionary object and the unit listener again.
    void expectSpeedArrives(std::uint16_t value) {
        const int before = unit.calls.load();
        // The low byte goes first: 0x0102 is sent as 02 01.
        ASSERT_TRUE(gateway.send(
            {0x203, false, false, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}}));
        ASSERT_TRUE(eventually([&] { return speedObject() == value; }, 1.0));
        EXPECT_EQ(unit.calls.load(), before + 1);
        EXPECT_EQ(speed->get(), value);
    }

    rig::CanGateway gateway;
    std::unique_ptr<CCanopenDrv> driver;
    UnitListener unit;
    std::unique_ptr<CUserRpdo<std::uint16_t>> speed;
};

TEST_F(NodeOnGateway, BootsUpThenBeatsAndSyncsAtTheDictionarysPeriods) {
    const std::vector<BusFrame> first = gateway.received();
    ASSERT_FALSE(first.empty());
    // On the wire a frame is four identifier bytes, low byte first, then the length and the data:
    // 03 07 00 00 is 0x703, 01 the length, and 00 the boot-up code.
    EXPECT_EQ(rig::CanGateway::pack(first[0]), (std::vector<std::uint8_t>{0x03, 0x07, 0x00, 0x00, 0x01, 0x00}));
    // The frames of the start-up are already recorded, so only the growth over the next two
    // seconds is compared: 2 s / 100 ms = 20 beats and 2 s / 50 ms = 40 SYNCs.
    const std::size_t beatsBefore = framesOn(0x703).size(), syncsBefore = framesOn(0x80).size();
    os::delay(2.0);
    const std::vector<BusFrame> beats = framesOn(0x703);
    EXPECT_NEAR(static_cast<double>(beats.size() - beatsBefore), 20.0, 1.0) << "0x1017: 100 ms";
    EXPECT_NEAR(static_cast<double>(framesOn(0x80).size() - syncsBefore), 40.0, 1.0) << "0x1006: 50 ms";
    EXPECT_EQ(beats.back().data, std::vector<std::uint8_t>{0x05});
    EXPECT_TRUE(framesOn(0x80).back().data.empty());

    gateway.send({0x000, false, false, {0x02, 0x03}});  // NMT stop for node 3
    os::delay(0.5);
    // The configuration of this node does not set nmtSlave, so the stop command changes neither
    // the state nor the heartbeat code.
    EXPECT_EQ(driver->getNmtState(), 6u);
    EXPECT_EQ(framesOn(0x703).back().data, std::vector<std::uint8_t>{0x05});
}

TEST_F(NodeOnGateway, AnRpdoSplitByteByByteChangesTheObjectAndAShortOneDoesNot) {
    // The packed frame has 4 + 1 + 2 = 7 bytes. The pause after each write makes it likely that
    // they arrive one by one, so the receiver has to assemble the frame across reads.
    const std::vector<std::uint8_t> bytes = rig::CanGateway::pack({0x203, false, false, {0x34, 0x12}});
    for (const std::uint8_t byte : bytes) {
        ASSERT_TRUE(gateway.sendBytes(std::span(&byte, 1)));
        os::delay(0.01);
    }
    ASSERT_TRUE(eventually([&] { return speedObject() == 0x1234; }, 1.0));
    EXPECT_EQ(unit.calls.load(), 1);
    EXPECT_EQ(unit.last.index, 0x1400u);
    EXPECT_EQ(unit.last.subIndex, kWholePdo);
    EXPECT_TRUE(speed->received().test());

    // One byte cannot fill the 16-bit mapping, so neither the object nor the listener may see it.
    // An absence cannot be polled for, hence the fixed wait.
    gateway.send({0x203, false, false, {0x99}});
    os::delay(0.2);
    EXPECT_EQ(speedObject(), 0x1234);
    EXPECT_EQ(unit.calls.load(), 1);
}

TEST_F(NodeOnGateway, ALengthOfNineOrAClosedSocketEndsInANewConnection) {
    // The header names 0x203 with a length of 9, but a CAN frame carries at most 8 bytes. After it
    // the frame boundaries in the stream are lost, and the node has to connect afresh.
    const std::vector<std::uint8_t> broken = {0x03, 0x02, 0x00, 0x00, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(gateway.sendBytes(broken));
    // The count includes the connection made in SetUp, so the first reconnection is number 2 and
    // the one after the drop is number 3.
    ASSERT_TRUE(gateway.waitForConnections(2, 2.0));
    EXPECT_EQ(speedObject(), 0);
    expectSpeedArrives(0x0102);

    gateway.dropConnection();
    ASSERT_TRUE(gateway.waitForConnections(3, 2.0));
    expectSpeedArrives(0x0304);
    const std::size_t beats = framesOn(0x703).size();
    os::delay(0.5);
    // Half a second holds about five beats of 100 ms; asking for more than three leaves room for
    // timing.
    EXPECT_GT(framesOn(0x703).size(), beats + 3) << "the heartbeats go on";
}

TEST_F(NodeOnGateway, ShutDownReturnsPromptlyWhileThePeerStopsReading) {
    gateway.stopReading();
    os::delay(3.0);  // heartbeats and SYNCs pile up in the socket
    // The measured span covers the stop and both destructors, so a send blocked on the full socket
    // would show in any of them.
    const double before = os::time();
    driver->stop();
    speed.reset();
    driver.reset();
    EXPECT_LT(os::time() - before, 0.5);
}

}  // namespace
}  // namespace canopen
