// The CAN over TCP adapter against the test gateway, on simulated time: frames both ways, broken streams,
// reconnection, start and stop.
#include "canopen/adapters/can_tcp_driver.h"

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "canopen/closing_peer.h"
#include "canopen/frame_log.h"
#include "kernel/error.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "rig/can_gateway.h"
#include "support/captured_output.h"

namespace canopen {
namespace {

using rig::BusFrame;
using test::eventually;

CCanSettings busSettings(int channel = 0) {
    CCanSettings settings;
    settings.name = "bus";
    settings.adapterType = "TCP";
    settings.channel = channel;
    return settings;
}

class CanTcpAdapter : public testing::Test {
protected:
    void SetUp() override {
        os::startClock();
        setCanTcpPort(0, gateway.port());
        adapter.registerDllConsumer(&log);
    }

    /// After the adapter lost its connection: the gateway sees a second one and the adapter counts one loss.
    void expectReconnected() {
        ASSERT_TRUE(gateway.waitForConnections(2, 2.0));
        ASSERT_TRUE(eventually([&] { return adapter.isConnected(); }, 1.0));
        EXPECT_EQ(adapter.disconnections(), 1u);
    }

    void startConnected() {
        adapter.start();
        ASSERT_TRUE(gateway.waitForConnections(1, 1.0));
        ASSERT_TRUE(adapter.isConnected());
    }

    rig::CanGateway gateway;
    test::FrameLog log;
    CanTcpDriver adapter{busSettings(), "127.0.0.1"};  // stopped first, while the log and the gateway live
};

TEST_F(CanTcpAdapter, GatewayFramesReachTheConsumersAndExtendedOnesAreDropped) {
    startConnected();
    gateway.send({0x181, false, false, {1, 2}});
    gateway.send({0x181, true, false, {}});
    gateway.send({0x181, false, true, {9, 9, 9}});
    gateway.send({0x7FF, false, false, {1, 2, 3, 4, 5, 6, 7, 8}});
    ASSERT_TRUE(log.waitFor(3, 1.0));
    os::delay(0.01);
    const std::vector<CanObj> frames = log.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].canid.id, 0x181u);
    EXPECT_EQ(frames[0].candata.len, 2);
    EXPECT_EQ(frames[0].candata.data[1], 2);
    EXPECT_FALSE(frames[0].rtr);
    EXPECT_TRUE(frames[1].rtr);
    EXPECT_EQ(frames[1].candata.len, 0);
    EXPECT_EQ(frames[2].canid.id, 0x7FFu);
    EXPECT_EQ(frames[2].candata.data[7], 8);
    EXPECT_EQ(frames[2].reserved, 0u);
    EXPECT_EQ(adapter.framesReceived(), 3u);
}

TEST_F(CanTcpAdapter, SentFramesArriveWhole) {
    startConnected();
    CanObj data;
    data.canid = CanId(0x601);
    data.candata.len = 8;
    for (std::uint8_t i = 0; i < 8; ++i) data.candata.data[i] = static_cast<std::uint8_t>(0xF0 + i);
    CanObj remote;
    remote.canid = CanId(0x181);
    remote.rtr = true;
    EXPECT_TRUE(adapter.send(data, 0));
    EXPECT_TRUE(adapter.send(remote, 0));
    ASSERT_TRUE(gateway.waitForFrames(2, 1.0));
    const std::vector<BusFrame> frames = gateway.received();
    EXPECT_EQ(frames[0], (BusFrame{0x601, false, false, {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7}}));
    EXPECT_EQ(frames[1], (BusFrame{0x181, true, false, {}}));
    EXPECT_EQ(adapter.framesSent(), 2u);
    EXPECT_EQ(adapter.remoteRequestsSent(), 1u);
    EXPECT_TRUE(log.frames().empty()) << "the gateway never echoes the system's frames";
}

TEST_F(CanTcpAdapter, AFrameTooLongIsRefusedAndTheConnectionStays) {
    startConnected();
    CanObj bad;
    bad.candata.len = 9;
    try {
        adapter.send(bad, 0);
        FAIL() << "no failure";
    } catch (const kernel::Error& e) {
        EXPECT_STREQ(e.what(), "CAN frame too long");
    }
    CanObj good;
    good.canid = CanId(0x80);
    EXPECT_TRUE(adapter.send(good, 0));
    EXPECT_TRUE(gateway.waitForFrames(1, 1.0));
}

TEST_F(CanTcpAdapter, AFrameSplitByteByByteIsDeliveredOnce) {
    startConnected();
    const std::vector<std::uint8_t> bytes = rig::CanGateway::pack({0x201, false, false, {0xAA, 0xBB, 0xCC}});
    for (std::uint8_t byte : bytes) {
        ASSERT_TRUE(gateway.sendBytes(std::span(&byte, 1)));
        os::delay(0.005);
    }
    ASSERT_TRUE(log.waitFor(1, 1.0));
    os::delay(0.01);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.frames()[0].candata.data[2], 0xCC);
}

TEST_F(CanTcpAdapter, LengthNineDropsTheConnectionAndTheAdapterCarriesOn) {
    startConnected();
    const std::uint8_t invalid[] = {0x81, 0x01, 0x00, 0x00, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(gateway.sendBytes(invalid));
    expectReconnected();
    EXPECT_TRUE(log.frames().empty());

    gateway.send({0x181, false, false, {5}});
    ASSERT_TRUE(log.waitFor(1, 1.0));
    CanObj reply;
    reply.canid = CanId(0x201);
    EXPECT_TRUE(adapter.send(reply, 0));
    EXPECT_TRUE(gateway.waitForFrames(1, 1.0));
}

TEST_F(CanTcpAdapter, AClosedConnectionIsFollowedByANewOne) {
    startConnected();
    gateway.dropConnection();
    expectReconnected();
    gateway.send({0x182, false, false, {1}});
    EXPECT_TRUE(log.waitFor(1, 1.0));
}

TEST_F(CanTcpAdapter, WithoutAGatewaySendsFailAndTheAdapterKeepsTrying) {
    const std::uint16_t port = gateway.port();
    setCanTcpPort(1, static_cast<std::uint16_t>(port + 1));  // nobody listens there
    CanTcpDriver lonely(busSettings(1), "127.0.0.1");
    kelvo::test::captureStdout();
    lonely.start();
    CanObj frame;
    EXPECT_FALSE(lonely.send(frame, 0));
    EXPECT_EQ(lonely.sendFailures(), 1u);
    EXPECT_EQ(lonely.framesSent(), 1u) << "a failed send counts as sent";
    std::string text;
    lonely.statusText(text, 1, false);
    EXPECT_EQ(text, fmt::format("{}\n127.0.0.1:{}\n{}0\n{}0\n--------------------\n{}1\n--------------------\n",
                                "Нет соединения!"_cp, port + 1, "код:"_cp, "Разрывов:"_cp, "Переполн.прд:"_cp));

    os::delay(1.0);
    rig::CanGateway late(static_cast<std::uint16_t>(port + 1));
    EXPECT_TRUE(late.waitForConnections(1, 2.0));
    os::delay(1.5);
    lonely.stop();
    // One line for the run of refusals, and their count once a connection has held.
    EXPECT_THAT(kelvo::test::capturedStdout(),
                testing::MatchesRegex("bus: Cannot connect to server\n"
                                      "bus: Connected again after [0-9]+ failed or lost connections\n"));
}

// A gateway that accepts each connection and closes it at once: the adapter waits its pause before each new one, as
// after a refused connection, and prints the run once, then its count when a connection holds again. Without the
// pause it connected again at once, thousands of times a second, with one line each.
TEST_F(CanTcpAdapter, APeerThatClosesAtOnceIsCalledAgainAfterAPauseAndToldOncePerRun) {
    constexpr double kPause = 0.2;  // s of program time, as after a refused connection
    constexpr double kRun = 3.0;    // s
    test::ClosingPeer peer;
    setCanTcpPort(1, peer.port());
    CanTcpDriver driver(busSettings(1), "127.0.0.1");
    kelvo::test::captureStdout();
    driver.start();
    const int closed = test::closeEachThenKeep(peer, kRun, kPause, 1.5);  // the last connection holds over a second
    EXPECT_TRUE(driver.isConnected());
    driver.stop();
    EXPECT_EQ(kelvo::test::capturedStdout(),
              fmt::format("bus: Disconnected\nbus: Connected again after {} failed or lost connections\n", closed));
    EXPECT_EQ(driver.disconnections(), static_cast<std::uint32_t>(closed) + 1) << "and the stop";
}

// A run that the stop cuts short, refused or lost, still ends with its count: without it the log showed only the
// run's first line.
TEST_F(CanTcpAdapter, ARunCutShortByTheStopIsToldWithItsCount) {
    test::ClosingPeer peer;
    setCanTcpPort(1, peer.port());
    CanTcpDriver driver(busSettings(1), "127.0.0.1");
    kelvo::test::captureStdout();
    driver.start();
    os::delay(1.0);
    driver.stop();
    setCanTcpPort(2, static_cast<std::uint16_t>(peer.port() + 1));  // nobody listens there
    CanTcpDriver lonely(busSettings(2), "127.0.0.1");
    lonely.start();
    os::delay(1.0);
    lonely.stop();
    lonely.stop();
    EXPECT_THAT(kelvo::test::capturedStdout(),
                testing::MatchesRegex("bus: Disconnected\n"
                                      "bus: Stopped after [2-9] failed or lost connections\n"
                                      "bus: Cannot connect to server\n"
                                      "bus: Stopped after [2-9] failed or lost connections\n"))
        << "told once, and the second stop finds no run";
}

TEST_F(CanTcpAdapter, StatusTextOfAConnectedAdapter) {
    startConnected();
    std::string text;
    adapter.statusText(text, 0, false);
    EXPECT_EQ(text, fmt::format("{}0\n--------------------\n", "Разрывов:"_cp));
}

TEST_F(CanTcpAdapter, AChannelOutsideThePortTableFailsTheStart) {
    CanTcpDriver unconfigured(busSettings(255), "127.0.0.1");
    try {
        unconfigured.start();
        FAIL() << "no failure";
    } catch (const kernel::Error& e) {
        EXPECT_STREQ(e.what(), "Unknown tcpcan interface index");
    }
    unconfigured.stop();
    EXPECT_EQ(gateway.connections(), 0);
}

TEST_F(CanTcpAdapter, StopReturnsPromptlyWithASilentGatewayAndStartConnectsAgain) {
    startConnected();
    os::delay(5.0);  // the gateway says nothing
    const double before = os::time();
    adapter.stop();
    EXPECT_LT(os::time() - before, 0.01);
    EXPECT_FALSE(adapter.isConnected());
    CanObj frame;
    EXPECT_FALSE(adapter.send(frame, 0));

    adapter.start();
    ASSERT_TRUE(gateway.waitForConnections(2, 1.0));
    gateway.send({0x181, false, false, {}});
    EXPECT_TRUE(log.waitFor(1, 1.0));
}

TEST_F(CanTcpAdapter, AnUnregisteredConsumerReceivesNothingMore) {
    startConnected();
    gateway.send({0x181, false, false, {}});
    ASSERT_TRUE(log.waitFor(1, 1.0));
    adapter.unregisterDllConsumer(&log);
    gateway.send({0x181, false, false, {}});
    os::delay(0.05);
    EXPECT_EQ(log.size(), 1u);
}

}  // namespace
}  // namespace canopen
