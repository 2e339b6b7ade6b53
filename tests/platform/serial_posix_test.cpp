// Serial ports on pseudo-terminals: mapping, reads with time-outs, and reads that end on interrupt and cancel.
#include <atomic>
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/thread.h"

namespace platform::serial {
namespace {

/// The master side of a pseudo-terminal whose slave is mapped to port 7.
class PlatformSerial : public testing::Test {
protected:
    static constexpr int kPort = 7;
    void SetUp() override {
        _master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(_master, 0);
        ASSERT_EQ(grantpt(_master), 0);
        ASSERT_EQ(unlockpt(_master), 0);
        // Done anew for each test, since the slave's path depends on the pseudo-terminal just
        // opened. The grant and unlock above must come first, or the slave cannot be opened.
        setPortPath(kPort, ptsname(_master));
    }
    void TearDown() override { ::close(_master); }
    void sendFromLine(const std::string& bytes) {
        ASSERT_EQ(::write(_master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Gathers pieces until size bytes have come. The master is read without a time-out, so ask for
    // no more than the port has written: 3 after "AT\r".
    std::string receiveOnLine(std::size_t size) {
        std::string bytes(size, '\0');
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(_master, bytes.data() + got, size - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        return bytes.substr(0, got);
    }
    int _master = -1;
};

TEST_F(PlatformSerial, UnmappedPortsNameTheSystemDevices) {
    // Port numbers count from 1 and the device names from 0, so port 4 is ttyS3.
    EXPECT_EQ(portPath(1), "/dev/ttyS0");
    EXPECT_EQ(portPath(4), "/dev/ttyS3");
    Port port;
    EXPECT_FALSE(port.open(99, {})) << "no such device";
    EXPECT_FALSE(port.isOpen());
}

TEST_F(PlatformSerial, BytesPassBothWaysWithParityAndDtrRefusalsIgnored) {
    Port port;
    ASSERT_TRUE(port.open(kPort, {19200, 8, Parity::Even, StopBits::Two}));
    port.setDtr(true);
    port.setRts(false);

    EXPECT_EQ(port.write("AT\r", 3), 3);
    EXPECT_EQ(receiveOnLine(3), "AT\r");

    sendFromLine("OK\r\n");
    char buffer[16];
    std::string got;
    // A read may return only part of the four bytes, so the pieces are joined before comparing.
    while (got.size() < 4) {
        const net::IoResult r = port.read(buffer, sizeof buffer, 2000);
        ASSERT_EQ(r.status, net::IoStatus::Ok);
        got.append(buffer, r.bytes);
    }
    EXPECT_EQ(got, "OK\r\n");
    EXPECT_EQ(port.read(buffer, sizeof buffer, 20).status, net::IoStatus::Timeout);

    sendFromLine("stale");
    // Gives the bytes time to reach the port's input. Any that arrived after the purge would
    // survive it, and the read below would return them.
    sleepMs(20);
    port.purge();
    EXPECT_EQ(port.read(buffer, sizeof buffer, 20).status, net::IoStatus::Timeout) << "purge drops what came";
    port.close();
    EXPECT_FALSE(port.isOpen());
    // A closed port answers -1, which differs from the count that a successful write returns.
    EXPECT_EQ(port.write("x", 1), -1);
}

TEST_F(PlatformSerial, UnsupportedBaudRateFailsTheOpen) {
    Port port;
    // 12345 is not one of the standard terminal speeds. The open must fail instead of settling for
    // a speed close to it.
    EXPECT_FALSE(port.open(kPort, {12345}));
}

TEST_F(PlatformSerial, BlockedReadEndsOnInterruptAndOnCancelPromptly) {
    Port port;
    ASSERT_TRUE(port.open(kPort, {}));
    // Both rounds use the same open port, the interrupt first. The second round blocks again only
    // if the interrupt left nothing behind that ends later reads.
    for (const bool byCancel : {false, true}) {
        std::atomic<bool> entered{false};
        std::atomic<bool> cancelled{false};
        // A plain variable written by the reader; it is looked at only after the join.
        net::IoStatus status = net::IoStatus::Ok;
        Thread reader;
        reader.start(
            [&] {
                char buffer[4];
                entered = true;
                try {
                    status = port.read(buffer, sizeof buffer, 3'600'000).status;
                } catch (const Cancelled&) {
                    cancelled = true;
                    throw;
                }
            },
            {"serial-reader"});
        while (!entered) sleepMs(1);
        sleepMs(20);
        const double start = counterSeconds();
        if (byCancel) {
            reader.cancel();
        } else {
            port.interrupt();
        }
        ASSERT_TRUE(reader.join(2000));
        // Far below the one-hour limit of the read, so only the interrupt or the cancel can have
        // ended it.
        EXPECT_LT(counterSeconds() - start, 0.5);
        EXPECT_EQ(cancelled.load(), byCancel);
        // A cancelled read returns no status and leaves the initial Ok in place, so there is a
        // value to check only after an interrupt.
        if (!byCancel) {
            EXPECT_EQ(status, net::IoStatus::Closed);
        }
    }
    // The interrupt was for that read only.
    sendFromLine("z");
    // One byte received after both rounds shows that the port is still open and readable.
    char c = 0;
    EXPECT_EQ(port.read(&c, 1, 2000).status, net::IoStatus::Ok);
    EXPECT_EQ(c, 'z');
}

}  // namespace
}  // namespace platform::serial
