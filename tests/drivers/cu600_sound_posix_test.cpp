// The cab unit's sounds on real threads: the controller, the monitors and the screens play sounds from their own
// threads at once, and the unit's busy gate lets one through as if they had come one after another.
#include <gtest/gtest.h>

#include "drivers/cu600/cu600_unit.h"
#include "drivers/demo_node.h"
#include "kernel/task_helpers.h"
#include "kernel/time/clock.h"

namespace driver {
namespace {

class CabSoundThreads : public kelvo::test::DemoNode {};

TEST_F(CabSoundThreads, OfSoundsFromSeveralThreadsAtOnceTheUnitHeardFromNeverTakesMoreThanOne) {
    Cu600Unit unit(*driver);
    unit.init();
    // The unit has not reported its sound state: it counts as busy, and only the first sound in 3 s goes out.
    os::delay(3.1);  // the first one too comes 3 s after the program's start
    constexpr int kSounds = 300;
    kelvo::test::FunctionTask first([&] {
        for (int i = 0; i < kSounds; ++i) unit.playSound(576, 1);
    });
    kelvo::test::FunctionTask second([&] {
        for (int i = 0; i < kSounds; ++i) unit.playSound(563, 1);
    });
    first.start();
    second.start();
    first.join(-1.0);
    second.join(-1.0);
    const auto sent = sentOn(0x1862);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sentOn(0x1863), sent) << "the section is unknown: both units get it";
}

}  // namespace
}  // namespace driver
