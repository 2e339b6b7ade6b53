// The pre-trip brake test on the train emulator with the brake controller's thread, on simulated time. With the
// emulator the test's queries advance it and command the brakes under the test's lock, and the emulated unit reports
// its states from inside the controller's issue of each command; the reports go on to the test while it runs.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "controller/pretrip/brd.h"
#include "drivers/emulator/train_emulator.h"
#include "drivers/vora/vora_speed.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "platform/simulation.h"
#include "support/fixture.h"
#include "support/own_process.h"

// The emulator and the controllers are the system's single ones: a process of their own.
KELVO_TEST_IN_OWN_PROCESS(PretripOnEmulator);

namespace {

using controller::BRD;

class PretripOnEmulator : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        kernel::mainSettings().parse("");
        speedObject.publish();  // the speed sensor takes the emulated values only where the speed object is
        TrainEmu::init();
        TrainEmu::trainEmulator().setActive(true);
        TrainEmu::trainEmulator().onTrainChanged(2.0e6);
        os::delay(1.6);  // the emulator's first steps charge the brake line
        brake::thePneumoBrakeController().start();
    }
    void TearDown() override {
        platform::sim::checkLockOrder(false);
        brake::thePneumoBrakeController().stop();
        TrainEmu::shutdown();
        speedObject.stop();
        Fixture::TearDown();
    }

    driver::VORASpeed speedObject;
};

TEST_F(PretripOnEmulator, PassesWithTheTestsLockAndTheCommandLockTakenInOneOrder) {
    // Two threads that take the two locks in opposite orders deadlock when they meet there; the check finds the two
    // orders whether the threads meet or not.
    platform::sim::checkLockOrder(true);
    ASSERT_EQ(controller::theBRD().start(BRD::Pneumo), BRD::Started);
    BRD::Verdicts verdicts;
    for (int i = 0; i < 240 && controller::theBRD().getResult(&verdicts).test != 0; ++i) os::delay(0.5);
    EXPECT_EQ(verdicts.pneumo, BRD::Passed);
    BRD::PneumoDetails steps{};
    controller::theBRD().getPneumoDetails(&steps);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(steps[slot], BRD::Passed) << "braking, lap, release, hold: " << slot;
    const std::vector<std::string> inversions = platform::sim::lockOrderInversions();
    EXPECT_TRUE(inversions.empty()) << inversions.front();
}

}  // namespace
