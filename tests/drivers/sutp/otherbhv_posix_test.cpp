// The SUTP unit on real threads, over UDP to the rig's modem and unit: the unit's thread polls and brakes while a
// screen asks for the running position and readers take the texts and the record, and the switch-off stops the
// unit's thread and the modem's task "mostProcess".
#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

#include "drivers/bhv/bhv_config.h"
#include "drivers/bhv/tail_unit.h"
#include "drivers/radio_modem/modem_settings.h"
#include "drivers/radio_modem/most_modem.h"
#include "drivers/udp/udp_port.h"
#include "facades/drivers.h"
#include "rig/most_modem.h"
#include "rig/sutp_unit.h"
#include "support/link_port.h"

namespace driver::bhv::test {
namespace {

constexpr int kAddress = 1234;
constexpr double kPatience = 10.0;  // s of real time

template <class Condition>
bool waitUntil(Condition condition) {
    for (const double end = os::time() + kPatience; os::time() < end; os::delay(0.02))
        if (condition()) return true;
    return condition();
}

class SutpOverUdp : public TailUnitFixture {
protected:
    void TearDown() override {
        TailUnitFixture::TearDown();
        os::setDatagramDeviceFactory(nullptr);
    }
};

TEST_F(SutpOverUdp, PollingBrakingReadersAndTheSwitchOffMeetOnRealThreads) {
    loco.runningPositionAllowed.store(false);
    // Real sockets are the machine's: a port number no other run on it holds, so that runs side by side do not hear
    // each other. The rig listens on 21000 + it and sends to 20000 + it.
    const kelvo::test::LinkPortNumber port;
    rig::MostModem modem{rig::MostModem::Udp{port.value()}};
    rig::SutpUnit unit{modem, kAddress};
    ASSERT_TRUE(modem.switchOn()) << "the rig's modem cannot listen on "
                                  << UdpLinkSetup::kMasterSendBase + port.value();
    registerUdpDevice();
    configureModem(os::DatagramDevice, port.value(), 2);
    startByType(SutpUnit);
    const BhvDevice::Pointer device = BhvDevice::instance();
    ASSERT_TRUE(device);
    device->requestAddress(kAddress);
    ASSERT_TRUE(waitUntil([&] { return device->isOnline(); }));

    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::array<std::uint8_t, BhvDevice::kRecordSize> record{};
        while (!done.load()) {
            if (const BhvDevice::Pointer current = BhvDevice::instance()) {
                current->fillRecord(record);
                (void)current->getStatusLine();
                (void)current->valveTextFull();
                (void)current->voltageBar();
                (void)current->getChannel();
            }
            (void)driver::bhv::isBraking();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    device->submitCommand(ServiceBraking, 430000.0);
    int confirmed = 0;
    for (int i = 0; i < 3; ++i) {
        os::delay(0.4);
        if (device->setPoezdnoe()) ++confirmed;  // as the screen's "Поездное" does, from its own thread
    }
    EXPECT_EQ(confirmed, 3);
    const auto heardType = [&](std::uint8_t type) {
        return waitUntil([&] {
            for (const auto& heard : unit.heard())
                if (heard.frame[3] == type) return true;
            return false;
        });
    };
    EXPECT_TRUE(heardType(32));
    device->submitCommand(EmergencyBraking, 0.0);
    ASSERT_TRUE(heardType(44));

    driver::bhv::shutdown();  // as the system's shut-down does
    EXPECT_FALSE(BhvDevice::exists());
    EXPECT_FALSE(device->isRunning());
    done.store(true);
    reader.join();
    // Released after the emergency braking, before it stopped.
    const std::vector<rig::SutpUnit::Heard> frames = unit.heard();
    const auto emergency = std::find_if(frames.rbegin(), frames.rend(), [](const auto& h) { return h.frame[3] == 44; });
    ASSERT_NE(emergency, frames.rend());
    EXPECT_NE(
        std::find_if(frames.rbegin(), emergency, [](const auto& h) { return h.frame[3] == 45 && h.frame[6] == 3; }),
        emergency);
    // Frames sent before the stop may still be on their way to the rig on a loaded machine: let them arrive, then
    // watch for longer than the unit's status period, within which a modem task still running would send again.
    std::size_t heard = modem.heard().size();
    for (int settle = 0; settle < 20; ++settle) {
        os::delay(0.1);
        const std::size_t now = modem.heard().size();
        if (now == heard) break;
        heard = now;
    }
    os::delay(1.5);
    EXPECT_EQ(modem.heard().size(), heard) << "the modem's task has stopped";
    modem.switchOff();
}

}  // namespace
}  // namespace driver::bhv::test
