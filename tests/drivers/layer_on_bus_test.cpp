// The driver layer on a CAN over TCP link to the test gateway, with the registration unit (node 1) on the bus: the
// unit's identity reaches the settings, its cartridge names the section, and the cab screen goes out on the bus.
#include <gtest/gtest.h>

#include "canopen/frame_log.h"
#include "canopen/node/icanopen.h"
#include "drivers/cartridge/cu200_monitor.h"
#include "drivers/layer/display_commands.h"
#include "drivers/layer/driver_facade.h"
#include "drivers/layer/section_state.h"
#include "drivers/layer_on_gateway.h"
#include "facades/drivers.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/clock.h"
#include "rig/can_gateway.h"
#include "rig/sdo_peer.h"
#include "support/captured_output.h"
#include "support/installation.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(LayerOnBus);

namespace driver {
namespace {

using canopen::test::eventually;

class LayerOnBus : public test::LayerOnGateway {
protected:
    void SetUp() override {
        LayerOnGateway::SetUp();
        startLayer(2);
    }
    void TearDown() override {
        stopLayer();
        LayerOnGateway::TearDown();
    }
    std::size_t framesOn(std::uint32_t id) {
        std::size_t count = 0;
        for (const rig::BusFrame& frame : gateway.received())
            if (frame.id == id) ++count;
        return count;
    }
};

TEST_F(LayerOnBus, TheRegistrationUnitsIdentityReachesTheSettings) {
    os::delay(16.0);  // the reader's first step comes after 15 s
    EXPECT_EQ(kernel::getSectNumber(), 2);
    EXPECT_EQ(kernel::getLocoNumber(), 12345);
    EXPECT_EQ(kernel::getLocoType(), 263);
    EXPECT_EQ(readLocoNumber(), 12345u);
}

TEST_F(LayerOnBus, TheCartridgeNamesTheSectionAndTheScreenGoesToTheCabUnit) {
    gateway.send({rpdo(0x1421), false, false, {0x01}});
    ASSERT_TRUE(eventually([] { return SectionState::instance().getSection() == 2; }, 1.0));
    EXPECT_EQ(getActiveSection(), 2);

    VfdCommand::FrameBytes frame{};
    frame.fill('-');
    sendDisplayCommand(std::make_unique<VfdCommand>(frame, 1.0));
    EXPECT_TRUE(eventually([&] { return framesOn(tpdo(0x1860)) == 2 + 1 + 23 + 1; }, 1.0))
        << "a whole screen: " << framesOn(tpdo(0x1860)) << " frames";
    EXPECT_EQ(getScreenBuffer().text[100], '-');
}

TEST_F(LayerOnBus, AnIdentityReadTheUnitRefusesIsTriedTwice0_3sApart) {
    unit.script([](const rig::BusFrame& request) -> std::optional<std::vector<rig::BusFrame>> {
        if (request.data[1] != 0x06 || request.data[2] != 0x29) return std::nullopt;
        return std::vector<rig::BusFrame>{
            rig::sdoFrame(0x581, {0x80, 0x06, 0x29, request.data[3], 0x00, 0x00, 0x02, 0x06})};  // no such object
    });
    os::delay(16.0);  // the reader's first step comes after 15 s
    for (const std::uint8_t subIndex : {1, 2, 3}) {
        SCOPED_TRACE(int{subIndex});
        std::vector<double> tries;
        for (const auto& heard : unit.heard())
            if (heard.frame.data[1] == 0x06 && heard.frame.data[2] == 0x29 && heard.frame.data[3] == subIndex)
                tries.push_back(heard.time);
        ASSERT_EQ(tries.size(), 2u) << "an abort counts as two of the three tries";
        EXPECT_NEAR(tries[1] - tries[0], 0.3, 0.02);
    }
}

// The system's node on the main link produces its heartbeat and monitors node 1, but is no boot master: whatever node
// 1 reports, it sends no NMT command; and its boot-up goes out once, not again when the link connects anew.
TEST_F(LayerOnBus, TheMainLinkSendsNoNmtCommandAndNoBootUpAfterAReconnect) {
    for (const std::uint8_t state : {0x00, 0x7F, 0x04, 0x05, 0x7F}) {
        gateway.send({0x701, false, false, {state}});
        os::delay(2.5);  // longer than a boot master's pause after a command
    }
    std::vector<canopen::NmtNodeRecord> nodes;
    getCanNode()->getNodeList(nodes);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].state, 7u) << "the reports were taken";
    EXPECT_EQ(framesOn(0x000), 0u);

    const std::size_t before = gateway.received().size();
    gateway.dropConnection();
    ASSERT_TRUE(gateway.waitForConnections(2, 2.0));
    os::delay(2.0);
    const std::vector<rig::BusFrame> frames = gateway.received();
    std::size_t beats = 0;
    for (std::size_t i = before; i < frames.size(); ++i) {
        const rig::BusFrame& frame = frames[i];
        if (frame.id != 0x703) continue;
        EXPECT_NE(frame.data, std::vector<std::uint8_t>{0x00}) << "a boot-up";
        ++beats;
    }
    EXPECT_GT(beats, 0u) << "the heartbeat goes on";
}

TEST_F(LayerOnBus, TheSdoToolsPrintWhatTheyReadAndAStandWritesNothing) {
    unit.set(0x2100, 1, {0x01, 0xFF, 0x10});
    kelvo::test::captureStdout();
    EXPECT_TRUE(sdoTesterUpload(1, 0x2100, 1, canopen::sdo_transfer::kAutoNormal));
    EXPECT_FALSE(sdoTesterUpload(1, 0x2100, 9, canopen::sdo_transfer::kAutoNormal));
    const std::string out = kelvo::test::capturedStdout();
    EXPECT_NE(out.find("(SDOTESTER): UPLOAD RESULTS NID:1:8448:1[1,-1,16,]"), std::string::npos) << out;
    EXPECT_NE(out.find("(SDOTESTER):  upload of #1:8448:9finished with error: "), std::string::npos) << out;

    put("data/stand.ini", "");
    const std::uint8_t value[2] = {5, 6};
    kelvo::test::captureStdout();
    sdoTesterDownload(1, 0x2100, 2, 2, value, canopen::sdo_transfer::kAutoNormal);
    EXPECT_EQ(kelvo::test::capturedStdout(), "");
    EXPECT_TRUE(unit.value(0x2100, 2).empty()) << "nothing sent";
}

}  // namespace
}  // namespace driver
