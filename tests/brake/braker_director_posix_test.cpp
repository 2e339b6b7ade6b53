// The system's brake director, electric brake and recuperation test on real threads beside the controller's commands
// and the screens' queries, so that the sanitizer sees every shared value; their stop returns promptly.
#include <atomic>

#include <gtest/gtest.h>

#include "brake/director/braker_director.h"
#include "brake/electro/electro_brake_recuper.h"
#include "brake/electro/test_recup.h"
#include "facades/brake.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "sensors/sensors.h"
#include "support/fixture.h"

namespace {

class DirectorPosix : public kelvo::test::Fixture {};

TEST_F(DirectorPosix, CommandsQueriesAndThreadsRunSideBySideAndStopPromptly) {
    // Switched on before the threads start and off only after they have been stopped.
    sensors::setEmulation(true);
    brake::startDirector();
    brake::startTestRecup();
    std::atomic<bool> stop{false};
    platform::Thread controller;
    // The lambda captures locals by reference, so the thread must be joined before the test body
    // ends.
    controller.start(
        [&] {
            for (int i = 0; !stop; ++i) {
                // The kind cycles through 0 to 3 and the third value grows by 1000 each turn, so
                // nearly every command differs from the last.
                brake::operate({i % 4, 10.0, 1000.0 * i, 0.0, 0.0});
                brake::electroBrake().operate({brake::command::ElectroCheck, 10.0, 0.0});
                // Every 50th turn resets, with the argument alternating: true at 0, false at 50,
                // true at 100.
                if (i % 50 == 0) brake::resetBraking(i % 100 == 0);
                platform::sleepMs(1);
            }
        },
        {.name = "controller"});
    brake::recupTestV0 = 60.0;
    brake::recupTestMaxF = 100.0;
    // Raised last, once the speed and force of the request are set.
    brake::recupTestRequest = 1;
    auto& director = brake::theBrakerDirector();
    bool isTime = false;
    const double until = platform::counterSeconds() + 2.5;
    while (platform::counterSeconds() < until) {
        (void)brake::directorText();
        (void)brake::isBrakingActivity();
        (void)brake::isBrakingStart();
        (void)brake::isElectroBrakeActive();
        (void)director.getTargetText();
        (void)director.getTargetSpeed();
        (void)director.getExpectedBrake();
        (void)director.getCountdown(isTime);
        (void)brake::electroBrake().shownVst();
        (void)brake::electroBrake().stateText();
        (void)brake::isTestRecupActive();
        platform::sleepMs(1);
    }
    // The controller ends first, so no command arrives while the director and the test are being
    // stopped.
    stop = true;
    EXPECT_TRUE(controller.join(5000));
    // One time span covers both stops, so together they must take less than 3 s.
    const double before = platform::counterSeconds();
    brake::stopTestRecup();
    brake::stopDirector();
    EXPECT_LT(platform::counterSeconds() - before, 3.0) << "the threads wake from their waits and end";
    // The request is a global and would otherwise stay raised for later tests in the process.
    brake::recupTestRequest = 0;
    sensors::setEmulation(false);
}

}  // namespace
