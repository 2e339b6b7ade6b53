#pragma once
// The driver layer against the simulated locomotive alone, on the CAN gateways as on the real one: no stand
// settings, no emulator. The locomotive makes the SYNC, names section 1 by its cartridge and answers as its equipment
// does. Shared by the tests on simulated time and on real threads.
#include <gtest/gtest.h>

#include "canopen/frame_log.h"
#include "drivers/layer/section_state.h"
#include "drivers/vora/vora_cmd_exch.h"
#include "facades/drivers.h"
#include "rig/can_gateway.h"
#include "rig/locomotive.h"
#include "support/installation.h"

namespace driver::test {

using canopen::test::eventually;
using Bytes = std::vector<std::uint8_t>;

constexpr int kOk = 0;
constexpr int kError = 2;

class OnLocomotive : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        putDemoDictionaries();
        put("data/driver.ini", "adapter TCP\nadapter_channel 0\nadapter_klub TCP\nadapter_klub_channel 1\n");
        setCanTcpPort(0, bus.port());
        setCanTcpPort(1, klubBus.port());
    }
    void TearDown() override {
        if (_started) stopDrivers();
        InstallationFixture::TearDown();
    }

    /// The locomotive runs first: the layer waits for its SYNC. Then the layer, until the cartridge names section 1.
    void startLayer() {
        loco.start();
        initDrivers();
        startDrivers();
        _started = true;
        ASSERT_TRUE(bus.waitForConnections(1, 2.0));
        ASSERT_TRUE(eventually([] { return SectionState::instance().getSection() == 1; }, 2.0));
    }

    /// The command records the system sent since a given program time.
    std::vector<Bytes> commandsSince(double t) const {
        std::vector<Bytes> records;
        for (const auto& heard : loco.heard(rig::cob::kCommand))
            if (heard.time >= t) records.push_back(heard.data);
        return records;
    }

    static CVORACmdExch& exchange() { return *CVORACmdExch::instance(); }

    /// Opens a command request and gives traction set-points until the exchange takes one.
    void giveTraction(double current) {
        ASSERT_TRUE(eventually([&] { return exchange().setCurrentTraction(current, 0, 10.0, false) == kOk; }, 10.0));
    }

    rig::CanGateway bus;
    rig::CanGateway klubBus;
    rig::SimulatedLocomotive loco{bus, &klubBus};

private:
    bool _started = false;
};

}  // namespace driver::test
