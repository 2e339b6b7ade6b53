// The modem device as a part of the driver layer, on the CAN gateway, on simulated time and on real threads and
// sockets (for the thread checker): built in its slot and named in the log, reachable once published, its output on
// the bus once a second and its input taking the modem's messages, and withdrawn at shut-down.
#include <algorithm>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "drivers/layer_on_gateway.h"
#include "facades/groundlink.h"
#include "groundlink/modem/in_device.h"
#include "groundlink/modem/lork_io_device.h"
#include "groundlink/modem/modem_fixture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(ModemOnLayer);

namespace groundlink {
namespace {

class ModemOnLayer : public driver::test::LayerOnGateway {
protected:
    std::size_t sentOn(std::uint32_t index) {
        const std::uint32_t id = tpdo(index);
        const auto frames = gateway.received();
        return static_cast<std::size_t>(
            std::count_if(frames.begin(), frames.end(), [&](const auto& f) { return f.id == id; }));
    }
    void fromModem(std::uint32_t index, std::vector<std::uint8_t> data) {
        gateway.send({rpdo(index), false, false, std::move(data)});
    }
};

TEST_F(ModemOnLayer, TheLayerBuildsPublishesStartsAndWithdrawsTheModem) {
    logs::get(logs::Sim).setThreshold(logs::All);
    kelvo::test::LogCapture capture;
    EXPECT_FALSE(hasModem());
    startLayer(kNoRegistrationUnit);
    ASSERT_TRUE(hasModem());
    EXPECT_NE(capture.text().find("Modem construct objects: Lork Input&Output"), std::string::npos);
    ASSERT_NE(driver::LorkIODevice::in(), nullptr);
    ASSERT_NE(driver::LorkIODevice::out(), nullptr);

    for (int i = 0; i < 30 && !driver::LorkIODevice::in()->isOnline(); ++i) {
        fromModem(0x14C5, {0x07, 0, 0, 0, 40, 0, 0, 0});
        os::delay(0.1);
    }
    EXPECT_TRUE(modemLinkState().alive);
    EXPECT_EQ(modemLinkState().signal, 40);
    os::delay(3.0);
    EXPECT_GE(sentOn(0x18C7), 2u) << "the readiness goes out once a second";
    EXPECT_GE(sentOn(0x18C5), 2u);

    stopLayer();
    EXPECT_FALSE(hasModem()) << "withdrawn at shut-down";
    EXPECT_EQ(driver::LorkIODevice::out(), nullptr);
}

TEST_F(ModemOnLayer, FramesFromTheBusReachTheEventServerInOrderWhileOtherThreadsReadTheModemsState) {
    startLayer(kNoRegistrationUnit);
    test::EventLog events;
    InDevice* in = driver::LorkIODevice::in();
    ASSERT_NE(in, nullptr);
    for (int i = 1; i <= 60; ++i) {
        fromModem(0x14C0, {3, static_cast<std::uint8_t>(i), 60, 0xE9, 0xB5, 0x0C, 10, 5});
        fromModem(0x14C5, {0x07, static_cast<std::uint8_t>(i % 10), 0, 0, 30, 0, 0, 0});
        (void)in->modemStatusText();
        (void)in->scheduleText();
        (void)modemLinkState();
    }
    for (int i = 0; i < 50 && events.arrivals().size() < 60; ++i) os::delay(0.1);
    ASSERT_EQ(events.arrivals().size(), 60u);
    for (int i = 1; i <= 60; ++i) EXPECT_EQ(events.arrivals()[i - 1].index, i);
    stopLayer();
}

}  // namespace
}  // namespace groundlink
