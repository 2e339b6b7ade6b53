// The whole system on a desk with the stand's tail unit: switched on as the emulation menu does, it answers once it
// has a number, follows the brake valve, and the shut-down takes it down with no thread left.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "drivers/bhv/bhv_config.h"
#include "drivers/bhv/bhv_device.h"
#include "facades/drivers.h"
#include "facades/ui.h"
#include "kelvo/kelvo.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "support/desk.h"
#include "support/own_process.h"
#include "ui/core/ui_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(TailUnitOnTheDesk);

namespace driver::bhv::test {
namespace {

using TailUnitOnTheDesk = kelvo::test::DeskFixture;

TEST_F(TailUnitOnTheDesk, TheSimulatorAnswersOnceNumberedAndTheShutDownStopsItWithItsTask) {
    kelvo::test::LogCapture capture;
    kelvo::IKelvo* system = startSystem();
    EXPECT_FALSE(driver::bhv::exists()) << "no unit configured";

    driver::bhv::startByType(Simulator);
    ASSERT_TRUE(driver::bhv::exists());
    EXPECT_EQ(driver::bhv::deviceType(), Simulator);
    os::delay(3.0);
    EXPECT_FALSE(driver::bhv::isOnline()) << "no number yet";
    BhvDevice::instance()->requestAddress(5);
    os::delay(3.0);
    EXPECT_TRUE(driver::bhv::isOnline());
    EXPECT_GT(driver::bhv::pressure(), 0.0) << "the emulated line less 0.1 atm";
    EXPECT_NE(capture.text().find("KKM BHV started"), std::string::npos);

    const double before = os::time();
    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_LT(os::time() - before, 10.0);
    EXPECT_FALSE(driver::bhv::exists());
    EXPECT_NE(capture.text().find("Bhv stopped"), std::string::npos);
    EXPECT_EQ(otherThreads(), "") << "left after the shut-down";
}

TEST_F(TailUnitOnTheDesk, ARestoredConfigurationStartsTheStoredUnitWithItsNumberAndChannel) {
    put("data/_param.swp", "[BHV]\r\nLastType=7\r\nAddress=5\r\nChannel=3\r\nLastCtrlEn=off\r\n");
    // What the restart recovery does before the start step of the tail unit.
    kernel::mainSettings().read();
    driver::bhv::restoreLastType();
    kelvo::IKelvo* system = startSystem();
    const BhvDevice::Pointer device = BhvDevice::instance();
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->isSimulator());
    EXPECT_EQ(device->getAddress(), 5);
    EXPECT_EQ(device->getChannel(), 3);
    EXPECT_TRUE(device->isOnline());
    EXPECT_FALSE(driver::bhv::isLastCtrlEnabled());

    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_FALSE(driver::bhv::exists());
    EXPECT_EQ(otherThreads(), "") << "left after the shut-down";
}

/// The titles of a menu's lines, as shown.
std::vector<std::string> titles(const ui::CUIScreen& menu) {
    std::vector<std::string> shown;
    for (const auto& item : menu.items()) shown.push_back(util::cp1251::toUtf8(item->getTitle()));
    return shown;
}

// The wizard's train with a tail unit is stored as the unit's type only when the start starts it, after the menus
// are built: the menus must still offer the unit's settings on that first start, where its number is entered.
TEST_F(TailUnitOnTheDesk, TheWizardsTrainWithATailUnitOffersTheUnitsSettingsOnTheFirstStart) {
    put("data/bhv.ini", "");
    driver::bhv::saveConfig(Simulator);  // the wizard's choice on the stand
    kelvo::IKelvo* system = startSystem();
    ASSERT_TRUE(driver::bhv::exists());
    const auto task = ui::UIProcess::running();
    ASSERT_TRUE(task);
    const ui::CUIScreen* settingsMenu = nullptr;
    for (const auto& item : task->ui().getMainMenu()->items())
        if (util::cp1251::toUtf8(item->getTitle()) == "Настройка") settingsMenu = item.get();
    ASSERT_NE(settingsMenu, nullptr);
    const auto lines = titles(*settingsMenu);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Настройка БХВ"), lines.end()) << ::testing::PrintToString(lines);

    kelvo::destroy_kelvo();
    system->stop();
}

}  // namespace
}  // namespace driver::bhv::test
