// SDO through the whole node of the system on a CAN over TCP link to the test gateway, node 3: the rig's client works
// with the node's server in every transfer kind and is refused where it must be, and the driver's transfers reach
// the rig's server node 5.
#include <gtest/gtest.h>

#include "canopen/adapters/can_tcp_driver.h"
#include "canopen/node/canopen_drv.h"
#include "canopen/node_fixture.h"
#include "rig/can_gateway.h"
#include "rig/sdo_peer.h"

namespace canopen {
namespace {

using rig::BusFrame;
using rig::Bytes;

// Builds a full driver from a dictionary text and runs it against a gateway that carries two rig
// peers: a client that calls the node's server, and a server that the node's own client entry
// calls. Each test gets a fresh fixture, so values written in one test do not reach the next.
// These lines are appended to the basic node's objects; 1280h ties server 5 to the identifiers
// 605h and 585h.
const std::string kObjects =
    "1008h|*|var|vs|ro|kelvo|name\n"
    "1280h|*|record|*|*|*|client\n1280h|1|var|u32|rw|605h|tx\n1280h|2|var|u32|rw|585h|rx\n"
    "1280h|3|var|u8|rw|5|server\n"
    "2001h|*|domain|dmn|rw|x|blob\n"
    "2003h|*|var|vs|rw|abc|text\n";

class SdoNodeOnGateway : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        kelvo::test::InstallationFixture::SetUp();
        // The port is known only from the running gateway and must be set before the driver starts
        // and connects.
        setCanTcpPort(0, gateway.port());
        gateway.attach(&server);
        driver = test::gatewayNode(directory(), test::nodeBasics() + kObjects, NodeIdentity{0x309, 1, 0, 3});
        ASSERT_TRUE(test::startOnGateway(*driver, gateway));
    }
    void TearDown() override {
        // GoogleTest calls this even after a failed SetUp, so the driver may be null. It goes
        // before the server is detached.
        if (driver) driver->stop();
        driver.reset();
        gateway.detach(&server);
        kelvo::test::InstallationFixture::TearDown();
    }

    // Declared first, so destroyed last: the client is built on it.
    rig::CanGateway gateway;
    rig::SdoServerNode server{5};
    rig::SdoClient client{gateway, 3};
    std::unique_ptr<CCanopenDrv> driver;
};

TEST_F(SdoNodeOnGateway, TheRigsClientReadsAndWritesTheNodeInEveryKind) {
    EXPECT_EQ(client.upload(0x1004, 0).data, (Bytes{3, 0, 0, 0})) << "expedited";
    EXPECT_EQ(client.upload(0x1008, 0).data, (Bytes{'k', 'e', 'l', 'v', 'o'})) << "segmented";
    // 12 bytes exceed the 4 an expedited frame holds, so this goes in segments.
    ASSERT_TRUE(client.download(0x2003, 0, rig::pattern(12)).ok());
    EXPECT_EQ(client.upload(0x2003, 0).data, rig::pattern(12));
    // Over 889 bytes: more than one sub-block of 127 segments.
    const Bytes blob = rig::pattern(1000);
    // 1000 bytes make 143 segments of 7: 127, then 16.
    ASSERT_TRUE(client.blockDownload(0x2001, 0, blob).ok());
    const rig::SdoClient::Result read = client.blockUpload(0x2001, 0);
    ASSERT_TRUE(read.ok()) << std::hex << read.abort;
    EXPECT_EQ(read.data, blob);
}

TEST_F(SdoNodeOnGateway, ASilentClientAHugeSizeAndAReadOnlyWriteAreRefusedAndTheNextRequestServed) {
    client.send({0xC6, 0x01, 0x20, 0x00, 100, 0, 0, 0});
    ASSERT_TRUE(client.next().has_value());
    // Segment 1 of the 15 that 100 bytes need; then silence.
    client.send({0x01, 1, 2, 3, 4, 5, 6, 7});
    std::optional<BusFrame> answer;
    do answer = client.next(2.0);
    while (answer && answer->data[0] == 0xA2);  // the partial acknowledgements
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(rig::abortCode(*answer), 0x05040000u);

    client.send({0x21, 0x01, 0x20, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    answer = client.next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(rig::abortCode(*answer), 0x05040005u);

    EXPECT_EQ(client.download(0x1004, 0, {9, 0, 0, 0}).abort, 0x06010002u);
    EXPECT_EQ(client.upload(0x1004, 0).data, (Bytes{3, 0, 0, 0}));
}

TEST_F(SdoNodeOnGateway, TheDriversTransfersReachAnotherNode) {
    const Bytes value = rig::pattern(300);
    ASSERT_EQ(driver->sdoDownload(5, 0x2100, 1, value.data(), 300, 4, 0.0, 1.0), 0);
    // Checked at the rig's server first, so that matching errors in both directions cannot cancel
    // out.
    EXPECT_EQ(server.value(0x2100, 1), value);
    Bytes back(300);
    std::int32_t size = 0;
    ASSERT_EQ(driver->sdoUpload(5, 0x2100, 1, back.data(), 300, &size, 4, 0.0, 1.0), 0);
    EXPECT_EQ(back, value);
    EXPECT_EQ(size, 300);
}

}  // namespace
}  // namespace canopen
