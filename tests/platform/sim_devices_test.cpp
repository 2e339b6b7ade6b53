// The loopback network, the serial lines, the console and the files of simulated time.
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/misc.h"
#include "platform/net.h"
#include "platform/serial.h"
#include "platform/simulation.h"
#include "platform/thread.h"

namespace platform {
namespace {

using net::IoStatus;

// Exercises the simulated devices from the test thread, with a second thread where something has
// to happen during a blocking call, and with a child process where a power cut has to end the
// writer. Results are checked by status and content, and for waits by the simulated time they
// took. That time is a double in seconds, so durations are compared within a nanosecond.
constexpr double kExact = 1e-9;

TEST(SimulatedNetwork, OnlyLoopbackAddressesAreReachable) {
    net::TcpListener listener;
    ASSERT_TRUE(listener.listen("0.0.0.0", 0));
    for (const char* host : {"127.0.0.1", "127.1.2.3", "localhost"}) {
        net::TcpStream stream;
        EXPECT_TRUE(stream.connect(host, listener.port(), 1000)) << host;
        // A limit of 0 is enough: the connection is already queued when connect returns.
        EXPECT_TRUE(listener.accept(0).isOpen()) << host;
    }
    for (const char* host : {"10.0.0.1", "128.0.0.1", "127.0.0", "127.0.0.1.5", "127.0.0.256", "example.org", ""}) {
        net::TcpStream stream;
        // The listener is open on this port, so the address alone makes the connect fail.
        EXPECT_FALSE(stream.connect(host, listener.port(), 1000)) << host;
        net::UdpSocket udp;
        EXPECT_FALSE(udp.sendTo(host, 5000, "x", 1)) << host;
    }
    net::TcpListener elsewhere;
    EXPECT_FALSE(elsewhere.listen("192.168.1.10", 4000));
}

TEST(SimulatedNetwork, APortServesOneListenerAtATimeAndIsFreeAfterClose) {
    net::TcpListener first, second;
    ASSERT_TRUE(first.listen("127.0.0.1", 4100));
    EXPECT_FALSE(second.listen("127.0.0.1", 4100));
    first.close();
    EXPECT_TRUE(second.listen("127.0.0.1", 4100));
    EXPECT_EQ(second.port(), 4100);
}

TEST(SimulatedNetwork, ClosingAListenerResetsConnectionsNobodyAccepted) {
    net::TcpListener listener;
    ASSERT_TRUE(listener.listen("127.0.0.1", 0));
    net::TcpStream client;
    ASSERT_TRUE(client.connect("127.0.0.1", listener.port(), 1000));
    listener.close();
    char byte;
    // The limit of 1000 ms is not what ends this read: the status is Closed, not Timeout.
    EXPECT_EQ(client.receive(&byte, 1, 1000).status, IoStatus::Closed);
    EXPECT_FALSE(client.sendAll("x", 1, 1000));
}

TEST(SimulatedNetwork, BytesSentBeforeTheFarEndClosesAreStillRead) {
    net::TcpListener listener;
    ASSERT_TRUE(listener.listen("127.0.0.1", 0));
    net::TcpStream client;
    ASSERT_TRUE(client.connect("localhost", listener.port(), 1000));
    net::TcpStream server = listener.accept(1000);
    ASSERT_TRUE(client.sendAll("abcdef", 6, 1000));
    client.close();
    char buffer[4];
    // Six bytes against a buffer of four: the first read gives "abcd", the second "ef", and only
    // the third reports the close.
    auto r = server.receive(buffer, sizeof buffer, 1000);
    EXPECT_EQ(std::string(buffer, r.bytes), "abcd");
    r = server.receive(buffer, sizeof buffer, 1000);
    EXPECT_EQ(std::string(buffer, r.bytes), "ef");
    EXPECT_EQ(server.receive(buffer, sizeof buffer, 1000).status, IoStatus::Closed);
}

TEST(SimulatedNetwork, AReaderWakesWhenTheBytesArrive) {
    net::TcpListener listener;
    ASSERT_TRUE(listener.listen("127.0.0.1", 0));
    net::TcpStream client;
    ASSERT_TRUE(client.connect("127.0.0.1", listener.port(), 1000));
    net::TcpStream server = listener.accept(1000);
    Thread sender;
    sender.start(
        [&] {
            sleepMs(30);
            client.sendAll("late", 4, 1000);
        },
        {"sender"});
    const double start = sim::now();
    char buffer[8];
    const auto r = server.receive(buffer, sizeof buffer, 10'000);
    EXPECT_EQ(r.status, IoStatus::Ok);
    EXPECT_EQ(std::string(buffer, r.bytes), "late");
    // The one wake latency belongs to the sender's sleep. The blocked reader adds none of its own,
    // and its limit of 10 s plays no part.
    EXPECT_NEAR(sim::now() - start, 0.030 + sim::kWakeLatency, kExact);
    sender.join(-1);
}

TEST(SimulatedSerial, PairedPortsAreANullModemAndUnpairedOnesDoNotOpen) {
    sim::connectPorts(3, 4);
    serial::Port a, b, unpaired;
    EXPECT_FALSE(unpaired.open(5, {}));
    EXPECT_FALSE(unpaired.isOpen());
    ASSERT_TRUE(a.open(3, {}));
    // The write still reports all 4 bytes. That they are gone shows further down, where b reads
    // "hello" and not "losthello".
    EXPECT_EQ(a.write("lost", 4), 4) << "the far end is not open: the bytes go nowhere";
    ASSERT_TRUE(b.open(4, {}));
    EXPECT_EQ(a.write("hello", 5), 5);
    EXPECT_EQ(b.write("hi", 2), 2);
    char buffer[16];
    auto r = b.read(buffer, sizeof buffer, 100);
    ASSERT_EQ(r.status, IoStatus::Ok);
    EXPECT_EQ(std::string(buffer, r.bytes), "hello");
    r = a.read(buffer, sizeof buffer, 100);
    EXPECT_EQ(std::string(buffer, r.bytes), "hi");

    a.write("junk", 4);
    // Drops what has arrived and was not read yet, so the next read finds nothing and times out.
    b.purge();
    EXPECT_EQ(b.read(buffer, sizeof buffer, 100).status, IoStatus::Timeout);

    // The last opener owns a port: the earlier one reads its end.
    serial::Port again;
    ASSERT_TRUE(again.open(4, {}));
    EXPECT_FALSE(b.isOpen());
    a.write("x", 1);
    EXPECT_EQ(again.read(buffer, sizeof buffer, 100).bytes, 1u);
    // The earlier owner can no longer write either: -1, not a count of 0.
    EXPECT_EQ(b.write("y", 1), -1);
}

TEST(SimulatedSerial, InterruptEndsABlockedReadOnce) {
    sim::connectPorts(7, 8);
    serial::Port port;
    ASSERT_TRUE(port.open(7, {}));
    Thread interrupter;
    interrupter.start(
        [&] {
            sleepMs(10);
            port.interrupt();
        },
        {"interrupter"});
    char byte;
    // An interrupt has the same status as a closed port, though the port stays open: the next read
    // runs to its limit.
    EXPECT_EQ(port.read(&byte, 1, -1).status, IoStatus::Closed);
    interrupter.join(-1);
    EXPECT_EQ(port.read(&byte, 1, 5).status, IoStatus::Timeout) << "the interrupt was used up";
}

TEST(SimulatedConsole, InputIsAlwaysEmptySoReadsWaitOutTheirLimit) {
    EXPECT_TRUE(console::enterRaw());
    const double start = sim::now();
    EXPECT_FALSE(console::readByte(500).has_value());
    EXPECT_NEAR(sim::now() - start, 0.5 + sim::kWakeLatency, kExact);
    console::restore();
}

TEST(SimulatedFiles, APowerCutWhileTheRecordIsRewrittenKeepsTheOldOne) {
    // The flush before the names are exchanged, or before the one write in place of a padded record, is where a
    // power cut strikes, as in every atomic write.
    constexpr int kCutStatus = 77;
    // Without padding the new record goes to a spare file first, and a cut before the exchange of
    // names leaves that one behind. With padding the record itself is written, so there is nothing
    // to leave.
    const struct {
        std::optional<char> padding;
        int spares;  ///< what the cut leaves beside the record
    } cases[] = {{std::nullopt, 1}, {'~', 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.padding ? "padded" : "exact");
        const std::string directory = testing::TempDir() + "power-cut-" + std::to_string(::getpid());
        ASSERT_TRUE(fs::makeDirectory(directory));
        const std::string record = directory + "/record";
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        // The cut ends the whole process with kCutStatus, so the writing is done in a child and
        // the parent looks at the files afterwards.
        if (writer == 0) {
            fs::RewrittenFile file = c.padding ? fs::RewrittenFile(*c.padding) : fs::RewrittenFile();
            const bool written =
                file.write(record, "old 1") && file.write(record, "old 2") && file.write(record, "old 3");
            sim::cutPowerAtNextFlush(kCutStatus);
            // Does not return when the cut strikes. If it did, the exit below would give 0 or 1,
            // and the parent's check for 77 would fail.
            file.write(record, "new");
            ::_exit(written ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), kCutStatus);
        EXPECT_EQ(fs::readFile(record), "old 3");
        // Counts and removes the spares, so the listing after it must show the record alone in
        // both cases.
        EXPECT_EQ(fs::removeLeftTemporaries(record), c.spares) << "the spare holding the new record";
        EXPECT_EQ(fs::list(directory, "*"), std::vector<std::string>{"record"});
        fs::removeFile(record);
        fs::removeDirectory(directory);
    }
}

TEST(SimulatedFiles, APaddedRecordIsWrittenInPlaceAndTheFileNeverShrinks) {
    const std::string directory = testing::TempDir() + "in-place-" + std::to_string(::getpid());
    ASSERT_TRUE(fs::makeDirectory(directory));
    const std::string record = directory + "/record";
    // Gives 0 when the file is missing. A record replaced by renaming another file over it would
    // show a new number.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(record.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    fs::RewrittenFile file(' ');
    ASSERT_TRUE(file.write(record, "1\n22\n333\n"));
    const ino_t first = inode();
    ASSERT_TRUE(file.write(record, "4\n"));
    // The first record has 2 + 3 + 4 = 9 bytes and "4\n" has 2, so 7 spaces fill the rest.
    EXPECT_EQ(fs::readFile(record), "4\n" + std::string(7, ' '))
        << "the shorter record, padded to the longer one's length";
    ASSERT_TRUE(file.write(record, "55555\n666666\n"));
    EXPECT_EQ(fs::readFile(record), "55555\n666666\n") << "a longer one grows the file";
    ASSERT_TRUE(file.write(record, ""));
    // The length to keep is now that of the longest record so far, 6 + 7 = 13 bytes, and an empty
    // record is all padding.
    EXPECT_EQ(fs::readFile(record), std::string(13, ' '));
    EXPECT_EQ(inode(), first) << "no file was created in its place";
    file.release();
    EXPECT_EQ(fs::list(directory, "*"), std::vector<std::string>{"record"});
    fs::removeFile(record);
    fs::removeDirectory(directory);
}

}  // namespace
}  // namespace platform
