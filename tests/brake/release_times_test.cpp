// The pneumatic brake controller's lap and release times for a locomotive without coaches, standing, with the
// braking settings as built in (first step 0.7 atm, discharge 0.4 atm, shortest lap 3 s).
#include <gtest/gtest.h>

#include "facades/brake.h"

namespace {

TEST(BrakeReleaseTimes, LoneLocomotiveStandingWithBuiltInSettings) {
    const struct {
        const char* name;
        double (*time)();
        double expected;  // s, worked by hand
    } cases[] = {
        {"over-charge: standing without coaches", brake::getZavyshenieTime, 5.0},
        {"lap: 3 s + 0.04 s x 0 coaches, not below 3 s", brake::getPerekrTime, 3.0},
        {"reduction: 0.5 s per 0.1 atm of 0.4 atm", brake::getRazradkaTime, 2.0},
        {"full release: 0.5 s per 0.1 atm of 0.7 atm is 3.5 s, not below 7 s", brake::getFullOtpuskTime, 7.0},
        {"total: 5 + 7 + 3 + 2", brake::getTotalOtpuskTime, 17.0},
        {"longest braking", brake::getMaxBrakeTime, 150.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(c.time(), c.expected) << c.name;
}

}  // namespace
