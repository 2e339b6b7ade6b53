// The VORA gateway link: byte stuffing, records, and the adapter on its link against a gateway made in the test, on
// simulated time. The expected bytes are written out by hand.
#include <fmt/format.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "canopen/adapters/tcp_vora_link.h"
#include "canopen/adapters/vora_adapter.h"
#include "canopen/adapters/vora_framing.h"
#include "canopen/closing_peer.h"
#include "canopen/frame_log.h"
#include "kernel/time/clock.h"
#include "platform/net.h"
#include "support/captured_output.h"

namespace canopen {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<vora::Message> received(const Bytes& bytes) {
    vora::Receiver receiver;
    std::vector<vora::Message> messages;
    for (std::uint8_t byte : bytes) receiver.feed(byte, [&](vora::Message&& m) { messages.push_back(std::move(m)); });
    return messages;
}

TEST(VoraFraming, BodyBytes0xFFAreDoubled) {
    const std::uint8_t payload[] = {0xFF, 0x01};
    EXPECT_EQ(vora::encode(2, payload), (Bytes{0xFF, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x01, 0xFF, 0x00}));
}

TEST(VoraFraming, TheReceiverUnstuffsResynchronisesAndDropsShortMessages) {
    const Bytes stream = {
        0xFF, 0x01, 0x02, 0, 0, 0,    7,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0x00,  // type 2, word 7, payload FF
        0xFF, 0x01, 0x05, 0, 0, 0,    0xFF, 0x01,                                      // restarted before its end
        0x03, 0,    0,    0, 0, 0,    0,    0,    0xAA, 0xFF, 0x42, 0xBB, 0xFF, 0x00,  // FF 42 drops the 42
        0xFF, 0x01, 1,    2, 3, 0xFF, 0x00,                                            // shorter than the header
    };
    const std::vector<vora::Message> messages = received(stream);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].type, 2u);
    EXPECT_EQ(messages[0].word, 7u);
    EXPECT_EQ(messages[0].payload, Bytes{0xFF});
    EXPECT_EQ(messages[1].type, 3u);
    EXPECT_EQ(messages[1].payload, (Bytes{0xAA, 0xBB}));
}

TEST(VoraFraming, AMessageBeyondTheReceiveBufferIsDropped) {
    Bytes stream = {0xFF, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0};
    stream.resize(stream.size() + vora::kReceiveBuffer, 0x11);
    stream.insert(stream.end(), {0xFF, 0x00, 0xFF, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x22, 0xFF, 0x00});
    const std::vector<vora::Message> messages = received(stream);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].payload, Bytes{0x22});
}

TEST(VoraFraming, RecordsCarryIdentifierLengthAndData) {
    CanObj frame;
    frame.canid = CanId(0x1234567);
    frame.rtr = true;
    frame.candata.len = 3;
    frame.candata.data[0] = 0xA;
    frame.candata.data[2] = 0xC;
    const vora::Record record = vora::recordOf(frame);
    EXPECT_EQ(Bytes(record.begin(), record.end()),
              (Bytes{0x67, 0x45, 0x23, 0x01, 3, 0, 0, 0xA, 0, 0xC, 0, 0, 0, 0, 0}));
    const std::optional<CanObj> back = vora::frameOf(record);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->canid.id, 0x1234567u);
    EXPECT_FALSE(back->rtr) << "records have no remote-request flag";
    EXPECT_EQ(back->candata.len, 3);

    vora::Record tooLong = record;
    tooLong[4] = 9;
    EXPECT_FALSE(vora::frameOf(tooLong));
}

// The VORA gateway's end of the link, on its fixed port.
class VoraAdapterOnItsLink : public testing::Test {
protected:
    void SetUp() override {
        os::startClock();
        ASSERT_TRUE(listener.listen("127.0.0.1", VoraAdapter::kGatewayPort));
    }

    void openConnected() {
        adapter = std::make_unique<VoraAdapter>(CCanSettings());
        adapter->registerDllConsumer(&log);
        adapter->open();
        gateway = listener.accept(2000);
        ASSERT_TRUE(gateway.isOpen());
    }

    // A type 2 message with a record, stuffed by hand.
    static Bytes message(std::uint8_t id, std::uint8_t length, std::size_t payloadSize = 15) {
        Bytes bytes = {0xFF, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0};
        Bytes payload(payloadSize, 0);
        payload[0] = id;
        payload[4] = length;
        if (payloadSize > 7) payload[7] = 0xFF;
        for (std::uint8_t byte : payload) {
            bytes.push_back(byte);
            if (byte == 0xFF) bytes.push_back(0xFF);
        }
        bytes.insert(bytes.end(), {0xFF, 0x00});
        return bytes;
    }

    platform::net::TcpListener listener;
    platform::net::TcpStream gateway;
    test::FrameLog log;
    std::unique_ptr<VoraAdapter> adapter;
};

TEST_F(VoraAdapterOnItsLink, RecordsThatCameTogetherAreDeliveredInOneStep) {
    openConnected();
    Bytes burst;
    for (std::uint8_t id = 1; id <= 20; ++id) {
        const Bytes one = message(id, 1);
        burst.insert(burst.end(), one.begin(), one.end());
    }
    const Bytes shortRecord = message(0x30, 1, 14);
    const Bytes longLength = message(0x31, 9);
    burst.insert(burst.end(), shortRecord.begin(), shortRecord.end());
    burst.insert(burst.end(), longLength.begin(), longLength.end());
    ASSERT_TRUE(gateway.sendAll(burst.data(), burst.size(), 1000));

    ASSERT_TRUE(log.waitFor(20, 0.05)) << "a step of 10 ms hands over everything queued";
    os::delay(0.05);
    const std::vector<CanObj> frames = log.frames();
    ASSERT_EQ(frames.size(), 20u) << "a short record and one with length 9 are dropped";
    EXPECT_EQ(frames[19].canid.id, 20u);
    EXPECT_EQ(frames[0].candata.len, 1);
    EXPECT_EQ(frames[0].candata.data[0], 0xFF);
}

TEST_F(VoraAdapterOnItsLink, SentFramesGoOutAsStuffedRecords) {
    openConnected();
    CanObj frame;
    frame.canid = CanId(0x2FF);
    frame.candata.len = 1;
    frame.candata.data[0] = 0xFF;
    EXPECT_TRUE(adapter->send(frame, 0));
    Bytes got(64);
    const platform::net::IoResult result = gateway.receive(got.data(), got.size(), 1000);
    ASSERT_EQ(result.status, platform::net::IoStatus::Ok);
    got.resize(result.bytes);
    EXPECT_EQ(got, (Bytes{0xFF, 0x01, 0x02, 0,    0,    0, 0, 0, 0, 0, 0xFF, 0xFF, 0x02, 0,   0,
                          1,    0,    0,    0xFF, 0xFF, 0, 0, 0, 0, 0, 0,    0,    0xFF, 0x00}));
}

TEST_F(VoraAdapterOnItsLink, SendIsRefusedWithoutALink) {
    VoraAdapter unopened{CCanSettings()};
    CanObj frame;
    EXPECT_FALSE(unopened.send(frame, 0));
    EXPECT_EQ(unopened.framesSent(), 1u);
}

TEST_F(VoraAdapterOnItsLink, TheLinkReconnectsAfterTheGatewayCloses) {
    openConnected();
    gateway.close();
    platform::net::TcpStream again = listener.accept(3000);
    ASSERT_TRUE(again.isOpen());
    const Bytes one = message(5, 0);
    ASSERT_TRUE(again.sendAll(one.data(), one.size(), 1000));
    EXPECT_TRUE(log.waitFor(1, 1.0));
}

// A gateway that accepts each connection and closes it at once: the link waits its pause before each new one, as after
// a refused connection, and prints the run once, then its count when a connection holds again. Without the pause it
// connected again at once.
TEST(VoraLink, APeerThatClosesAtOnceIsCalledAgainAfterAPauseAndToldOncePerRun) {
    constexpr double kPause = 0.2;  // s of program time, as after a refused connection
    constexpr double kRun = 3.0;    // s
    os::startClock();
    test::ClosingPeer peer;
    kelvo::test::captureStdout();
    TcpVoraLink link(0, peer.port(), nullptr);
    const int closed = test::closeEachThenKeep(peer, kRun, kPause, 1.5);  // the last connection holds over a second
    EXPECT_TRUE(link.isConnected());
    EXPECT_EQ(
        kelvo::test::capturedStdout(),
        fmt::format("TCP_VORA: Disconnected\nTCP_VORA: Connected again after {} failed or lost connections\n", closed));
}

// A stop in the pause after a lost connection ends it at once, and the run it cuts short is told with its count.
TEST(VoraLink, AStopEndsThePauseAndTellsTheRunsCount) {
    os::startClock();
    test::ClosingPeer peer;
    kelvo::test::captureStdout();
    TcpVoraLink link(0, peer.port(), nullptr);
    os::delay(1.0);
    const std::vector<double> times = peer.connectionTimes();
    ASSERT_FALSE(times.empty());
    os::delay(times.back() + 0.05 - os::time());  // in the pause after the last connection
    const double before = os::time();
    link.shutdown();
    EXPECT_LT(os::time() - before, 0.01) << "the pause of 0.2 s held the stop";
    EXPECT_THAT(kelvo::test::capturedStdout(),
                testing::MatchesRegex("TCP_VORA: Disconnected\n"
                                      "TCP_VORA: Stopped after [2-9] failed or lost connections\n"));
}

TEST_F(VoraAdapterOnItsLink, TheLinkEndsWithItsAdapter) {
    openConnected();
    adapter.reset();
    Bytes got(16);
    const platform::net::IoResult result = gateway.receive(got.data(), got.size(), 1000);
    EXPECT_EQ(result.status, platform::net::IoStatus::Closed);
    EXPECT_NO_THROW(VoraAdapter{CCanSettings{}}) << "the global adapter slot is free again";
}

}  // namespace
}  // namespace canopen
