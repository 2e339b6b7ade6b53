// The SDO client and server of a node on real sockets and threads: the rig's client works with the node's server
// while the node's client works with the rig's server, both by block, then the node stops with a client connected.
#include <algorithm>

#include <gtest/gtest.h>

#include "canopen/frame_log.h"
#include "canopen/sdo_node.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"
#include "rig/sdo_peer.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(SdoOnSockets);

namespace canopen {
namespace {

using rig::Bytes;

TEST(SdoOnSockets, ClientAndServerTransfersRunTogether) {
    os::startClock();
    rig::CanGateway gateway;
    rig::SdoServerNode server{5};
    gateway.attach(&server);
    setCanTcpPort(0, gateway.port());
    test::SdoNode node;
    node.construct();
    node.start();
    ASSERT_TRUE(gateway.waitForConnections(1, 5.0));
    ASSERT_TRUE(test::eventually([&] { return node.adapter.isConnected(); }, 5.0));
    rig::SdoClient client{gateway, 3};

    const Bytes ours = rig::pattern(1000);
    Bytes theirs = rig::pattern(900);
    std::reverse(theirs.begin(), theirs.end());
    server.set(0x2100, 1, theirs);

    canopen_errors downloaded = canopen_errors::Timeout;
    canopen_errors uploaded = canopen_errors::Timeout;
    Bytes back(900);
    platform::Thread caller;
    caller.start(
        [&] {
            downloaded = node.download(0x2100, 2, ours.data(), 1000, sdo::TransferKind::Block, 1.0);
            std::int32_t size = 0;
            uploaded = node.upload(0x2100, 1, back.data(), 900, &size, sdo::TransferKind::Block, 1.0);
        },
        {"sdo-caller"});
    const rig::SdoClient::Result written = client.blockDownload(0x2001, 0, ours);
    const rig::SdoClient::Result read = client.blockUpload(0x2001, 0);
    caller.join(-1);

    EXPECT_TRUE(written.ok()) << std::hex << written.abort;
    ASSERT_TRUE(read.ok()) << std::hex << read.abort;
    EXPECT_EQ(read.data, ours);
    EXPECT_EQ(downloaded, canopen_errors::Done);
    EXPECT_EQ(uploaded, canopen_errors::Done);
    EXPECT_EQ(server.value(0x2100, 2), ours);
    EXPECT_EQ(back, theirs);

    // A client that has begun a block download and fell silent does not hold up the stop for long.
    client.send({0xC6, 0x01, 0x20, 0x00, 100, 0, 0, 0});
    ASSERT_TRUE(client.next(5.0).has_value());
    client.send({0x01, 1, 2, 3, 4, 5, 6, 7});
    const double before = os::time();
    node.stop();
    EXPECT_LT(os::time() - before, 2.0);
    gateway.detach(&server);
}

}  // namespace
}  // namespace canopen
