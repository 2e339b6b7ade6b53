// The traction device and the traction process on real threads: their shut-down during traction, and the roll-up
// target written and read from other threads while the process runs.
#include <atomic>

#include <gtest/gtest.h>

#include "condevs/tractor/tractor_process.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"
#include "support/fixture.h"
#include "traction_device_rig.h"
#include "tractor_world_rig.h"

namespace condevs {
namespace {

// Holds no state, so the device's thread can call it without a lock.
struct SteadyRegulator final : ForceRegulatorPort {
    TR_out regulate(double, double, double, double) override { return {400.0, 0, 10}; }
    void reset() override {}
};

struct TractionThreads : kelvo::test::Fixture {};

TEST_F(TractionThreads, TheDeviceShutsDownPromptlyWhileRegulating) {
    test::FakeDeviceIo io;
    // Puts the lead limit at 1050 A, clear of the regulator's 400 A.
    io.iarmMaxValue = 1000;
    SteadyRegulator force;
    Traction2ZI5D device(-1, 0, io, force);
    device.startTask();
    ASSERT_TRUE(device.operate(15.0, 400000.0, 0, 1200.0));
    // Real time here: the 1 s passive pause and some regulating passes, so the shut-down meets a
    // device at work.
    os::delay(2.0);
    EXPECT_EQ(device.state(), Traction2ZI5D::State::Stab);
    device.shutdown();
    EXPECT_FALSE(device.isRunning());
}

TEST_F(TractionThreads, TheRollUpTargetIsSharedWhole) {
    test::FakeWorld world;
    CTractorLogicReg logic(world);
    CTractorProcess process(logic, 0.01);
    process.run();
    std::atomic<bool> done{false};
    platform::Thread writer;
    writer.start(
        [&] {
            // Both members get the same number, so a read that mixes two writes shows up as x
            // differing from v.
            for (int i = 1; i <= 2000; ++i) logic.setPodkat(i, i);
            done = true;
        },
        {.name = "writer"});
    while (!done) {
        // Taken as one copy; two separate calls could fall on either side of a write and differ
        // without any fault in the sharing.
        const si::xv target = logic.getPodkat();
        ASSERT_EQ(target.x, target.v);
        process.post(tractor::CComand(tractor::stabilisate, 10.0));
    }
    EXPECT_TRUE(writer.join(5000));
    process.end();
    EXPECT_FALSE(process.isRunning());
}

}  // namespace
}  // namespace condevs
