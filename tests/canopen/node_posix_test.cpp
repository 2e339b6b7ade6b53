// The node of the system on real threads, for the thread checker: the adapter's receive thread, the NMT, heartbeat,
// SYNC and timer threads and the SDO server run at once while the application sends and reads PDOs.
#include <gtest/gtest.h>

#include "canopen/adapters/can_tcp_driver.h"
#include "canopen/node/canopen_drv.h"
#include "canopen/node_fixture.h"
#include "canopen/pdo/user_pdo.h"
#include "rig/can_gateway.h"

namespace canopen {
namespace {

using rig::BusFrame;
using test::eventually;

const std::string kPdos =
    "2000h|*|var|u16|rw|0|speed\n"
    "1400h|*|record|*|*|*|speed\n1400h|1|var|u32|rw|203h|cob\n1400h|2|var|u8|rw|254|type\n"
    "1600h|*|record|*|*|*|map\n1600h|0|var|u8|rw|1|n\n1600h|1|var|u32|rw|20000010h|speed\n"
    "1800h|*|record|*|*|*|cmd\n1800h|1|var|u32|rw|183h|cob\n1800h|2|var|u8|rw|254|type\n"
    "1800h|5|var|u16|rw|20|timer\n"
    "1a00h|*|tpdom|*|*|*|map\n1a00h|0|var|u8|rw|1|n\n1a00h|1|var|u16|rw|0|a\n";

class Counting final : public IPdoListener {
public:
    void onPdo(const CanObjAddr*) override { calls.fetch_add(1); }
    std::atomic<int> calls{0};
};

class NodeThreads : public kelvo::test::InstallationFixture {};

TEST_F(NodeThreads, ProcessDataFlowBothWaysWhileEveryThreadRuns) {
    rig::CanGateway gateway;
    setCanTcpPort(0, gateway.port());
    const std::unique_ptr<CCanopenDrv> node = test::gatewayNode(directory(), test::nodeBasics() + kPdos);
    CCanopenDrv& driver = *node;
    Counting unit;
    {
        CUserRpdo<std::uint16_t> speed(0x1400, kWholePdo, "speed", &driver);
        CUserTpdo<std::uint16_t> command(0x1800, kWholePdo, "cmd", &driver);
        speed.init();
        command.init();
        speed.listeners().addUnique(&unit);
        driver.start();
        ASSERT_TRUE(gateway.waitForConnections(1, 5.0));
        ASSERT_TRUE(eventually([&] { return driver.getNmtState() == 6; }, 5.0));
        for (std::uint16_t i = 1; i <= 200; ++i) {
            gateway.send({0x203, false, false, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)}});
            command.set(i);
            if (i % 50 == 0) driver.addRpdoFilter({0x203});
        }
        ASSERT_TRUE(eventually([&] { return unit.calls.load() == 200; }, 5.0));
        EXPECT_EQ(speed.get(), 200);
        ASSERT_TRUE(eventually(
            [&] {
                const auto frames = gateway.received();
                return std::any_of(frames.begin(), frames.end(), [](const BusFrame& f) {
                    return f.id == 0x183 && f.data == std::vector<std::uint8_t>{200, 0};
                });
            },
            5.0));
        speed.listeners().remove(&unit);
    }
    driver.stop();
    driver.start();
    ASSERT_TRUE(gateway.waitForConnections(2, 5.0));
    // The gateway hangs on the new connection: what the node sends piles up unread, and its stop must not wait for
    // that. (Hung before the old connection's end was seen, the gateway would never take the new one.)
    gateway.stopReading();
    os::delay(0.2);
    const double before = os::time();
    driver.stop();
    EXPECT_LT(os::time() - before, 2.0);
}

}  // namespace
}  // namespace canopen
