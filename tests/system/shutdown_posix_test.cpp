// The start sequence and the shut-down on real threads, so that the thread sanitizer sees them meet.
#include <gtest/gtest.h>

#include "facades/ui.h"
#include "kelvo/kelvo.h"
#include "kernel/sync/event.h"
#include "kernel/time/clock.h"
#include "support/installation.h"
#include "system/sysm_process.h"

namespace {

class Shutdown : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        putDemoDatabase();  // the start sequence reads the route database
    }
};

TEST_F(Shutdown, DestroyThenStopReturnsWhileRunning) {
    kelvo::IKelvo* system = newObject();
    kelvo::os_timer_setscale(20.0);
    system->start();
    ui::wizard::completion().set();
    ASSERT_TRUE(theSysmProcess().startComplete().waitFor(60.0));
    const double before = os::time();
    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_LT(os::time() - before, CSysmProcess::kJoinLimit);
    EXPECT_FALSE(theSysmProcess().isRunning());
}

TEST_F(Shutdown, DestroyThenStopReturnsDuringTheWizardWait) {
    kelvo::IKelvo* system = newObject();
    kelvo::os_timer_setscale(20.0);
    system->start();
    os::delay(2.0);
    const double before = os::time();
    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_LT(os::time() - before, CSysmProcess::kJoinLimit);
    EXPECT_FALSE(theSysmProcess().startComplete().test());
}

}  // namespace
