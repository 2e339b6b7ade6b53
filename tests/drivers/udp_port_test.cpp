// The serial port over UDP: its ports and peer, what reaches the reader, and what a slow reader does not lose.
#include "drivers/udp/udp_port.h"

#include <vector>

#include <gtest/gtest.h>

#include "kernel/error.h"
#include "kernel/log_capture.h"
#include "kernel/serial/com_errors.h"
#include "kernel/time/clock.h"
#include "platform/net.h"
#include "support/captured_output.h"
#include "support/installation.h"

namespace driver {
namespace {

using Bytes = std::vector<std::uint8_t>;

class UdpLink : public kelvo::test::InstallationFixture {
protected:
    void TearDown() override {
        port.close();
        peer.close();
        InstallationFixture::TearDown();
    }
    /// The peer at 127.0.0.1 sends to the port's listen port.
    void fromPeer(const Bytes& bytes) {
        ASSERT_TRUE(peer.sendTo("127.0.0.1", port.setup().listenPort, bytes.data(), bytes.size()));
        os::delay(0.01);
    }
    Bytes read(std::uint32_t count) {
        Bytes bytes(count);
        port.read(bytes.data(), count, 10.0);
        return bytes;
    }

    UdpPort port;
    platform::net::UdpSocket peer;
};

TEST(UdpLinkSetup, DefaultPortsCrossBetweenTheTwoSidesAndZeroCountsAsMissing) {
    const UdpLinkSetup master = UdpLinkSetup::read(3, true);
    const UdpLinkSetup slave = UdpLinkSetup::read(3, false);
    EXPECT_EQ(master.sendPort, 21003);
    EXPECT_EQ(master.listenPort, 20003);
    EXPECT_EQ(slave.sendPort, 20003);
    EXPECT_EQ(slave.listenPort, 21003);
    EXPECT_EQ(slave.peer, "127.0.0.1");
}

class UdpLinkKeys : public kelvo::test::InstallationFixture {};

TEST_F(UdpLinkKeys, KeysOfThePortNumberReplaceTheDefaults) {
    put("data/driver.ini", "sport3 0\ncport3 4000\nsaddr3 127.0.0.9\nsport4 5000\n");
    const UdpLinkSetup setup = UdpLinkSetup::read(3, false);
    EXPECT_EQ(setup.sendPort, 20003) << "0 is missing";
    EXPECT_EQ(setup.listenPort, 4000);
    EXPECT_EQ(setup.peer, "127.0.0.9");
}

TEST_F(UdpLinkKeys, AnAddressOf0CountsAsMissing) {
    put("data/driver.ini", "saddr3 0\n");
    EXPECT_EQ(UdpLinkSetup::read(3, false).peer, "127.0.0.1");
}

// The sender check compares addresses, not texts: a peer written as "0" (missing), with leading zeros or as a host
// name is the sender 127.0.0.1. Before, each of these dropped every datagram without a word.
TEST_F(UdpLink, APeerWrittenInAnotherFormStillReceives) {
    for (const char* peerText : {"0", "127.000.000.001", "localhost"}) {
        put("data/driver.ini", std::string("saddr3 ") + peerText + "\n");
        ASSERT_TRUE(port.open(3, {}));
        os::delay(0.01);
        fromPeer({9});
        Bytes got(1);
        EXPECT_NO_THROW(port.read(got.data(), 1, 10.0)) << peerText;
        EXPECT_EQ(got, Bytes{9}) << peerText;
        port.close();
    }
}

// A port that cannot listen does not open and sends nothing: its partner's answers would reach whoever holds the
// listen port, and what it sent would reach that holder's partner as if it came from its own. Before, the port
// opened, sent, and tried to bind again every second.
TEST_F(UdpLink, ATakenListenPortKeepsThePortClosedAndSilentUntilItIsFree) {
    kelvo::test::LogCapture log;
    const UdpLinkSetup setup = UdpLinkSetup::read(3, true);
    platform::net::UdpSocket squatter, partner;
    ASSERT_TRUE(squatter.bind("0.0.0.0", setup.listenPort));
    ASSERT_TRUE(partner.bind("127.0.0.1", setup.sendPort));
    const auto partnerHears = [&] {
        port.write(Bytes{7}.data(), 1);
        std::uint8_t got = 0;
        return partner.receiveFrom(&got, 1, 100, nullptr, nullptr).status == platform::net::IoStatus::Ok;
    };

    EXPECT_FALSE(port.open(3, {}));
    EXPECT_EQ(port.refusal(), "UDP port 20003 is in use: another system listens there");
    EXPECT_NE(log.text().find("UDP port 3: cannot listen on 20003, it is in use"), std::string::npos) << log.text();
    EXPECT_FALSE(partnerHears());
    const double before = os::time();
    port.close();
    EXPECT_LT(os::time() - before, 0.01) << "nothing runs to be stopped";

    squatter.close();
    ASSERT_TRUE(port.open(3, {}));
    EXPECT_EQ(port.refusal(), "");
    EXPECT_TRUE(partnerHears());
}

TEST_F(UdpLink, DatagramsReachTheReaderInArrivalOrder) {
    ASSERT_TRUE(port.open(3, {}));
    os::delay(0.01);
    fromPeer({1, 2});
    fromPeer({3, 4, 5});
    EXPECT_EQ(read(5), (Bytes{1, 2, 3, 4, 5}));
    const double before = os::time();
    EXPECT_THROW(read(1), os::EComPortTimeout);
    EXPECT_NEAR(os::time() - before, UdpPort::kReadWait, 0.01) << "0.05 s whatever the caller's time-out";
    std::uint8_t got[4] = {};
    std::string from;
    ASSERT_TRUE(peer.bind("127.0.0.1", port.setup().sendPort));
    port.write(Bytes{7, 6, 5}.data(), 3);
    const auto result = peer.receiveFrom(got, sizeof got, 100, &from, nullptr);
    EXPECT_EQ(result.bytes, 3u) << "one datagram, exactly the bytes written";
    EXPECT_EQ(got[0], 7);
}

TEST_F(UdpLink, AShortReadTakesWhatCameAndTimesOut) {
    ASSERT_TRUE(port.open(3, {}));
    os::delay(0.01);
    fromPeer({1, 2, 3});
    Bytes bytes(5, 0);
    EXPECT_THROW(port.read(bytes.data(), 5, 1.0), os::EComPortTimeout);
    EXPECT_EQ(bytes, (Bytes{1, 2, 3, 0, 0}));
    fromPeer({4});
    EXPECT_EQ(read(1), (Bytes{4})) << "no stale byte in front of the new one";
}

TEST_F(UdpLink, ADatagramThatDoesNotFitIsDroppedWholeAndTheNextOneCounts) {
    ASSERT_TRUE(port.open(3, {}));
    os::delay(0.01);
    kelvo::test::captureStdout();
    EXPECT_THROW(port.onDatagram(Bytes(UdpPort::kBufferSize + 1, 7).data(), UdpPort::kBufferSize + 1), kernel::Error)
        << "longer than the buffer: its check fails";
    kelvo::test::capturedStdout();
    EXPECT_TRUE(port.onDatagram(Bytes(UdpPort::kBufferSize - 2, 1).data(), UdpPort::kBufferSize - 2));
    EXPECT_FALSE(port.onDatagram(Bytes{2, 2, 2}.data(), 3)) << "three bytes beside 20478 unread ones";
    EXPECT_EQ(read(UdpPort::kBufferSize - 2), Bytes(UdpPort::kBufferSize - 2, 1)) << "the unread bytes are intact";
    fromPeer({5, 6});
    EXPECT_EQ(read(2), (Bytes{5, 6}));
}

TEST_F(UdpLink, DatagramsOfAnotherSenderAreDropped) {
    put("data/driver.ini", "saddr3 127.0.0.2\n");
    ASSERT_TRUE(port.open(3, {}));
    os::delay(0.01);
    fromPeer({1});  // from 127.0.0.1
    EXPECT_THROW(read(1), os::EComPortTimeout);
}

}  // namespace
}  // namespace driver
