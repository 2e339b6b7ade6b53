// Sockets on the loopback network: streams, datagrams, time-outs, and reads that end on cancel and on shutdown.
#include <atomic>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/net.h"
#include "platform/thread.h"

namespace platform::net {
namespace {

// Checks TCP streams, listeners and UDP sockets over the loopback address, mostly binding port 0
// so that the system picks a free port. Tests that exchange stream data start from a Connection,
// which listens, connects and accepts in that order. Tests of blocked calls go through
// endBlockedRead, which runs the call on its own thread, ends it from outside and reports in an
// Ending whether it returned a status or unwound with Cancelled. Those calls get the one-hour
// limit below, so that a time-out cannot pass for the ending under test.
constexpr std::int64_t kLongMs = 3'600'000;

/// A connected pair of streams over a fresh listener.
struct Connection {
    TcpListener listener;
    TcpStream client;
    TcpStream server;

    // One thread can do all three steps because the kernel completes the handshake for a listening
    // socket before accept is called. The checks are EXPECT since a fatal assertion returns from
    // its function, which a constructor does not allow; after a failure the test body still runs.
    Connection() {
        EXPECT_TRUE(listener.listen("127.0.0.1", 0));
        EXPECT_NE(listener.port(), 0);
        EXPECT_TRUE(client.connect("127.0.0.1", listener.port(), 5000));
        server = listener.accept(5000);
        EXPECT_TRUE(server.isOpen());
    }
};

// TCP keeps no message boundaries, so "ping" may arrive in pieces and is gathered until size bytes
// are there. On a time-out or close the shorter text is returned and the caller's comparison
// fails. The result can exceed size, as a receive takes up to 64 bytes.
std::string receiveText(TcpStream& stream, std::size_t size) {
    std::string text;
    char buffer[64];
    while (text.size() < size) {
        const IoResult r = stream.receive(buffer, sizeof buffer, 5000);
        if (r.status != IoStatus::Ok) break;
        text.append(buffer, r.bytes);
    }
    return text;
}

TEST(PlatformNet, StreamCarriesBytesBothWays) {
    Connection c;
    ASSERT_TRUE(c.client.sendAll("ping", 4, 1000));
    EXPECT_EQ(receiveText(c.server, 4), "ping");
    ASSERT_TRUE(c.server.sendAll("pong!", 5, 1000));
    EXPECT_EQ(receiveText(c.client, 5), "pong!");
    EXPECT_NE(c.server.peerAddress().find("127.0.0.1"), std::string::npos);
}

TEST(PlatformNet, ReceiveTimesOutAndSeesTheFarEndClose) {
    Connection c;
    char buffer[8];
    EXPECT_EQ(c.server.receive(buffer, sizeof buffer, 20).status, IoStatus::Timeout);
    c.client.close();
    EXPECT_EQ(c.server.receive(buffer, sizeof buffer, 5000).status, IoStatus::Closed);
    EXPECT_FALSE(c.client.isOpen());
    EXPECT_FALSE(c.client.sendAll("x", 1, 100)) << "a closed stream sends nothing";
}

TEST(PlatformNet, SendingToAVanishedPeerFailsWithoutASignal) {
    // Writing to a connection that the peer reset would raise SIGPIPE and end the process, were it not suppressed.
    Connection c;
    c.server.close();
    bool failed = false;
    const std::string chunk(65536, 'x');
    // The first sends can succeed although the peer is gone, because they only fill the local
    // buffer. The reset arrives later, hence the repeats with short pauses.
    for (int i = 0; i < 100 && !failed; ++i) {
        failed = !c.client.sendAll(chunk.data(), chunk.size(), 1000);
        sleepMs(1);
    }
    EXPECT_TRUE(failed);
}

TEST(PlatformNet, ConnectToAPortWithoutListenerFails) {
    std::uint16_t port = 0;
    {
        // The probe lives only in this block: it obtains a port number that was free, and its end
        // is meant to leave that port without a listener.
        TcpListener probe;
        ASSERT_TRUE(probe.listen("127.0.0.1", 0));
        port = probe.port();
    }
    TcpStream stream;
    EXPECT_FALSE(stream.connect("127.0.0.1", port, 2000));
    EXPECT_FALSE(stream.isOpen());
}

TEST(PlatformNet, AcceptTimesOutWithAClosedStream) {
    TcpListener listener;
    ASSERT_TRUE(listener.listen("127.0.0.1", 0));
    // A timed-out accept still returns a stream object; only isOpen tells it from a real
    // connection.
    EXPECT_FALSE(listener.accept(20).isOpen());
}

/// Runs `read` on a thread that is ended from outside by `end`; tells whether the read returned or unwound.
struct Ending {
    bool cancelled = false;
    IoStatus status = IoStatus::Ok;
};

template <typename Read, typename End>
Ending endBlockedRead(Read read, End end) {
    // The reader writes the ending without a lock. That is sound because it is read only after the
    // join.
    Ending ending;
    std::atomic<bool> entered{false};
    Thread reader;
    reader.start(
        [&] {
            entered = true;
            try {
                ending.status = read();
            } catch (const Cancelled&) {
                ending.cancelled = true;
                // Cancelled is noted and passed on, so the thread still ends by the layer's own
                // cancel path.
                throw;
            }
        },
        {"reader"});
    while (!entered) sleepMs(1);
    sleepMs(20);
    end(reader);
    // Waits without limit, because the thread's body refers to locals of this function and must be
    // over before they go.
    EXPECT_TRUE(reader.join(-1));
    return ending;
}

TEST(PlatformNet, BlockedStreamReadEndsOnCancelAndOnShutdown) {
    Connection c;
    char buffer[8];
    auto read = [&] { return c.server.receive(buffer, sizeof buffer, kLongMs).status; };

    // Cancel comes first because both rounds use the same stream: a cancelled read must leave it
    // open for the next one, while shutdown ends it for good.
    const Ending cancelled = endBlockedRead(read, [](Thread& t) { t.cancel(); });
    EXPECT_TRUE(cancelled.cancelled);

    const Ending shut = endBlockedRead(read, [&](Thread&) { c.server.shutdown(); });
    EXPECT_FALSE(shut.cancelled);
    EXPECT_EQ(shut.status, IoStatus::Closed);
    EXPECT_FALSE(c.server.isOpen());
}

TEST(PlatformNet, BlockedAcceptEndsOnCancel) {
    TcpListener listener;
    ASSERT_TRUE(listener.listen("127.0.0.1", 0));
    // Turns the accepted stream into a status so that accept fits endBlockedRead; on a cancel the
    // lambda unwinds and yields none.
    const Ending ending =
        endBlockedRead([&] { return listener.accept(kLongMs).isOpen() ? IoStatus::Ok : IoStatus::Closed; },
                       [](Thread& t) { t.cancel(); });
    EXPECT_TRUE(ending.cancelled);
}

TEST(PlatformNet, DatagramsArriveWithTheirSender) {
    UdpSocket receiver;
    UdpSocket sender;
    ASSERT_TRUE(receiver.bind("127.0.0.1", 0));
    // The sender is bound too, so that its port is known and can be compared with the one the
    // receiver reports.
    ASSERT_TRUE(sender.bind("127.0.0.1", 0));
    ASSERT_TRUE(sender.sendTo("127.0.0.1", receiver.port(), "hello", 5));

    char buffer[16] = {};
    std::string from;
    std::uint16_t fromPort = 0;
    const IoResult r = receiver.receiveFrom(buffer, sizeof buffer, 5000, &from, &fromPort);
    ASSERT_EQ(r.status, IoStatus::Ok);
    EXPECT_EQ(std::string(buffer, r.bytes), "hello");
    EXPECT_EQ(from, "127.0.0.1");
    EXPECT_EQ(fromPort, sender.port());

    ASSERT_TRUE(sender.sendTo("127.0.0.1", receiver.port(), "0123456789", 10));
    char small[4];
    // Ten bytes meet a buffer of four: "0123" is delivered and the rest is dropped. The last
    // receive of this test times out instead of returning "456789".
    const IoResult cut = receiver.receiveFrom(small, sizeof small, 5000, nullptr, nullptr);
    ASSERT_EQ(cut.status, IoStatus::Ok);
    EXPECT_EQ(std::string(small, cut.bytes), "0123") << "a datagram is cut to the buffer";

    EXPECT_EQ(receiver.receiveFrom(buffer, sizeof buffer, 20, nullptr, nullptr).status, IoStatus::Timeout);
}

// Two systems on one machine with the same link settings: the second must be told that its port is taken, not be
// handed the datagrams meant for the first.
TEST(PlatformNet, ADatagramPortInUseIsRefusedToASecondSocketAndKeepsItsDatagrams) {
    UdpSocket first;
    ASSERT_TRUE(first.bind("0.0.0.0", 0));
    UdpSocket second;
    EXPECT_FALSE(second.bind("0.0.0.0", first.port()));

    UdpSocket sender;
    ASSERT_TRUE(sender.sendTo("127.0.0.1", first.port(), "mine", 4));
    char buffer[8] = {};
    // The refused bind must not have disturbed the first socket, which still receives what is sent
    // to its port.
    const IoResult r = first.receiveFrom(buffer, sizeof buffer, 5000, nullptr, nullptr);
    ASSERT_EQ(r.status, IoStatus::Ok);
    EXPECT_EQ(std::string(buffer, r.bytes), "mine");

    const std::uint16_t port = first.port();
    first.close();
    // The same object that was refused before is bound again, so a failed bind must leave the
    // socket usable.
    EXPECT_TRUE(second.bind("0.0.0.0", port)) << "a port given up is free again";
}

// What a sender's address is compared with: one address in dotted decimal, whatever form its text had.
TEST(PlatformNet, TheTextsOfOneAddressGiveOneDottedAddress) {
    for (const char* host : {"127.0.0.1", "127.000.000.001", "localhost"})
        EXPECT_EQ(addressOf(host), "127.0.0.1") << host;
    EXPECT_EQ(addressOf("10.1.2.3"), "10.1.2.3");
    EXPECT_EQ(addressOf(""), "") << "no host";
}

TEST(PlatformNet, BlockedDatagramReadEndsOnCancelAndOnShutdown) {
    UdpSocket socket;
    ASSERT_TRUE(socket.bind("127.0.0.1", 0));
    char buffer[8];
    auto read = [&] { return socket.receiveFrom(buffer, sizeof buffer, kLongMs, nullptr, nullptr).status; };
    EXPECT_TRUE(endBlockedRead(read, [](Thread& t) { t.cancel(); }).cancelled);
    const Ending shut = endBlockedRead(read, [&](Thread&) { socket.shutdown(); });
    EXPECT_FALSE(shut.cancelled);
    EXPECT_EQ(shut.status, IoStatus::Closed);
}

}  // namespace
}  // namespace platform::net
