// The traction process on simulated time with a logic that records what it is handed: only the latest command
// counts, the logic runs again every 2 s without one, and a stop wakes every wait.
#include "condevs/tractor/tractor_process.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "condevs/traction/traction_2zi5d.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"
#include "tractor_world_rig.h"

namespace condevs {
namespace {

// One call of the logic: the simulated time at which it came and the command as the process passed
// it, which may differ from the one posted.
struct Handed {
    double t;
    tractor::CComand command;
};

class RecordingLogic final : public CTractorLogic {
public:
    using CTractorLogic::CTractorLogic;
    std::vector<Handed> handed;

protected:
    // The time is taken at the call itself, so count() can separate the calls before a moment from
    // those after it.
    void _processCmd(const tractor::CComand& cmd) override { handed.push_back({os::time(), cmd}); }
    bool forecastTraction(integrator::ProbegResult&) override { return false; }
    int reset() override { return kNormal; }
    bool setPodkatForce(si::xv&) override { return true; }
};

class TractorProcess : public kelvo::test::Fixture {
protected:
    void TearDown() override {
        process.end();
        Fixture::TearDown();
    }
    // The comparison with `from` is strict, so a call made exactly at that time is left out.
    // Speeds can be compared for equality because the expected value passes through no arithmetic.
    int count(double speed, double from = 0.0) const {
        return static_cast<int>(std::count_if(logic.handed.begin(), logic.handed.end(),
                                              [&](const Handed& h) { return h.command.speed == speed && h.t > from; }));
    }

    // Each member is handed the one above it, so the order of declaration matters: the process is
    // destroyed first, while the logic and the world it depends on still exist.
    test::FakeWorld world;
    RecordingLogic logic{world};
    CTractorProcess process{logic};
};

TEST_F(TractorProcess, OnlyTheLatestOfTwoPostsReachesTheLogic) {
    process.run();
    os::delay(0.1);
    // No time passes between the two posts, so the second replaces the first before the process
    // can take it.
    process.post(tractor::CComand(tractor::stabilisate, 10.0));
    process.post(tractor::CComand(tractor::stabilisate, 20.0));
    os::delay(0.1);
    ASSERT_EQ(logic.handed.size(), 1u);
    EXPECT_EQ(logic.handed[0].command.speed, 20.0);
    EXPECT_EQ(process.read().speed, 20.0);
}

TEST_F(TractorProcess, WithoutNewCommandsTheLogicGetsTheLatestEvery2s) {
    process.run();
    process.post(tractor::CComand(tractor::stabilisate, 10.0));
    os::delay(0.1);
    ASSERT_EQ(count(10.0), 1);
    // Taken after the first call, which is therefore not counted again: the next 10 s hold 10 / 2
    // = 5 repeats, and with the first call that makes at least 6 iterations.
    const double from = os::time();
    os::delay(10.0);
    EXPECT_EQ(count(10.0, from), 5);
    EXPECT_GE(process.iterations(), 6);
}

TEST_F(TractorProcess, AStopEndsTheThreadWhereverItWaits) {
    process.run();
    os::delay(0.5);  // in the wait for a command
    process.end();
    EXPECT_FALSE(process.isRunning());
    // A wait for a command that is ended by the stop does not count as an iteration.
    EXPECT_EQ(process.iterations(), 0);

    process.run();
    os::delay(0.5);
    process.park();
    // Longer than the 2 s between repeats, so the process has had time to come round and park.
    os::delay(3.0);
    ASSERT_TRUE(process.isParked());
    const double before = os::time();
    process.end();  // parked on the run event: woken, not killed
    EXPECT_FALSE(process.isRunning());
    EXPECT_LT(os::time() - before, 1.0);
}

TEST_F(TractorProcess, AParkedProcessGoesOnWhenRunAgain) {
    process.run();
    process.post(tractor::CComand(tractor::stabilisate, 10.0));
    os::delay(0.1);
    process.park();
    os::delay(5.0);
    // The count is taken only after 5 s, when the process has settled; from then on it must not
    // grow.
    const auto handed = logic.handed.size();
    os::delay(5.0);
    EXPECT_EQ(logic.handed.size(), handed) << "a parked process hands nothing on";
    process.run();
    process.post(tractor::CComand(tractor::stabilisate, 30.0));
    os::delay(0.1);
    EXPECT_EQ(count(30.0), 1);
}

TEST_F(TractorProcess, AnInactiveTractionDeviceMakesEveryCommandAReset) {
    theTraction().deactivate();
    process.run();
    process.post(tractor::CComand(tractor::stabilisate, 10.0));
    os::delay(0.1);
    // Switched back on before the assertions: a failed ASSERT leaves the test at once, and the
    // device reached through theTraction() would stay inactive for later tests.
    theTraction().activate();
    ASSERT_FALSE(logic.handed.empty());
    EXPECT_EQ(logic.handed.back().command.kind, tractor::sbros);
    EXPECT_EQ(logic.handed.back().command.speed, 0.0);
}

}  // namespace
}  // namespace condevs
