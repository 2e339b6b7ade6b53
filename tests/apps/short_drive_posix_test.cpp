// A short drive of the whole system against the simulated locomotive on real threads and real sockets, for the
// thread checker: through the start-up wizard and the pre-trip test, automatic driving starts the train, and it stops
// before a red signal a few hundred metres on; then the shut-down. The program clock runs faster than real time, as a
// desk run may.
#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "facades/controller.h"
#include "kelvo/kelvo.h"
#include "support/own_process.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(ShortDriveOnLocomotive);

namespace host {
namespace {

using test::TripOnLocomotive;

// Program time runs at three paces. The start-up loads the route while the user interface's watchdog counts 15 s of
// program time: under the thread checker on a loaded machine that took more than 3 s of real time, so it runs at
// twice real time. The pre-trip test waits for the cartridge unit's answers within 1 s of program time, which a loaded
// machine gives at five times real time but not at ten. The drive waits for nothing so short.
constexpr double kStartUpScale = 2.0;
constexpr double kTestScale = 5.0;
constexpr double kDrivingScale = 10.0;
constexpr double kRedSignal = 1600.0;  // m: the exit signal of the first station
constexpr double kDriveLimit = 400.0;  // s of program time from the start key to the stop

/// From the first station (1000 m) under yellow, red-yellow from 1300 m, the exit signal at 1600 m at red.
rig::LocomotiveSettings shortRun(const std::filesystem::path& dataDir) {
    rig::LocomotiveSettings settings = test::demoLine(dataDir);
    settings.aspects = {{0.0, 3, 60}, {1300.0, 2, 40}, {kRedSignal, 1, 0}};
    return settings;
}

class ShortDriveOnLocomotive : public TripOnLocomotive {
protected:
    ShortDriveOnLocomotive() : TripOnLocomotive(shortRun) {}
};

TEST_F(ShortDriveOnLocomotive, StartsTheTrainAndStopsItBeforeARedSignalOnRealThreads) {
    kelvo::os_timer_setscale(kStartUpScale);
    chooseTheRoute();
    if (HasFatalFailure()) return;
    kelvo::os_timer_setscale(kTestScale);
    passTheTestAndStart();
    if (HasFatalFailure()) return;
    kelvo::os_timer_setscale(kDrivingScale);
    const double start = loco.x();
    double fastest = 0.0;
    for (double waited = 0.0; waited < kDriveLimit && !(fastest > 0.0 && loco.v() == 0.0); waited += 1.0) {
        cab.advance(1.0);
        fastest = std::max(fastest, loco.v());
    }
    EXPECT_GT(fastest, 10.0 / 3.6) << "m/s at the fastest";
    EXPECT_EQ(loco.v(), 0.0) << "stood within " << kDriveLimit << " s" << failureReport();
    EXPECT_GT(loco.x() - start, 200.0) << "m driven";
    EXPECT_LT(loco.x(), kRedSignal) << "stopped short of the red signal";
    cab.advance(2.0);
    EXPECT_FALSE(controller::isAuto()) << "standing under the red-yellow light ends automatic driving";
}

}  // namespace
}  // namespace host
