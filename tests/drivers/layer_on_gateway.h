#pragma once
// The whole driver layer on a CAN over TCP link to the test gateway, with the demo dictionaries: the set-up that the
// tests of units on the bus share.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "canopen/node/icanopen.h"
#include "drivers/layer/driver_facade.h"
#include "facades/drivers.h"
#include "rig/can_gateway.h"
#include "rig/sdo_peer.h"
#include "support/installation.h"

namespace driver::test {

class LayerOnGateway : public kelvo::test::InstallationFixture {
protected:
    static constexpr int kNoRegistrationUnit = 0;

    /// Starts the layer on channel 0 and waits for its connection. With a section (1 or 2), a registration unit
    /// (node 1) is on the bus first and names that section to the layer's identity queries. With `klub` the KLUB-U
    /// link runs on channel 1, to `klubGateway`.
    void startLayer(int section, bool klub = false) {
        putDemoDictionaries();
        std::string ini = "adapter TCP\nadapter_channel 0\nsyncsrv enable\n";
        if (klub) ini += "adapter_klub TCP\nadapter_klub_channel 1\n";
        put("data/driver.ini", ini);
        setCanTcpPort(0, gateway.port());
        if (klub) setCanTcpPort(1, klubGateway.port());
        if (section != kNoRegistrationUnit) {
            gateway.attach(&unit);
            _unitAttached = true;
            unit.set(0x2906, 1, {static_cast<std::uint8_t>(section)});
            unit.set(0x2906, 2, {0x39, 0x30, 0, 0});
            unit.set(0x2906, 3, {7, 1});
        }
        initDrivers();
        startDrivers();
        ASSERT_TRUE(gateway.waitForConnections(1, 2.0));
        if (klub) {
            ASSERT_TRUE(klubGateway.waitForConnections(1, 2.0));
        }
    }
    void stopLayer() {
        stopDrivers();
        if (_unitAttached) gateway.detach(&unit);
        _unitAttached = false;
    }

    std::uint32_t rpdo(std::uint32_t index) { return getCanNode()->getRpdoInfo(index).cobId.id; }
    std::uint32_t tpdo(std::uint32_t index) { return getCanNode()->getTpdoInfo(index).cobId.id; }

    rig::CanGateway gateway;
    rig::CanGateway klubGateway;
    rig::SdoServerNode unit{1};

private:
    bool _unitAttached = false;
};

}  // namespace driver::test
