// The simulated equipment keeps its pace through a jump of the clock: one tick, never a burst that catches up.
#include "rig/pacer.h"

#include <gtest/gtest.h>

namespace rig {
namespace {

TEST(Pacer, TicksEveryPeriodAndStartsAgainAfterAJump) {
    Pacer pacer(0.1, 0.0);
    EXPECT_DOUBLE_EQ(pacer.deadline(), 0.1);
    // On time, and a little late: the schedule holds, each tick stands for the time since the last.
    EXPECT_NEAR(pacer.tick(0.1), 0.1, 1e-12);
    EXPECT_NEAR(pacer.deadline(), 0.2, 1e-12);
    EXPECT_NEAR(pacer.tick(0.25), 0.15, 1e-12);
    EXPECT_NEAR(pacer.deadline(), 0.3, 1e-12);
    // The clock starts at 4600 s: one tick of one period, the next a period later.
    EXPECT_NEAR(pacer.tick(4600.0), 0.1, 1e-12);
    EXPECT_NEAR(pacer.deadline(), 4600.1, 1e-9);
    EXPECT_NEAR(pacer.tick(4600.1), 0.1, 1e-9);
    // A clock set back.
    EXPECT_NEAR(pacer.tick(10.0), 0.1, 1e-12);
    EXPECT_NEAR(pacer.deadline(), 10.1, 1e-12);
}

}  // namespace
}  // namespace rig
