// The whole system on a desk with a SUTP unit behind the rig's radio modem on a serial line: the stored unit starts
// with its number and channel, answers, and the shut-down stops the unit's thread and the modem's task.
#include <string>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "drivers/bhv/bhv_config.h"
#include "drivers/bhv/bhv_device.h"
#include "drivers/radio_modem/most_modem.h"
#include "facades/drivers.h"
#include "kelvo/kelvo.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/simulation.h"
#include "rig/most_modem.h"
#include "rig/sutp_unit.h"
#include "support/desk.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(SutpUnitOnTheDesk);

namespace driver::bhv::test {
namespace {

constexpr int kSystemPort = 5;
constexpr int kRigPort = 6;
constexpr int kAddress = 1234;  // 0x04D2

using SutpUnitOnTheDesk = kelvo::test::DeskFixture;

TEST_F(SutpUnitOnTheDesk, TheStoredUnitStartsOnItsChannelAnswersAndTheShutDownStopsItsModem) {
    platform::sim::connectPorts(kSystemPort, kRigPort);
    rig::MostModem modem{rig::MostModem::Serial{kRigPort}};
    rig::SutpUnit unit{modem, kAddress};
    modem.switchOn();
    put("data/_param.swp",
        "[BHV]\r\nLastType=1\r\nAddress=1234\r\nChannel=3\r\n[Comm]\r\nMostCOMType=0\r\nMostCOM=5\r\n");
    // What the restart recovery does before the start step of the tail unit.
    kernel::mainSettings().read();
    driver::bhv::restoreLastType();
    kelvo::test::LogCapture capture;
    kelvo::IKelvo* system = startSystem();

    const BhvDevice::Pointer device = BhvDevice::instance();
    ASSERT_TRUE(device);
    EXPECT_EQ(driver::bhv::deviceType(), SutpUnit);
    EXPECT_EQ(device->kindName(), std::string("СУТП"_cp));
    os::delay(5.0);
    EXPECT_EQ(device->getAddress(), kAddress);
    EXPECT_EQ(device->getChannel(), 3);
    EXPECT_EQ(unit.channel(), 3) << "told to follow";
    EXPECT_EQ(modem.channel(), 3);
    EXPECT_TRUE(driver::bhv::isOnline());
    EXPECT_DOUBLE_EQ(driver::bhv::pressure(), rig::SutpUnit::kChargePressure);
    ASSERT_FALSE(unit.heard().empty());
    EXPECT_EQ(unit.heard()[0].frame[1], 0x04);
    EXPECT_EQ(unit.heard()[0].frame[2], 0xD2);

    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_FALSE(driver::bhv::exists());
    EXPECT_NE(capture.text().find("Modem stopped"), std::string::npos);
    EXPECT_NE(capture.text().find("Bhv stopped"), std::string::npos);
    modem.switchOff();  // the rig's own task
    EXPECT_EQ(otherThreads(), "") << "left after the shut-down";
}

}  // namespace
}  // namespace driver::bhv::test
