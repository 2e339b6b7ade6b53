#pragma once
// The driver layer with the KLUB-U link on its own gateway and no registration unit, ready to take the device's
// PDOs: for the tests of what is made of the KLUB-U's messages.
#include <cstdint>
#include <vector>

#include "canopen/node/icanopen.h"
#include "drivers/klub/klub_driver.h"
#include "drivers/layer_on_gateway.h"
#include "kernel/time/clock.h"

namespace driver::test {

class KlubOnGateway : public LayerOnGateway {
protected:
    void SetUp() override {
        LayerOnGateway::SetUp();
        startLayer(kNoRegistrationUnit, true);
        os::delay(0.5);  // the node passes its start-up states before it takes PDOs
    }
    void TearDown() override {
        stopLayer();
        LayerOnGateway::TearDown();
    }
    /// Sends the device's PDO of that dictionary index and lets the link take it.
    void send(std::uint32_t index, std::vector<std::uint8_t> data) {
        canopen::ICanopen& link = *KlubDriver::instance().canopen;
        klubGateway.send({link.getRpdoInfo(index).cobId.id, false, false, std::move(data)});
        os::delay(0.05);
    }
};

}  // namespace driver::test
