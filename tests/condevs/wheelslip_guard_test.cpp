// The wheel-slip guard: the spread of the armature currents, the wheel-spin record and the stop of its thread.
#include <gtest/gtest.h>

#include "condevs/wheelslip/whlsp_grd.h"
#include "facades/condevs.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace condevs {
namespace {

struct WheelslipGuard : kelvo::test::Fixture {};

TEST(WheelslipSpread, CurrentsMoreThan150AApartMeanASlip) {
    for (const auto& [spread, slipping] : {std::pair{0.0, false}, {150.0, false}, {150.1, true}})
        EXPECT_EQ(isIarmSpread(400.0 + spread, 400.0), slipping) << spread << " A";
}

TEST_F(WheelslipGuard, KeepsTheLatestWheelspinInput) {
    WhlspGrd guard;
    guard.setWheelspin(true);
    guard.setWheelspin(true);
    EXPECT_TRUE(guard.isWheelspin());
    guard.setWheelspin(false);
    EXPECT_FALSE(guard.isWheelspin());
    setWheelspin(true);  // the sensor's call reaches the one guard
    EXPECT_TRUE(theWhlspGrd().isWheelspin());
}

TEST_F(WheelslipGuard, AStopWaitsForThePauseInProgress) {
    WhlspGrd guard;
    guard.startTask();
    os::delay(0.2);
    guard.stop();
    EXPECT_FALSE(guard.isRunning());
    guard.startTask();
    guard.suspend();
    os::delay(1.0);
    guard.stop();  // also when suspended with the controller
    EXPECT_FALSE(guard.isRunning());
}

}  // namespace
}  // namespace condevs
