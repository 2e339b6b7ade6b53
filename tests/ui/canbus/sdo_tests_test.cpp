// The SDO test tasks: a silent node counts one request and one error a second and a stop ends the pause at once;
// the password download never starts without its setting, and no test without its driver.
#include "ui/canbus/sdo_tests.h"

#include <gtest/gtest.h>

#include "canopen/node_fixture.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/files.h"
#include "ui/canbus/can_test_adapter.h"
#include "ui/ui_fixture.h"

namespace {

class SdoTests : public kelvo::test::UiFixture {
protected:
    void TearDown() override {
        ui::stopCanTests();
        UiFixture::TearDown();
    }
};

TEST_F(SdoTests, ASilentNodeCountsARequestAndAnErrorEachSecondAndAStopEndsThePauseAtOnce) {
    const std::string path = (directory() / "node.dic").string();
    platform::fs::writeFileAtomic(path, canopen::test::tabs(canopen::test::nodeBasics(3)));
    canopen::CCanopenDrv driver(new canopen::test::FakeCan, canopen::test::heartbeatNode(),
                                canopen::NodeIdentity{0x309, 1, 0, 3}, path, 0, "tstcopen", false);
    driver.construct();
    const ui::SdoTestSpec spec{"CSDO6", ui::SdoTestSpec::Place::A,         ui::SdoTestSpec::Driver::Test, 4, 0x2000,
                               3,       canopen::sdo_transfer::kAutoNormal};
    ui::SdoUploadTestProcess task(spec, driver);
    task.start();
    os::delay(9.5);
    EXPECT_EQ(task.requests(), 10u);
    EXPECT_EQ(task.errors(), 10u) << "node 4 has no client entry here";
    EXPECT_EQ(task.previousLength(), -1) << "no upload succeeded";
    const double stopped = os::time();
    task.halt();
    ASSERT_TRUE(task.join(-1.0));
    EXPECT_LT(os::time() - stopped, 0.1);
    task.resetCounts();
    EXPECT_EQ(task.requests(), 0u);
}

TEST_F(SdoTests, ThePasswordDownloadNeedsItsSettingAndNoTestRunsWithoutItsDriver) {
    EXPECT_FALSE(ui::unitTestPassword());
    EXPECT_FALSE(ui::toggleSdoTest(ui::SdoTest::Csdo3, true));
    EXPECT_FALSE(ui::toggleSdoTest(ui::SdoTest::Csdo6, true)) << "no test driver";
    EXPECT_FALSE(ui::toggleSdoTest(ui::SdoTest::Csdo1, true)) << "no driver layer";
    EXPECT_EQ(util::cp1251::toUtf8(ui::sdoDownloadTestStatus(ui::SdoTestSpec::Place::B, ui::Key::None)), "ВЫКЛЮЧЕН");
    kernel::mainSettings().setString("CanTest", "UnitTestPassword", "12x");
    EXPECT_FALSE(ui::unitTestPassword()) << "not a number";
    kernel::mainSettings().setString("CanTest", "UnitTestPassword", "3735928559");
    EXPECT_EQ(ui::unitTestPassword(), 3735928559u);
}

}  // namespace
