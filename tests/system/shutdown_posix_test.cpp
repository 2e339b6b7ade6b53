// The start sequence and the shut-down on real threads, so that the thread sanitizer sees them meet. How long the
// shut-down takes on a loaded machine says nothing here: the log shows that the sequence ended on the stop request.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "facades/system.h"
#include "facades/ui.h"
#include "kelvo/kelvo.h"
#include "kernel/log_capture.h"
#include "kernel/sync/event.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "support/installation.h"
#include "support/own_process.h"
#include "system/sysm_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Shutdown);

namespace {

/// Whether the sequence thread logged its end: it took the stop request, and was not terminated at the join limit.
bool endedOnTheStopRequest(const std::string& log) {
    return log.find(" BYE") != std::string::npos;
}

class Shutdown : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        InstallationFixture::SetUp();
        putDemoDatabase();      // the start sequence reads the route database
        putDemoDictionaries();  // and builds the main CAN link from its dictionary
    }
    /// Starts the system on a clock 20 times real time.
    static kelvo::IKelvo* startFast() {
        kelvo::IKelvo* system = newObject();
        kelvo::os_timer_setscale(20.0);
        system->start();
        return system;
    }
    /// Completes the wizard at once. @return whether the start sequence then completed
    static bool completeTheStart() {
        ui::wizard::completion().set();
        return theSysmProcess().startComplete().waitFor(60.0);
    }
};

TEST_F(Shutdown, DestroyThenStopReturnsWhileRunning) {
    kelvo::test::LogCapture capture;
    kelvo::IKelvo* system = startFast();
    ASSERT_TRUE(completeTheStart());
    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_TRUE(endedOnTheStopRequest(capture.text())) << capture.text();
    EXPECT_FALSE(theSysmProcess().isRunning());
}

TEST_F(Shutdown, DestroyThenStopReturnsDuringTheWizardWait) {
    kelvo::test::LogCapture capture;
    kelvo::IKelvo* system = startFast();
    os::delay(2.0);
    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_TRUE(endedOnTheStopRequest(capture.text())) << capture.text();
    EXPECT_FALSE(theSysmProcess().startComplete().test());
}

TEST_F(Shutdown, DestroyThenStopReturnsFromTheFailureLoop) {
    std::filesystem::remove(dataDir() / "dbdescr.dat");
    kelvo::test::LogCapture capture;
    kelvo::createScreenBufferMutex();
    kelvo::IKelvo* system = startFast();
    // The loop shows the failure on the screen; the screen image, unlike the captured log, may be read meanwhile.
    const std::string failure("ошибка dbdescr.dat"_cp);
    const auto shown = [&failure] {
        const auto screen = kelvo::getScreenBuffer();
        return std::string(screen.text.begin(), screen.text.begin() + failure.size()) == failure;
    };
    for (int i = 0; i < 2000 && !shown(); ++i) os::delay(0.5);
    ASSERT_TRUE(shown());
    kelvo::destroy_kelvo();
    system->stop();
    EXPECT_FALSE(theSysmProcess().isRunning());
    EXPECT_NE(capture.text().find(" !!!!  INIT FAIL"), std::string::npos) << capture.text();
    EXPECT_EQ(capture.text().find(" Step 9"), std::string::npos) << "nothing starts after the failure";
}

TEST_F(Shutdown, DestroyThenStopReturnAfterTheRestartFromTheMenu) {
    kelvo::test::LogCapture capture;
    kelvo::IKelvo* system = startFast();
    ASSERT_TRUE(completeTheStart());
    kernel::requestRestart();
    system->stop();  // the restart's shut-down ends the system process
    EXPECT_TRUE(endedOnTheStopRequest(capture.text())) << capture.text();
    kelvo::destroy_kelvo();
    EXPECT_FALSE(theSysmProcess().isRunning());
}

}  // namespace
