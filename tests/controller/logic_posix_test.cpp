// The screens read the driving logic's texts and targets from other threads while the controller's thread steps it
// (run under ThreadSanitizer by CI).
#include <atomic>

#include <gtest/gtest.h>

#include "controller/logic/controller_logic.h"
#include "fake_logic_world.h"
#include "platform/thread.h"
#include "support/fixture.h"

namespace {

class LogicThreads : public kelvo::test::Fixture {};

TEST_F(LogicThreads, QueriesReadTheLastStepWhileTheNextOneRuns) {
    kelvo::test::FakeLogicWorld world;
    world.speed = 26.0;  // above the braking curve: the speed strategy brakes and fills its texts
    // Driving as distributed-traction master, with the slave's route found equal: every step's cause search reads
    // and resets the grace time that the switch-on sets.
    world.autoDrive = true;
    world.master = true;
    world.off = false;
    controller::ControllerLogic logic(world);
    std::atomic<bool> stop{false};
    std::atomic<long> answered{0};
    platform::Thread reader;
    reader.start(
        [&] {
            while (!stop.load()) {
                const controller::ControllerLogic::Snapshot s = logic.snapshot();
                if (!s.stateName.empty()) ++answered;
                int kind = 0;
                logic.scheduleTarget(kind);
                // What the main controller's switch-on asks and sets from the caller's thread.
                logic.checkNext();
                logic.setRemoteGraceTime(0.0);
            }
        },
        {.name = "screen"});
    // At least 200 steps, and as many more as it takes the reader to be heard from on a busy machine.
    for (long i = 0; i < 200 || (answered.load() < 50 && i < 10000000); ++i) logic.step();
    stop = true;
    EXPECT_TRUE(reader.join(10000));
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(logic.snapshot().speedTargetMode, controller::css_vlim::OverSpeed);
}

}  // namespace
