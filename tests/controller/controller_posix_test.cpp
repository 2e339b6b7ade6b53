// The controller's flags, its pre-trip test and its thread on real threads, so that the sanitizer sees every shared
// value and every order in which the core's locks and the test's lock are taken.
#include <atomic>

#include <gtest/gtest.h>

#include "controller/functions.h"
#include "controller/pretrip/brd.h"
#include "facades/controller.h"
#include "kernel/time/clock.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace {

TEST(ControllerPosix, FlagsDeadlineAndPretripTestRunSideBySideWithTheStep) {
    controller::init(nullptr);
    controller::start();
    std::atomic<bool> stop{false};
    platform::Thread reporter;
    platform::Thread switcher;
    reporter.start(
        [&] {
            for (int i = 0; !stop; ++i) {
                controller::onPretripBduState(i % 5, 0, 0, 0);
                controller::onPretripElectroBrakeScheme(2);
                (void)controller::theBRD().getResult();
                (void)controller::isPretripTestRunning();
                platform::sleepMs(1);
            }
        },
        {.name = "reporter"});
    switcher.start(
        [&] {
            for (int i = 0; !stop; ++i) {
                controller::setShuntingMode(i % 2 == 0);
                controller::setExtrimBrakingStatus(i % 3 == 0);
                controller::updateReadyCartridge(i % 4 == 0);
                controller::setManualTraction(i % 2 == 1);
                platform::sleepMs(1);
            }
        },
        {.name = "switcher"});
    // An expired deadline makes the step take the pre-trip test and the shunting flag from the controller's thread.
    controller::setCartridgeDeadline(os::time() - 61.0);
    for (int i = 0; i < 300; ++i) {
        (void)controller::isAuto();
        (void)controller::isShuntingMode();
        (void)controller::needPretripTest();
        (void)controller::checkReadiness();
        (void)controller::getStepTimeStats();
        controller::switchOff(i % 2 == 0);
        platform::sleepMs(5);
    }
    stop = true;
    EXPECT_TRUE(reporter.join(5000));
    EXPECT_TRUE(switcher.join(5000));
    controller::destroy();
    EXPECT_EQ(controller::mainController(), nullptr);
}

}  // namespace
