// The modem device as a part of the driver layer, on the CAN gateway, on simulated time and on real threads and
// sockets (for the thread checker): built in its slot and named in the log, reachable once published, its output on
// the bus once a second and its input taking the modem's messages, and withdrawn at shut-down.
#include <algorithm>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "drivers/layer_on_gateway.h"
#include "facades/groundlink.h"
#include "groundlink/modem/lork_io_device.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"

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

}  // namespace
}  // namespace groundlink
