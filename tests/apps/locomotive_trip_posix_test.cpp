// A short run of the whole system against the simulated locomotive on real threads and real sockets, for the thread
// checker: through the start-up wizard to the driving screen, with every unit driver talking to the locomotive, and
// the shut-down. The program clock runs five times faster than real time, as a desk run may.
#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "facades/condevs.h"
#include "facades/drivers.h"
#include "kelvo/kelvo.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(TripOnLocomotive);

namespace host {
namespace {

using test::TripOnLocomotive;

constexpr double kClockScale = 5.0;

TEST_F(TripOnLocomotive, TheSystemStartsOnTheLocomotiveOnRealThreads) {
    kelvo::os_timer_setscale(kClockScale);
    chooseTheRoute();
    if (HasFatalFailure()) return;
    // On real threads a loaded machine (the thread checker, tests side by side) may take longer than the hello's own
    // pace: wait for the answer up to a deadline instead of a fixed time.
    constexpr double kAnswerDeadline = 60.0;  // s of program time
    for (double waited = 0.0; waited < kAnswerDeadline && driver::vora::exchangeState() != 1; waited += 1.0)
        cab.advance(1.0);
    EXPECT_TRUE(condevs::isconnected()) << "the six relays closed";
    EXPECT_EQ(driver::vora::exchangeState(), 1) << "the control system answered the hello";
    EXPECT_NEAR(loco.x(), 1000.0, 1.0) << "the train stands";
}

}  // namespace
}  // namespace host
