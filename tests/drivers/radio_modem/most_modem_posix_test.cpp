// The most-160-8 modem driver on real threads, against the rig's modem over UDP: the users' thread, the modem's task
// and the rig share the queues, the lock and the last state reply, and the task is joined on stop.

#include <gtest/gtest.h>

#include "drivers/radio_modem/modem_settings.h"
#include "drivers/radio_modem/most_modem.h"
#include "drivers/udp/udp_port.h"
#include "kernel/time/clock.h"
#include "platform/net.h"
#include "rig/most_modem.h"
#include "support/installation.h"
#include "support/link_port.h"

namespace driver {
namespace {

constexpr double kPatience = 5.0;  // s of real time

template <class Condition>
bool waitUntil(Condition condition) {
    for (const double end = os::time() + kPatience; os::time() < end; os::delay(0.01))
        if (condition()) return true;
    return condition();
}

class MostModemOverUdp : public kelvo::test::InstallationFixture {
protected:
    void TearDown() override {
        os::setDatagramDeviceFactory(nullptr);
        InstallationFixture::TearDown();
    }
};

TEST_F(MostModemOverUdp, SetsTheModemUpCarriesPacketsBothWaysAndJoinsItsTaskOnStop) {
    // A port number no other run on the machine holds, so that runs side by side do not take each other's datagrams
    // (the rig listens on 21000 + it and sends to 20000 + it).
    const kelvo::test::LinkPortNumber port;
    rig::MostModem modem{rig::MostModem::Udp{port.value()}};
    ASSERT_TRUE(modem.switchOn()) << "the rig's modem cannot listen on "
                                  << UdpLinkSetup::kMasterSendBase + port.value();
    registerUdpDevice();
    configureModem(os::DatagramDevice, port.value(), 2);
    std::unique_ptr<IModem> driver = createModem(CMostModem::kTypeCode, 0);

    ASSERT_TRUE(waitUntil([&] { return driver->isOnline(); }));
    const std::vector<std::string> commands = modem.commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 4),
              (std::vector<std::string>{"+TSS", "+TSN", "+TSP2", "+TS01"}));

    const rig::Bytes out = {1, 0, 7, 9, 0, 0, 0, 19};
    std::vector<rig::Bytes> in;
    // The unit behind answers each packet with its own.
    modem.setRadio([&](const rig::Bytes& packet, int channel) {
        rig::Bytes answer = packet;
        answer[0] = 2;
        modem.fromAir(answer, channel);
    });
    for (int i = 0; i < 20; ++i) driver->send(out.data(), CMostModem::kPacketLength);
    for (int i = 0; i < 20; ++i) {
        rig::Bytes got(CMostModem::kPacketLength);
        if (!driver->receiveFor(got.data(), CMostModem::kPacketLength, kPatience)) break;
        EXPECT_EQ(got[0], 2);
        in.push_back(got);
        EXPECT_TRUE(CMostModem::current().has_value());  // the screens' copy, taken while the task writes
    }
    EXPECT_GE(in.size(), 16u) << "answers come back while the user takes them";
    EXPECT_TRUE(waitUntil([&] { return modem.packets().size() >= 16; }));

    driver->stop();
    const std::size_t heard = modem.heard().size();
    os::delay(0.2);
    EXPECT_EQ(modem.heard().size(), heard) << "nothing after the stop";
    driver.reset();
    EXPECT_FALSE(CMostModem::current().has_value());
    modem.switchOff();
}

TEST_F(MostModemOverUdp, TheRigsModemOnAPortInUseStaysOffAndSwitchesOffAtOnce) {
    // Another run took the port between the choice of the number and the modem's bind.
    const kelvo::test::LinkPortNumber port;
    const auto listen = static_cast<std::uint16_t>(UdpLinkSetup::kMasterSendBase + port.value());
    platform::net::UdpSocket other;
    ASSERT_TRUE(other.bind("127.0.0.1", listen));
    {
        rig::MostModem modem{rig::MostModem::Udp{port.value()}};
        EXPECT_FALSE(modem.switchOn());
        const double start = os::time();
        modem.switchOff();
        EXPECT_LT(os::time() - start, 1.0) << "no task left reading a line that never opened";
    }
    other.close();
    rig::MostModem modem{rig::MostModem::Udp{port.value()}};
    EXPECT_TRUE(modem.switchOn()) << "the port once free";
}

}  // namespace
}  // namespace driver
