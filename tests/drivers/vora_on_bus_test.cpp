// The locomotive control system's exchange as the whole driver layer runs it on a CAN over TCP link to the test
// gateway: the hello every 0.1 s on the bus, its answer, and the state and speed PDOs reaching the sensors.
#include <gtest/gtest.h>

#include "canopen/node/icanopen.h"
#include "drivers/layer/driver_facade.h"
#include "drivers/layer_on_gateway.h"
#include "facades/drivers.h"
#include "kernel/time/clock.h"
#include "rig/can_gateway.h"
#include "sensors/sensors.h"
#include "support/installation.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(VoraOnBus);

namespace driver {
namespace {

class VoraOnBus : public test::LayerOnGateway {
protected:
    void SetUp() override {
        LayerOnGateway::SetUp();
        startLayer(kNoRegistrationUnit);
    }
    void TearDown() override {
        stopLayer();
        LayerOnGateway::TearDown();
    }
    std::vector<std::vector<std::uint8_t>> sentOn(std::uint32_t index) {
        const std::uint32_t id = tpdo(index);
        std::vector<std::vector<std::uint8_t>> frames;
        for (const rig::BusFrame& frame : gateway.received())
            if (frame.id == id) frames.push_back(frame.data);
        return frames;
    }
};

TEST_F(VoraOnBus, TheHelloGoesOutEveryTenthOfASecondUntilAnswered) {
    os::delay(1.05);
    const auto hellos = sentOn(0x18AF);
    ASSERT_GE(hellos.size(), 9u);
    ASSERT_LE(hellos.size(), 11u);
    for (std::size_t i = 0; i < hellos.size(); ++i)
        EXPECT_EQ(hellos[i], (std::vector<std::uint8_t>{0x3F, 0x19, 0, 0, static_cast<std::uint8_t>(i), 0, 0, 0}));
    EXPECT_EQ(vora::exchangeState(), 0);

    gateway.send({rpdo(0x14FF), false, false, {0x3F, 0, 0, 0, 0, 0x01, 0x00, 0xFF}});
    os::delay(0.3);
    EXPECT_EQ(vora::exchangeState(), 1) << "ready once the hello is answered";
}

TEST_F(VoraOnBus, TheStateAndTheSpeedReachTheSensors) {
    // Position 4, zero speed, the control unit in automatic, the traction scheme, 700 A limit.
    gateway.send({rpdo(0x14F8), false, false, {0x28, 0x50, 0x00, 0x0A, 0x46, 0, 0, 0}});
    gateway.send({rpdo(0x14F0), false, false, {0xD0, 0x02}});  // 720: 72 km/h
    os::delay(0.3);
    EXPECT_EQ(vora::controllerPosition(), 4);
    EXPECT_EQ(vora::electroBrakeScheme(), 2);
    EXPECT_TRUE(vora::isBuAuto());
    EXPECT_DOUBLE_EQ(vora::armatureCurrentLimit(), 700.0);
    EXPECT_DOUBLE_EQ(vora::speed(), 20.0);
    EXPECT_DOUBLE_EQ(sensors::dps::v(), 20.0);
}

}  // namespace
}  // namespace driver
