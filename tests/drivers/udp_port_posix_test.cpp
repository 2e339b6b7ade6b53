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
    // Each datagram once the reader has the one before; the first is repeated until the port listens, and its late
    // repeats are skipped. A read waits only 0.05 s, so on a loaded machine a datagram may come after several
    // time-outs: read on, never resend a later one (that would read as a duplicate).
    const double end = os::time() + 5.0;
    bool sent = false;
    while (received.size() < 50 && os::time() < end) {
        const auto next = static_cast<std::uint8_t>(received.size());
        const std::uint8_t bytes[3] = {next, next, next};
        if (!sent || received.empty()) peer.sendTo("127.0.0.1", listen, bytes, 3);
        sent = true;
        std::uint8_t got[3];
        try {
            port.read(got, 3, 1.0);
            if (received.size() == 1 && got[0] == 0) continue;  // a late repeat of the first
            received.push_back(got[0]);
            sent = false;
        } catch (const os::EComPortTimeout&) {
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
