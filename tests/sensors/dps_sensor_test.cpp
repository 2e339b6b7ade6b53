/*
 * Checks how the sensor turns the distance and speed of a speed object into the train's coordinate
 * and speed. Outside emulation the coordinate is the object's distance plus an offset; setting the
 * coordinate changes the offset, not the distance. In emulation the values come from emuUpdate
 * instead, and on leaving it the offset is worked out anew so that the train does not jump. The
 * remaining tests cover the wheel-speed table and the free function that picks the driving speed.
 */
#include "sensors/dps/dps_sensor.h"

#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "sensors/fake_neighbours.h"

namespace {

using kelvo::test::EventLog;
using kelvo::test::FakeNeighbours;

// The world is declared before the sensor because the sensor is built from it and must not outlive
// it. The log is destroyed first, so it is detached in TearDown.
struct Dps : testing::Test {
    void SetUp() override { sensor.addListener(&events); }
    void TearDown() override { sensor.removeListener(&events); }
    FakeNeighbours world;
    sensors::DpsSensor sensor{world};
    EventLog events;
};

TEST_F(Dps, InitStoresAWheelAndRefusesAnImpossibleOne) {
    sensor.init(1.248, 42);
    EXPECT_NEAR(sensor.distancePerPulse(), 0.0933501817, 1e-10);  // 3.14159265358 x 1.248 m / 42
    std::ostringstream out;
    // The buffer is put back before the checks, so that failure messages reach the real output and
    // std::cout does not keep a pointer to the local stream.
    auto* old = std::cout.rdbuf(out.rdbuf());
    sensor.init(0.0, 0);
    std::cout.rdbuf(old);
    EXPECT_EQ(out.str(), "dps::init:cogs = 0\ndps::init:rim = 0\ndps::init:invalid rim or cogs\n");
    // The refused call left both values of the earlier wheel in place.
    EXPECT_EQ(sensor.rim(), 1.248);
    EXPECT_EQ(sensor.cogs(), 42);
}

TEST_F(Dps, SettingTheCoordinateMovesTheOffsetAndTheTrainRunsOnFromIt) {
    world.distance = 250.0;
    // The offset becomes 1000 - 250 = 750, so the distance of 260 below gives 1010. The flag asks
    // for the event, code 2; the later call with false moves the train silently.
    sensor.setX(1000.0, true);
    EXPECT_EQ(sensor.x(), 1000.0);
    EXPECT_EQ(events.codes, (std::vector<int>{2}));
    world.distance = 260.0;
    EXPECT_EQ(sensor.x(), 1010.0);
    sensor.setX(500.0, false);
    EXPECT_EQ(sensor.x(), 500.0);
    EXPECT_EQ(events.codes.size(), 1u);
}

TEST_F(Dps, SpeedIsScaledByTheCorrectionAndTheKlubKeepsAMovingTrainAboveZero) {
    world.speed = 10.0;
    world.coef = 1.0;  // 3.6 km/h entered by the driver
    // A coefficient of 1.0 gives a factor of 1.045, so 10 m/s reads as 10.45.
    EXPECT_DOUBLE_EQ(sensor.vSensor(), 10.45);
    world.speed = 0.0;
    world.klubValid = true;
    world.klubKmh = 3;
    // The Klub's 3 km/h is not used as the speed. It only proves movement, and the sensor then
    // reports 0.1 km/h, which is 1/36 m/s, times the same factor.
    EXPECT_DOUBLE_EQ(sensor.vSensor(), 1.045 / 36.0);
    world.klubKmh = 0;
    EXPECT_EQ(sensor.vSensor(), 0.0);
}

TEST_F(Dps, WithoutASpeedObjectTheTrainStandsAtItsOffset) {
    world.speedObject = false;
    world.speed = 10.0;
    world.acceleration = 0.3;
    // Without a speed object this distance must not count, or the coordinate would read 3999
    // instead of 3000.
    world.distance = 999.0;
    sensor.setX(3000.0, false);
    EXPECT_EQ(sensor.x(), 3000.0);
    EXPECT_EQ(sensor.vSensor(), 0.0);
    EXPECT_EQ(sensor.a(), 0.0);
    sensor.setEmulation(true);
    sensor.emuUpdate(3100.0, 5.0, 0.1, false);
    EXPECT_EQ(sensor.x(), 3000.0);  // frozen, even in emulation
    EXPECT_EQ(sensor.vSensor(), 5.0);
}

TEST_F(Dps, SwitchingEmulationOnAndOffLeavesTheCoordinateWhereItIs) {
    world.distance = 2000.0;
    world.speed = 12.0;
    // The offset is now 2300 - 2000 = 300.
    sensor.setX(2300.0, false);
    sensor.setEmulation(true);
    EXPECT_EQ(sensor.x(), 2300.0);
    // Emulation starts with a standing train, although the speed object still reports 12 m/s.
    EXPECT_EQ(sensor.vSensor(), 0.0);
    EXPECT_EQ(sensor.a(), 0.0);
    EXPECT_TRUE(events.codes.empty());
    sensor.emuUpdate(2400.0, 8.0, 0.2, false);
    EXPECT_EQ(sensor.x(), 2400.0);
    EXPECT_EQ(sensor.vSensor(), 8.0);
    world.distance = 2050.0;  // the speed object ran on meanwhile; the emulated train counts
    // The new offset is 2400 - 2050 = 350, which keeps the coordinate at 2400 and gives 2410 at a
    // distance of 2060. Leaving emulation raises code 2, while entering it raised nothing.
    sensor.setEmulation(false);
    EXPECT_EQ(sensor.x(), 2400.0);
    EXPECT_EQ(events.codes, (std::vector<int>{2}));
    EXPECT_EQ(sensor.vSensor(), 12.0);
    world.distance = 2060.0;
    EXPECT_EQ(sensor.x(), 2410.0);
}

TEST_F(Dps, TheEmulationSwitchStopsTheEmulatedTrainWhereItIs) {
    world.distance = 2000.0;
    EXPECT_TRUE(sensor.switchEmulation(true));
    EXPECT_EQ(sensor.x(), 2000.0);
    sensor.emuUpdate(2100.0, 8.0, 0.2, false);
    // Switching on again does not reread the speed object, which would put the train back at 2000.
    EXPECT_TRUE(sensor.switchEmulation(true));  // again: the train stops, it does not move
    EXPECT_EQ(sensor.x(), 2100.0);
    EXPECT_EQ(sensor.vSensor(), 0.0);
    EXPECT_EQ(sensor.a(), 0.0);
    EXPECT_FALSE(sensor.switchEmulation(false));
    EXPECT_EQ(sensor.x(), 2100.0);
}

TEST_F(Dps, EmulatedStateIsTakenOnlyInEmulationUnlessForced) {
    sensor.emuUpdate(100.0, 3.0, 0.1, false);
    sensor.setEmulation(true);
    EXPECT_EQ(sensor.vSensor(), 0.0);
    sensor.setEmulation(false);
    // The last argument forces the store outside emulation. The coordinate still comes from the
    // distance and the offset, both 0 here.
    sensor.emuUpdate(100.0, 3.0, 0.1, true);
    EXPECT_EQ(sensor.x(), 0.0);  // stored, but not what the train reads outside emulation
}

TEST_F(Dps, WheelSpeedsByMotorAndByIndex) {
    world.sections = 2;
    const double first[4] = {1, 2, 3, 4}, second[4] = {5, 6, 7, 8}, last[4] = {13, 14, 15, 16};
    sensor.setWheelSpeeds(first, 0);
    sensor.setWheelSpeeds(second, 4);
    sensor.setWheelSpeeds(last, 12);
    // Entries 13 to 16 would be needed and the table ends at 15, so the whole group is dropped.
    // Entry 15 therefore still holds 16.0 below.
    sensor.setWheelSpeeds(first, 13);  // would run past the table
    // Section and motor count from 1: (2 - 1) x 4 + (4 - 1) = entry 7, which holds 8.0.
    EXPECT_EQ(sensor.valueOfMotor(2, 4), 8.0);
    for (const auto& [section, motor] : {std::pair{0, 1}, {3, 1}, {1, 5}})
        EXPECT_EQ(sensor.valueOfMotor(section, motor), -1.0) << section << "/" << motor;
    // Access by index also counts from 1 but covers all 16 entries, even though two sections use
    // just 8 of them.
    EXPECT_EQ(sensor.valueOfIndex(16), 16.0);
    EXPECT_EQ(sensor.valueOfIndex(17), -1.0);
    EXPECT_EQ(sensor.valueOfIndex(0), -1.0);
    sensor.setEmulation(true);
    // The device's speeds are ignored in emulation, so index 1 keeps the 1.0 stored before.
    sensor.setWheelSpeeds(last, 0);
    EXPECT_EQ(sensor.valueOfIndex(1), 1.0);
}

TEST_F(Dps, UnfedValuesReadZero) {
    for (const double value :
         {sensor.v_direct(), sensor.v_mean(), sensor.v_aprox(), sensor.a_direct(), sensor.a_mean(), sensor.a_aprox()})
        EXPECT_EQ(value, 0.0);
    EXPECT_FALSE(sensor.isExternalXUsed());
}

TEST(DrivingSpeed, ThePartnersSpeedCountsOnlyUnderDistributedTractionWithTheSwitchOn) {
    struct Case {
        bool rtOff, switchOn;
        double own, partner, expected;
    };
    // NaN compares false with every number, so a partner without a valid speed must fall back to
    // the own speed.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The partner's 12.0 wins in the first row alone. Switching off either condition gives the own
    // speed, and so does a partner slower than the own locomotive.
    for (const Case& c :
         {Case{false, true, 10.0, 12.0, 12.0}, Case{false, false, 10.0, 12.0, 10.0}, Case{true, true, 10.0, 12.0, 10.0},
          Case{false, true, 10.0, 8.0, 10.0}, Case{false, true, 10.0, nan, 10.0}}) {
        EXPECT_EQ(sensors::dps::drivingSpeed(c.rtOff, c.switchOn, c.own, c.partner), c.expected)
            << c.rtOff << c.switchOn << " " << c.partner;
    }
}

}  // namespace
