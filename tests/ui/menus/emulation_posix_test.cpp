// The emulator's switch on real threads: the user-interface task parks and wakes the emulator's thread while it
// integrates, so that the thread sanitizer sees the two meet.
#include <gtest/gtest.h>

#include "drivers/emulator/train_emulator.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"
#include "ui/menus/entries.h"
#include "ui/ui_fixture.h"

namespace {

class EmulatorThreads : public kelvo::test::UiFixture {};

TEST_F(EmulatorThreads, SwitchingTheEmulatorParksAndWakesItsRunningThread) {
    TrainEmu::init();
    TrainEmu::CTrainEmulator& emulator = TrainEmu::trainEmulator();
    emulator.onTrainChanged(4.0e6);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_TRUE(ui::switchEmulator(true));
        emulator.setV(10.0);
        os::delay(1.2);  // two steps of 0.5 s
        const double x = emulator.getX();
        EXPECT_GT(x, 0.0);
        EXPECT_FALSE(ui::switchEmulator(true));
        os::delay(0.3);  // a step under way when it was parked ends; no other begins
        const double parked = emulator.getX();
        os::delay(1.2);
        EXPECT_EQ(emulator.getX(), parked) << "parked";
    }
    TrainEmu::shutdown();
    EXPECT_FALSE(emulator.isRunning());
    sensors::setEmulation(false);
}

}  // namespace
