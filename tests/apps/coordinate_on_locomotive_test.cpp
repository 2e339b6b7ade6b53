// The train coordinate of the whole system on the simulated locomotive: the locomotive's speed source advances it,
// a coordinate set by hand goes on from its new value, and key 7 on the main screen moves it onto a near signal.
#include <cmath>

#include <gtest/gtest.h>

#include "apps/trip_on_locomotive.h"
#include "facades/sensors.h"
#include "kernel/util/cp1251.h"
#include "support/own_process.h"
#include "ui/core/user_interface.h"

// Each test runs the whole system, which starts once in a process: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(TripOnLocomotive);

namespace host {
namespace {

using test::TripOnLocomotive;

TEST_F(TripOnLocomotive, TheSpeedSourceAdvancesTheCoordinateAndKey7MovesItOntoANearSignal) {
    chooseTheRoute();
    if (HasFatalFailure()) return;

    // 36 km/h for 10 s: 100 m. Two seconds first, so the measured speed stands at 10 m/s when the count begins; the
    // coordinate moves on with each speed record, so either end of the 10 s may fall up to a few metres off.
    loco.holdSpeed(10.0);
    cab.advance(2.0);
    const double x0 = sensors::dps::x();
    cab.advance(10.0);
    EXPECT_NEAR(sensors::dps::x() - x0, 100.0, 5.0);

    // A coordinate set by hand: the next 10 s count on from it.
    sensors::dps::setX(5000.0, false);
    cab.advance(10.0);
    EXPECT_NEAR(sensors::dps::x(), 5100.0, 5.0);

    // Standing. On the route's coordinate (Озёрная at 4500 m) the first signals stand at 5100 m, 7000 m, 9000 m.
    loco.holdSpeed(0.0);
    cab.advance(3.0);
    std::string printed;

    // 200 m short of the signal at 7000 m (1700 m past the one at 5100 m): key 7 puts the train on it.
    sensors::dps::setX(6800.0, false);
    auto failure = play("key up\nwait 1\n", printed);
    ASSERT_FALSE(failure) << failure->reason;
    EXPECT_DOUBLE_EQ(sensors::dps::x(), 7000.0);
    EXPECT_EQ(ui::UserInterface::getMessage(0).text, std::string("Координата изменена"_cp));

    // 1000 m past the signal at 5100 m and 900 m short of the next: too far, the coordinate stays (once the first
    // popup has gone, so that the key reaches the main screen).
    sensors::dps::setX(6100.0, false);
    failure = play("wait 10\nkey up\nexpect \"Светофор далеко\" 2\n", printed);
    EXPECT_FALSE(failure) << failure->reason << "\n" << printed;
    EXPECT_DOUBLE_EQ(sensors::dps::x(), 6100.0);
}

}  // namespace
}  // namespace host
