/*
 * Drives the cab-signal sensor with light reports on a fake locomotive and checks the light it
 * shows, the light it remembers and the events it raises. The fixture brings the world, the sensor
 * and the event log, so a test sets world fields first and then reports lights. Tests that depend
 * on time pass it with os::delay between reports. The CabSignalRules tests need no sensor, as they
 * call free functions on lights and signal types.
 */
#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/fake_neighbours.h"
#include "sensors/sensors.h"

namespace {

using kelvo::test::EventLog;
using kelvo::test::FakeNeighbours;
using sensors::alsn::Light;

// The base fixture attaches the event log before the test body runs, so the codes include the very
// first light.
struct CabSignal : kelvo::test::SensorFixture<sensors::AlsnSensor> {
    /// The device repeats a light every 0.1 s for a while.
    void report(Light light, double seconds) {
        // Rounding in t decides the count: ten steps of 0.1 add up to just under 1.0, so 1.0 s
        // makes eleven reports, while 0.3 s makes three.
        for (double t = 0.0; t < seconds; t += 0.1) {
            sensor.setLight(light);
            os::delay(0.1);
        }
    }
};

TEST_F(CabSignal, NoCodeCountsOnlyAfterMoreThanThreeSecondsWithoutABreak) {
    report(sensors::alsn::Green, 1.0);
    EXPECT_EQ(events.codes, (std::vector<int>{1}));
    report(sensors::alsn::NoCode, 2.9);
    EXPECT_EQ(sensor.light(), sensors::alsn::Green);
    // Had the wait not started again here, the next 2.9 s would add to the first 2.9 s and pass
    // the limit.
    report(sensors::alsn::Green, 0.3);  // the code comes back: the wait starts again
    report(sensors::alsn::NoCode, 2.9);
    EXPECT_EQ(sensor.light(), sensors::alsn::Green);
    // 2.9 s and 0.3 s of unbroken NoCode make about 3.2 s, which is past the limit of 3 s.
    report(sensors::alsn::NoCode, 0.3);
    EXPECT_EQ(sensor.light(), sensors::alsn::NoCode);
    EXPECT_EQ(sensor.previousLight(), sensors::alsn::Green);
    // One event is for the first green and one for the accepted NoCode. The green that came back
    // raised none, because the shown light had never changed.
    EXPECT_EQ(events.codes, (std::vector<int>{1, 1}));
}

TEST_F(CabSignal, AWhiteLightIsRememberedAsGreen) {
    // The signal lies far ahead of coordinate 0, so the rule that forgets the previous light
    // cannot interfere.
    world.signalAhead = 1200.0;
    sensor.setLight(sensors::alsn::White);
    sensor.setLight(sensors::alsn::Yellow);
    EXPECT_EQ(sensor.previousLight(), sensors::alsn::Green);
    sensor.setLight(sensors::alsn::RedYellow);
    EXPECT_EQ(sensor.previousLight(), sensors::alsn::Yellow);
}

TEST_F(CabSignal, ThePreviousLightIsForgottenWellBeyondTheSignalAhead) {
    world.signalAhead = 1000.0;
    world.coordinate = 900.0;
    sensor.setLight(sensors::alsn::Green);
    sensor.setLight(sensors::alsn::Yellow);
    world.drivingSpeed = 10.0;
    world.coordinate = 1040.0;  // 4 s at 10 m/s beyond the signal, not more
    sensor.setLight(sensors::alsn::Yellow);
    EXPECT_EQ(sensor.previousLight(), sensors::alsn::Green);
    // At 10 m/s the limit is 1000 + 4 x 10 = 1040 m. Half a metre more makes the previous light
    // equal to the current one, Yellow.
    world.coordinate = 1040.5;
    sensor.setLight(sensors::alsn::Yellow);
    EXPECT_EQ(sensor.previousLight(), sensors::alsn::Yellow);
}

TEST_F(CabSignal, EmulationTakesOnlyTheEmulatedLight) {
    sensor.emuSetLight(sensors::alsn::Red);
    EXPECT_EQ(sensor.light(), sensors::alsn::NoCode);
    sensor.setEmulation(true);
    sensor.setLight(sensors::alsn::Yellow);
    sensor.emuSetLight(sensors::alsn::Red);
    EXPECT_EQ(sensor.light(), sensors::alsn::Red);
    // The ignored reports, one before emulation and one from the device during it, left no event
    // behind.
    EXPECT_EQ(events.codes, (std::vector<int>{1}));
}

TEST(CabSignalRules, PermissiveLights) {
    using sensors::alsn::isPermissiveBefore;
    EXPECT_TRUE(isPermissiveBefore(sensors::alsn::Green, sensors::alsn::Block));
    EXPECT_FALSE(isPermissiveBefore(sensors::alsn::White, sensors::alsn::EntrySemiAutoEndNoCorrection));
    EXPECT_TRUE(isPermissiveBefore(sensors::alsn::White, sensors::alsn::BlockSemiAuto));
    EXPECT_TRUE(isPermissiveBefore(sensors::alsn::White, sensors::alsn::EntrySemiAutoEnd));
    EXPECT_FALSE(isPermissiveBefore(sensors::alsn::Yellow, sensors::alsn::BlockSemiAuto));
}

TEST(CabSignalRules, TheLightCodeOfThePartnerLocomotiveSendsGreenAsYellow) {
    for (int light = 0; light <= 5; ++light) {
        const int back = sensors::alsn::codeToLight(sensors::alsn::lightToCode(static_cast<Light>(light)));
        // Green and Yellow share a code, so the way back cannot tell them apart and yields Yellow.
        EXPECT_EQ(back, light == sensors::alsn::Green ? static_cast<int>(sensors::alsn::Yellow) : light) << light;
    }
    // A value outside 0 to 5 passes through both conversions unchanged.
    EXPECT_EQ(sensors::alsn::lightToCode(static_cast<Light>(9)), 9);
    EXPECT_EQ(sensors::alsn::codeToLight(9), 9);
}

TEST(CabSignalRules, TextsOfLightsAndSignals) {
    EXPECT_EQ(sensors::alsn::lightStatusString(true, true, sensors::alsn::Yellow), "ГМжелт"_cp);
    EXPECT_EQ(sensors::alsn::lightStatusString(false, false, sensors::alsn::NoCode), "???");
    EXPECT_EQ(sensors::alsn::lightToChar(sensors::alsn::Red), 'r');
    // The character is a single CP1251 byte, hence the escape instead of a letter typed in the
    // UTF-8 source.
    EXPECT_EQ(sensors::alsn::lightToChar(sensors::alsn::Green), '\xE7');  // "з"
    EXPECT_EQ(sensors::alsn::signalTypeAsString(9), "вх. кнц ПАБ без корр."_cp);
    EXPECT_EQ(sensors::alsn::signalTypeAsString(13), "X");
    EXPECT_TRUE(sensors::alsn::isPABEnd(9) && !sensors::alsn::isPABSvetofor(9));
    EXPECT_TRUE(sensors::alsn::isVhodnoy(8) && sensors::alsn::isVyhodnoy(7) && !sensors::alsn::isVyhodnoy(8));
}

}  // namespace
