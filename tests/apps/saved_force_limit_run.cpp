// The locomotive's traction force limit across a restart, through the whole system on the simulated locomotive. The
// first run lowers the limit and saves the traction regulator's parameters, as the service menu's "save" line does;
// the second run, a new process on the same installation, starts with the saved limit and pulls the train away
// under it. tests/apps/runs_on_one_home.sh plays the runs in this order on one copy of the demo and passes its home in
// KELVO_TEST_HOME; on their own the runs mean nothing, so this program is not among the discovered tests. Run directly,
// it plays them through that script itself.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "condevs/params/named_params.h"
#include "condevs/regulator/motor_tables.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "kernel/util/to_int.h"

namespace host {
namespace {

constexpr double kBuiltInLimit = 900000.0;  // N, the parameter set's default
// N: well below the 400 kN and more that the demo train's pull-away takes under the built-in limit, so that the limit
// is what holds the force.
constexpr double kLoweredLimit = 250000.0;
constexpr double kMotors = 12;       // the demo's three sections of four motors
constexpr double kPullAway = 300.0;  // s after the start key: the over-charge window after the test, then traction

/// The home the script gives the runs; run directly, the program has none and plays the runs itself (below).
const char* givenHome() {
    const char* home = std::getenv("KELVO_TEST_HOME");
    return home != nullptr && *home != '\0' ? home : nullptr;
}

class ForceLimitRestart : public test::TripOnLocomotive {
protected:
    ForceLimitRestart()
        : TripOnLocomotive(givenHome() ? Installation::at(givenHome()) : Installation::freshDemoCopy()) {}
    void SetUp() override {
        if (!givenHome()) GTEST_SKIP() << "a run of the sequence that SavedForceLimit plays on one home";
        TripOnLocomotive::SetUp();
    }
    void TearDown() override {
        if (givenHome()) TripOnLocomotive::TearDown();
    }
};

// Run directly, the program plays both runs itself, in their order, on a fresh copy of the installed demo.
TEST(SavedForceLimit, HoldsAfterARestartOfTheSameInstallation) {
    if (givenHome()) GTEST_SKIP() << "one of the runs is playing";
    const std::string command = std::string(KELVO_RUNS_ON_ONE_HOME) + " '" +
                                std::filesystem::read_symlink("/proc/self/exe").string() + "' '" + KELVO_DEMO_ROOT +
                                "' '" + (std::filesystem::temp_directory_path() / "force-limit-restart").string() +
                                "' ForceLimitRestart.TheLoweredLimitIsSaved "
                                "ForceLimitRestart.TheNextStartPullsAwayUnderTheSavedLimit";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST_F(ForceLimitRestart, TheLoweredLimitIsSaved) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    ASSERT_EQ(controller::driverForceLimit(), kBuiltInLimit) << "a fresh installation has the built-in limit";
    controller::setDriverForceLimit(kLoweredLimit);  // as the traction limits dialog and the set-point keys do
    EXPECT_TRUE(condevs::tractionRegParams().save(condevs::kParamFile, condevs::kParamSection));
}

TEST_F(ForceLimitRestart, TheNextStartPullsAwayUnderTheSavedLimit) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    ASSERT_EQ(controller::driverForceLimit(), kLoweredLimit) << "the start read the saved limit";
    passTheTestAndStart();
    if (HasFatalFailure()) return;

    // The force that the regulator's motor table gives the set-point current: what the system asks of the motors.
    double highest = 0.0;
    for (double waited = 0.0; waited < kPullAway; waited += 0.1) {
        cab.advance(0.1);
        highest = std::max(highest, kMotors * condevs::ItoF(util::toInt<int>(loco.tractionSetPoint())));
    }
    std::cout << "highest force asked " << highest / 1000.0 << " kN, limit " << kLoweredLimit / 1000.0 << " kN, "
              << loco.v() * 3.6 << " km/h after " << kPullAway << " s\n";
    EXPECT_EQ(condevs::traction::GetFMax(), kLoweredLimit) << "the traction device's task carries the limit";
    EXPECT_GT(loco.v(), 5.0 / 3.6) << "the train pulled away";
    EXPECT_LE(highest, kLoweredLimit);
    EXPECT_GT(highest, 0.9 * kLoweredLimit) << "the limit, not the train, held the force";
}

}  // namespace
}  // namespace host
