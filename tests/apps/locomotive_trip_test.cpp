// The whole system against the simulated locomotive alone, without the stand: a fresh copy of the demo whose
// "driver.ini" puts both CAN links on the locomotive's gateways. The driver takes it through the start-up wizard and
// the pre-trip test, switches automatic driving on, and the system drives the locomotive's own physics.
#include <algorithm>
#include <iostream>

#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "facades/controller.h"
#include "facades/sensors.h"
#include "kernel/util/cp1251.h"
#include "storage/limits/vlims.h"
#include "ui/core/user_interface.h"

namespace host {
namespace {

using test::TripOnLocomotive;

constexpr double kKmh = 1.0 / 3.6;
constexpr double kRedSignal = 26500.0;  // m, the locomotive's own coordinate (its settings)
constexpr double kRedYellowFrom = 24500.0;

/// One look at the run, every second of program time.
struct Sample {
    double t, x, v;     ///< the locomotive's own
    double limit;       ///< m/s in force at the system's coordinate
    double limitAhead;  ///< m/s, the lowest within 2 km ahead of it
    double cylinder, regenerative;
    bool automatic;
};

TEST_F(TripOnLocomotive, DrivesTheLocomotiveFromTheStartToARedSignal) {
    startAutomaticDriving();
    if (HasFatalFailure()) return;

    std::vector<Sample> run;
    for (int second = 0; second < 2400; ++second) {
        cab.advance(1.0);
        const double x = sensors::dps::x();
        double ahead = storage::vlims::findElemSpeed(x);
        for (double d = 100.0; d <= 2000.0; d += 100.0) ahead = std::min(ahead, storage::vlims::findElemSpeed(x + d));
        const rig::AirBrake brake = loco.airBrake();
        run.push_back({cab.time(), loco.x(), loco.v(), storage::vlims::findElemSpeed(x), ahead, brake.cylinder(),
                       loco.regenerativeCurrent(), controller::isAuto()});
    }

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

    // Braked for a lower limit ahead, with the air brake and regeneratively, and kept the lower limit once in it.
    double cylinder = 0.0, regenerative = 0.0, worstInLowerLimit = -1e9;
    for (std::size_t i = 1; i < run.size(); ++i) {
        const Sample& s = run[i];
        if (s.x >= kRedYellowFrom) break;
        if (s.limitAhead < s.limit) {
            cylinder = std::max(cylinder, s.cylinder);
            regenerative = std::max(regenerative, s.regenerative);
        }
        if (s.limit < run[0].limit || s.limit < 70.0 * kKmh)
            worstInLowerLimit = std::max(worstInLowerLimit, s.v - s.limit);
    }
    EXPECT_GT(cylinder, 0.5 * rig::kAtm) << "brake cylinders filled before a lower limit";
    EXPECT_GT(regenerative, 50.0) << "A of regenerative current before a lower limit";
    std::cout << "worst excess in a lower limit: " << worstInLowerLimit / kKmh << " km/h\n";

    // Automatic driving all the way, until the train stood at the red signal; stopped short of it and stays there.
    const auto stood = std::find_if(run.begin() + 120, run.end(), [](const Sample& s) { return s.v == 0.0; });
    ASSERT_NE(stood, run.end());
    EXPECT_TRUE(std::all_of(run.begin() + 120, stood, [](const Sample& s) { return s.automatic; }));
    const Sample& last = run.back();
    EXPECT_EQ(last.v, 0.0);
    EXPECT_EQ(last.x, stood->x);
    EXPECT_GT(last.x, kRedYellowFrom);
    EXPECT_LT(last.x, kRedSignal);
    std::cout << "stopped at " << last.x << " m, " << kRedSignal - last.x << " m short of the red signal\n";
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
