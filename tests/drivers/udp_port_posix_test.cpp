// The serial port over UDP on real sockets and threads: the socket process hands datagrams to a reader in another
// thread, and closing wakes its receive.
#include <vector>

#include <gtest/gtest.h>

#include "drivers/udp/udp_port.h"
#include "kernel/serial/com_errors.h"
#include "kernel/time/clock.h"
#include "platform/net.h"
#include "support/installation.h"

namespace driver {
namespace {

std::uint16_t freePort() {
    platform::net::UdpSocket probe;
    probe.bind("127.0.0.1", 0);
    return probe.port();
}

class UdpLinkOnSockets : public kelvo::test::InstallationFixture {};

TEST_F(UdpLinkOnSockets, ABurstOfDatagramsReachesAReaderInOrder) {
    const std::uint16_t listen = freePort();
    put("data/driver.ini", "cport5 " + std::to_string(listen) + "\n");
    UdpPort port;
    ASSERT_TRUE(port.open(5, {}));
    platform::net::UdpSocket peer;
    ASSERT_TRUE(peer.bind("127.0.0.1", 0));
    std::vector<std::uint8_t> received;
    // Each datagram once the reader has the one before; the first is repeated until the port listens.
    const double end = os::time() + 5.0;
    while (received.size() < 50 && os::time() < end) {
        const auto next = static_cast<std::uint8_t>(received.size());
        const std::uint8_t bytes[3] = {next, next, next};
        peer.sendTo("127.0.0.1", listen, bytes, 3);
        std::uint8_t got[3];
        try {
            port.read(got, 3, 1.0);
            received.push_back(got[0]);
        } catch (const os::EComPortTimeout&) {
            if (!received.empty()) break;  // only the first may be lost
        }
    }
    ASSERT_EQ(received.size(), 50u);
    for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i], i);
    const double before = os::time();
    port.close();
    EXPECT_LT(os::time() - before, 1.0);
}

}  // namespace
}  // namespace driver
