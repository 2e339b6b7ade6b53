// A short run of the whole system against the simulated locomotive on real threads and real sockets, for the thread
// checker: through the wizard and the pre-trip test until automatic driving has set the train moving. The program
// clock runs ten times faster than real time, as a desk run may.
#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "facades/controller.h"
#include "kelvo/kelvo.h"

namespace host {
namespace {

using test::TripOnLocomotive;

constexpr double kClockScale = 10.0;

TEST_F(TripOnLocomotive, AutomaticDrivingSetsTheTrainMovingOnRealThreads) {
    kelvo::os_timer_setscale(kClockScale);
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    for (int second = 0; second < 120 && loco.v() <= 5.0 / 3.6; ++second) cab.advance(1.0);
    EXPECT_GT(loco.v(), 5.0 / 3.6);
    EXPECT_TRUE(controller::isAuto());
}

}  // namespace
}  // namespace host
