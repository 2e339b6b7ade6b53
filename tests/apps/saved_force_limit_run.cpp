// The locomotive's traction force limit across a restart, through the whole system on the simulated locomotive. The
// first run lowers the limit and saves the traction regulator's parameters, as the service menu's "save" line does;
// the second run, a new process on the same installation, starts with the saved limit and pulls the train away
// under it. tests/apps/runs_on_one_home.sh plays the runs in this order on one copy of the demo and passes its home in
// KELVO_TEST_HOME; on their own the runs mean nothing, so this program is not among the discovered tests.
#include <algorithm>
#include <cstdlib>
#include <iostream>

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

Installation homeOfTheRuns() {
    const char* home = std::getenv("KELVO_TEST_HOME");
    if (home == nullptr || *home == '\0') throw InstallationError("KELVO_TEST_HOME names no installation");
    return Installation::at(home);
}

class ForceLimitRestart : public test::TripOnLocomotive {
protected:
    ForceLimitRestart() : TripOnLocomotive(homeOfTheRuns()) {}
};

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
