// The whole system against the simulated locomotive alone, without the stand: a fresh copy of the demo whose
// "driver.ini" puts both CAN links on the locomotive's gateways. The driver takes it through the start-up wizard and
// the pre-trip test, switches automatic driving on, and the system drives the locomotive's own physics.
#include <algorithm>
#include <iostream>
#include <iterator>

#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "facades/controller.h"
#include "facades/sensors.h"
#include "kernel/util/cp1251.h"
#include "storage/limits/vlims.h"
#include "support/own_process.h"
#include "ui/core/user_interface.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(TripOnLocomotive);
KELVO_TEST_IN_OWN_PROCESS(LastPartOnLocomotive);

namespace host {
namespace {

using test::kKmh;
using test::LastPartOnLocomotive;
using test::TripOnLocomotive;

constexpr double kRedSignal = 26500.0;  // m, the locomotive's own coordinate (its settings)
constexpr double kRedYellowFrom = 24500.0;
constexpr double kOverSpeedMargin = 2.5 * kKmh;  // automatic driving warns beyond it
constexpr double kStoppedBelow = 1.0 * kKmh;     // the speed sensor's standstill
// The control system's command record: code first; 0x32 is a regenerative set-point.
constexpr std::uint8_t kRegenerativeSetPoint = 0x32;
constexpr double kCurrentFallTime =
    5.0;  // s for the largest regenerative current to fall to 0 after its last set-point
// The speed may fall by this much in the second between two samples as the train comes to a stand.
constexpr double kOneSecondOfBraking = 0.5;  // m/s
constexpr std::ptrdiff_t kSettling = 30;     // samples (s) for a train below 1 km/h to come to a stand
// Samples (s) of the final stand at the line's end: many times the 95 s after which a released train started again.
constexpr std::size_t kFinalStand = 900;

/// One look at the run, every second of program time.
struct Sample {
    double t, x, v;     ///< the locomotive's own
    double limit;       ///< m/s in force at the system's coordinate
    double limitAhead;  ///< m/s, the lowest within 2 km ahead of it
    double cylinder, regenerative;
    bool automatic;
};

/// Samples the run every second of program time for `seconds`.
std::vector<Sample> drive(LibraryCab& cab, const rig::SimulatedLocomotive& loco, int seconds) {
    std::vector<Sample> run;
    for (int second = 0; second < seconds; ++second) {
        cab.advance(1.0);
        const double x = sensors::dps::x();
        double ahead = storage::vlims::findElemSpeed(x);
        for (double d = 100.0; d <= 2000.0; d += 100.0) ahead = std::min(ahead, storage::vlims::findElemSpeed(x + d));
        const rig::AirBrake brake = loco.airBrake();
        run.push_back({cab.time(), loco.x(), loco.v(), storage::vlims::findElemSpeed(x), ahead, brake.cylinder(),
                       loco.regenerativeCurrent(), controller::isAuto()});
    }
    return run;
}

/// The highest speed over the limit in force wherever the limit is below `below`. @return m/s
double worstExcessUnder(const std::vector<Sample>& run, double below) {
    double worst = -1e9;
    for (const Sample& s : run)
        if (s.limit < below) worst = std::max(worst, s.v - s.limit);
    return worst;
}

/// Whether a switch-off cause was announced ("откл управления!") among the newest messages.
bool switchOffAnnounced() {
    for (int n = 0; n < static_cast<int>(ui::UserInterface::kHistorySize); ++n)
        if (ui::UserInterface::getMessage(n).caption == std::string("откл управления!"_cp)) return true;
    return false;
}

TEST_F(TripOnLocomotive, DrivesTheLocomotiveFromTheStartToARedSignal) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    const std::vector<Sample> run = drive(cab, loco, 2400);

    // Started: moving within two minutes, under automatic driving.
    ASSERT_TRUE(run[120].automatic);
    EXPECT_GT(run[120].v, 5.0 * kKmh);

    // Held a speed: somewhere 2 km in which the speed stayed within 3 km/h, above 30 km/h.
    bool held = false;
    for (std::size_t i = 0; i < run.size() && !held; ++i)
        for (std::size_t j = i, low = i, high = i; j < run.size(); ++j) {
            if (run[j].v < run[low].v) low = j;
            if (run[j].v > run[high].v) high = j;
            if (run[high].v - run[low].v > 3.0 * kKmh || run[low].v < 30.0 * kKmh) break;
            if (run[j].x - run[i].x >= 2000.0) {
                held = true;
                break;
            }
        }
    EXPECT_TRUE(held);

    // The 60 km/h limit lies on the climb to Сосновка, which slows the train into it: kept within the over-speed
    // margin of automatic driving with the air brake enabled.
    const std::vector<Sample> beforeTheSignals(
        run.begin(), std::find_if(run.begin(), run.end(), [](const Sample& s) { return s.x >= kRedYellowFrom; }));
    const double worst = worstExcessUnder(beforeTheSignals, 70.0 * kKmh);
    EXPECT_LT(worst, kOverSpeedMargin) << "worst excess in a lower limit";
    std::cout << "worst excess in a lower limit: " << worst / kKmh << " km/h\n";

    // Automatic driving all the way, until the train counted as stopped (below 1 km/h) under the red-yellow or red
    // light: that ends it without a cause. Stopped short of the red signal and stays there.
    const auto off = std::find_if(run.begin() + 120, run.end(), [](const Sample& s) { return !s.automatic; });
    ASSERT_NE(off, run.end()) << "automatic driving ends at the stop";
    EXPECT_GT(off->x, kRedYellowFrom);
    EXPECT_LT(std::prev(off)->v, kStoppedBelow + kOneSecondOfBraking) << "still moving when automatic driving ended";
    EXPECT_FALSE(switchOffAnnounced()) << "no switch-off cause";
    ASSERT_GT(run.end() - off, kSettling);
    const Sample& last = run.back();
    EXPECT_EQ(last.v, 0.0);
    EXPECT_EQ(last.x, off[kSettling].x) << "stays where it stopped";
    EXPECT_LT(last.x, kRedSignal);
    std::cout << "stopped at " << last.x << " m, " << kRedSignal - last.x << " m short of the red signal\n";
}

// Where no climb slows the train, automatic driving must brake it into each lower limit and stop it at the end of
// the line. The air brake stops it some 280 m short of the buffer stops; released, it starts again under the braking
// curve and closes in (a creep on, a stand) until the curve, tabulated every 20 m, gives 0 short of them. The run is
// judged over a long stand after the last creep.
TEST_F(LastPartOnLocomotive, BrakesForTheLimitsAndStopsAtTheEndOfTheLine) {
    chooseTheRoute();
    if (HasFatalFailure()) return;
    // The KLUB-U's satellite position has put the system's coordinate at the locomotive.
    passTheTestAndStart();
    if (HasFatalFailure()) return;
    const std::vector<Sample> run = drive(cab, loco, 3600);

    double cylinder = 0.0, regenerative = 0.0;
    for (const Sample& s : run)
        if (s.limitAhead < s.limit) {
            cylinder = std::max(cylinder, s.cylinder);
            regenerative = std::max(regenerative, s.regenerative);
        }
    EXPECT_GT(cylinder, 0.5 * rig::kAtm) << "brake cylinders filled before a lower limit";
    EXPECT_GT(regenerative, 50.0) << "A of regenerative current before a lower limit";
    const double worst = worstExcessUnder(run, 70.0 * kKmh);
    EXPECT_LT(worst, kOverSpeedMargin) << "worst excess in a lower limit";
    std::cout << "worst excess in a lower limit: " << worst / kKmh << " km/h\n";

    EXPECT_TRUE(std::all_of(run.begin(), run.end(), [](const Sample& s) { return s.automatic; }));
    const Sample& last = run.back();
    EXPECT_EQ(last.v, 0.0);
    EXPECT_EQ(last.x, run[run.size() - 1 - kFinalStand].x) << "stays where it stopped";
    EXPECT_LT(last.x, test::kBufferStops);
    // The circuit that the system takes apart brakes no more: the regenerative current flows only while the
    // system keeps sending regenerative set-points.
    const std::vector<rig::SimulatedLocomotive::Heard> commands = loco.heard(rig::cob::kCommand);
    for (const Sample& s : run) {
        if (s.regenerative <= 0.0) continue;
        const bool asked = std::any_of(commands.begin(), commands.end(), [&](const auto& c) {
            return !c.data.empty() && c.data[0] == kRegenerativeSetPoint && c.time <= s.t &&
                   c.time > s.t - kCurrentFallTime;
        });
        ASSERT_TRUE(asked) << s.regenerative << " A of regenerative current at " << s.x << " m, t " << s.t
                           << " s, with no regenerative set-point in the last " << kCurrentFallTime << " s";
    }
    std::cout << "stopped at " << last.x << " m, " << test::kBufferStops - last.x << " m short of the buffer stops\n";
}

/// Drives for a minute after the start key.
void driveAMinute(LibraryCab& cab) {
    cab.advance(60.0);
    ASSERT_TRUE(controller::isAuto());
}

TEST_F(TripOnLocomotive, ASilentControlSystemWarnsTheDriver) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;
    driveAMinute(cab);
    if (HasFatalFailure()) return;
    const std::size_t soundsBefore = loco.sounds().size();
    loco.setControlSystemSilent(true);
    cab.advance(4.0);
    const auto sounds = loco.sounds();
    EXPECT_NE(std::find(sounds.begin() + static_cast<std::ptrdiff_t>(soundsBefore), sounds.end(), 576), sounds.end())
        << "the cab unit was told to play 576";
    // The speed data fall silent with the rest, so the data monitor's warning may come after this one.
    bool warned = false;
    for (int n = 0; n < 5 && !warned; ++n) {
        const ui::CUIMessageRecord message = ui::UserInterface::getMessage(n);
        warned = message.caption == std::string("Внимание!"_cp) && message.text == std::string(" нет связи с VORA"_cp);
    }
    EXPECT_TRUE(warned) << "the popup \"нет связи с VORA\"";
}

TEST_F(TripOnLocomotive, MovingTheBrakeValveOrOpeningTheRelaysEndsAutomaticDriving) {
    for (const bool valve : {true, false}) {
        SCOPED_TRACE(valve ? "brake valve" : "relays");
        if (valve) {
            startAutomaticDriving();
        } else {
            cab.advance(5.0);
            cab.postKey(ui::Key::Start);
        }
        if (HasFatalFailure()) return;
        driveAMinute(cab);
        if (HasFatalFailure()) return;
        if (valve)
            loco.setBrakeValve(rig::SimulatedLocomotive::BrakeValve::Service);
        else
            loco.setRelaysClosed(false);
        cab.advance(3.0);
        EXPECT_FALSE(controller::isAuto());
        loco.setBrakeValve(rig::SimulatedLocomotive::BrakeValve::Running);
        loco.setRelaysClosed(true);
    }
}

}  // namespace
}  // namespace host
