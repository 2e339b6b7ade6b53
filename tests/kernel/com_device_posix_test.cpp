// The serial device over pseudo-terminals, as the platform maps port numbers in tests.
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kernel/serial/com_device.h"
#include "platform/clock.h"
#include "platform/serial.h"

namespace {

/// A pseudo-terminal whose far end the test reads and writes as the line's other station.
struct Line : testing::Test {
    static constexpr int kPort = 17;
    void SetUp() override {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        platform::serial::setPortPath(kPort, ::ptsname(master));
    }
    void TearDown() override { ::close(master); }
    void send(const std::string& bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    std::string receive(std::size_t n) {
        std::string got(n, '\0');
        std::size_t have = 0;
        for (int tries = 0; have < n && tries < 200; ++tries) {
            const ssize_t r = ::read(master, got.data() + have, n - have);
            if (r > 0)
                have += static_cast<std::size_t>(r);
            else
                platform::sleepMs(5);
        }
        got.resize(have);
        return got;
    }
    int master = -1;
};

TEST_F(Line, ReadsAndWritesExactCountsAndRefusesASecondOpen) {
    os::CComDevice device;
    ASSERT_TRUE(device.open(kPort, {}));
    EXPECT_FALSE(device.open(kPort, {}));
    EXPECT_EQ(device.port(), kPort);
    device.write("ping", 4);
    EXPECT_EQ(receive(4), "ping");
    send("pong!");
    char b[5];
    device.read(b, 5, 0.0);
    EXPECT_EQ(std::string(b, 5), "pong!");
    device.close();
    EXPECT_FALSE(device.isOpen());
    EXPECT_THROW(device.read(b, 1, 0.0), os::EComPort);
    EXPECT_TRUE(device.open(kPort, {}));  // a closed device opens afresh
}

TEST_F(Line, TooFewBytesTimeOutWithinThePortsTimeouts) {
    os::CComDevice device;
    os::CComPortSettings settings;
    settings.readConstant = 0.05;
    ASSERT_TRUE(device.open(kPort, settings));
    send("ab");
    char b[3];
    const double start = platform::counterSeconds();
    EXPECT_THROW(device.read(b, 3, 10.0), os::EComPortTimeout);  // the argument is not the limit
    const double took = platform::counterSeconds() - start;
    EXPECT_LT(took, 1.0);

    // Time-outs of 0 are applied as 1 ms, not as "no time-out": the read still gives up.
    device.close();
    os::CComDevice fast;
    os::CComPortSettings zero;
    zero.readInterval = zero.readPerByte = zero.readConstant = 0.0;
    zero.writePerByte = 0.0004;
    ASSERT_TRUE(fast.open(kPort, zero));
    EXPECT_THROW(fast.read(b, 1, 0.0), os::EComPortTimeout);
}

}  // namespace
