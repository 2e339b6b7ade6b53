/*
 * Drives a pressure sensor, its brake line fall detection, a tightness meter and a brake valve
 * sensor with made-up readings, and checks the values, states and event codes that come out. In
 * the shared fixture a driver record enters the sensor, which passes the main reservoir pressure
 * on to the meter; waits between records supply the time from which slopes and durations are
 * computed. Other tests feed the detector, the meter or the valve sensor directly. Tightness
 * references live in the main settings, so some tests write them there before the meter's update.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "sensors/fake_neighbours.h"
#include "sensors/pneumatic/drop_detector.h"
#include "sensors/pneumatic/kkm_sensor.h"
#include "sensors/pneumatic/pressure_sensor.h"
#include "support/installation.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Pressures);

namespace {

using kelvo::test::EventLog;
using kelvo::test::FakeNeighbours;

// One unit is taken as exactly 100000 Pa, not 101325, so values mix freely with raw pascals:
// atm(8.85) is the 885000.0 used further down.
constexpr double atm(double value) {
    return value * 100000.0;
}

// Member order matters: the meter takes the world, and the sensor takes both, by the time each is
// constructed.
struct Pressures : kelvo::test::InstallationFixture {
    /// One driver record with the given brake line and main reservoir, then `dt` seconds.
    void feed(double line, double reservoir, double dt = 0.1) {
        // Slots are brake cylinder, equalizing reservoir, brake line, main reservoir, as the first
        // test reads them back. The wait comes after the record, so `dt` separates this record
        // from the next one.
        const double record[4] = {0.0, atm(5.0), line, reservoir};
        sensor.setFromDriver(record);
        os::delay(dt);
    }
    FakeNeighbours world;
    sensors::TMSolidityMeter meter{world};
    sensors::PressureSensor sensor{world, meter};
    EventLog events;
};

TEST_F(Pressures, OneBrakeLineWhateverTheValidSection) {
    const double record[4] = {atm(1.5), atm(5.0), atm(4.9), atm(8.8)};
    sensor.setFromDriver(record);
    EXPECT_EQ(sensor.Pcyl(consts::OwnSection), atm(1.5));
    EXPECT_EQ(sensor.Pers(), atm(5.0));
    EXPECT_EQ(sensor.Plin(consts::OtherSection), atm(4.9));
    EXPECT_EQ(sensor.Pmrs(), atm(8.8));
    try {
        // 2 is neither section. The message is compared as well, so the exception must come from
        // this getter's own check.
        sensor.Plin(static_cast<consts::TSection>(2));
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "PressureSensor::Plin: incorrect section");
    }
    EXPECT_THROW(sensor.emuSetPcyl(0.0, static_cast<consts::TSection>(-1)), std::exception);
}

TEST_F(Pressures, EmulationIgnoresTheDriverAndTakesTheEmulatedValues) {
    sensor.setEmulation(true);
    feed(atm(4.0), 800000.0);
    EXPECT_EQ(sensor.Plin(consts::OwnSection), 0.0);
    sensor.emuSetPlin(atm(5.2), consts::OwnSection);
    sensor.emuSetPmrs(atm(9.0));
    EXPECT_EQ(sensor.Plin(consts::OwnSection), atm(5.2));
    EXPECT_EQ(sensor.Pmrs(), atm(9.0));
    sensor.setEmulation(false);
    // With emulation off again the emulated setter has no effect, so the value is still zero.
    sensor.emuSetPers(atm(1.0));
    EXPECT_EQ(sensor.Pers(), 0.0);
}

TEST_F(Pressures, AFastBrakeLineFallIsToldWhenItStartsAndWhenItEnds) {
    sensor.addListener(&events);
    double line = atm(5.2);
    for (int i = 0; i < 10; ++i) feed(line, atm(9.0));
    EXPECT_TRUE(events.codes.empty());
    // Each step takes 3000 Pa off in 0.1 s. Twenty falling records give a single code 4, because
    // only the start of the fall is told.
    for (int i = 0; i < 20; ++i) feed(line -= 3000.0, atm(9.0));  // 30000 Pa/s for 2 s
    EXPECT_EQ(events.codes, (std::vector<int>{4}));
    EXPECT_TRUE(sensor.isPlinDropping());
    EXPECT_FALSE(sensor.isPmrsDropping());
    // One second of steady records is enough to end the fall, told once as code 6.
    for (int i = 0; i < 10; ++i) feed(line, atm(9.0));
    EXPECT_EQ(events.codes, (std::vector<int>{4, 6}));
    EXPECT_FALSE(sensor.isPlinDropping());
    // The listener is declared last and so destroyed before the sensor, which must not keep its
    // address.
    sensor.removeListener(&events);
}

TEST(DropDetector, KeepsItsFlagsUntilTwoSamplesOfDistinctTimesTellASlope) {
    sensors::DropDetector detector;
    detector.add(atm(5.0), atm(9.0), 100.0);
    EXPECT_FALSE(detector.isLineFalling());
    detector.add(atm(4.0), 800000.0, 100.0);  // the same moment: no slope, no division
    EXPECT_FALSE(detector.isLineFalling());
    // Both pressures lose 10000 Pa in 0.1 s against the sample before, a slope of 100000 Pa/s, so
    // both flags rise together.
    detector.add(atm(3.9), atm(7.9), 100.1);
    EXPECT_TRUE(detector.isLineFalling());
    EXPECT_TRUE(detector.isReservoirFalling());
    detector.add(atm(3.9), atm(7.9), 100.1);
    EXPECT_TRUE(detector.isLineFalling());  // the pair of one moment is skipped, the falling one still counts
}

TEST(DropDetector, LooksBackThreeSecondsOnly) {
    sensors::DropDetector detector;
    double t = 100.0;
    // Falling fast for a long time, then one slow pair: 1 of the pairs in the window does not fall.
    for (double p = atm(5.0); p > atm(3.0); p -= 10000.0, t += 0.25) detector.add(p, atm(9.0), t);
    EXPECT_TRUE(detector.isLineFalling());
    detector.add(atm(3.0), atm(9.0), t + 2.0);  // one quiet pair spanning 2 s, then the window ends
    // Three seconds back from here is t + 0.5, while the last fast sample was at t - 0.25. Only
    // the two samples at 3.0 remain, and they do not fall.
    detector.add(atm(3.0), atm(9.0), t + 3.5);
    EXPECT_FALSE(detector.isLineFalling());
}

TEST_F(Pressures, ManualTightnessMeasurementTimesBothFalls) {
    meter.toggle();
    EXPECT_EQ(meter.getState(), sensors::TMSolidityMeter::State::StartRequested);
    feed(atm(5.0), 885000.0, 1.0);
    EXPECT_EQ(meter.getState(), sensors::TMSolidityMeter::State::Measuring);
    // Timing starts at this step pressure, not at the 885000 that started the measurement. The 40
    // s pass before the 850000 record and become t02; the next 90 s, down to 800000, become t05.
    feed(atm(5.0), 870000.0, 40.0);
    EXPECT_EQ(meter.getStepPressure(), 870000.0);
    feed(atm(5.0), 850000.0, 90.0);
    feed(atm(5.0), 800000.0, 0.0);
    EXPECT_EQ(meter.getState(), sensors::TMSolidityMeter::State::Idle);
    const auto result = meter.getResult();
    EXPECT_NEAR(result.t02, 40.0, 0.01);
    EXPECT_NEAR(result.t05, 90.0, 0.01);
    EXPECT_EQ(result.dev02, 0);  // no reference yet
    EXPECT_GT(result.resultTime, 0.0);
    meter.saveReference();
    EXPECT_EQ(kernel::mainSettings().getInt("SolidityMeter", "Solidity_05", 0), 90);
    EXPECT_EQ(meter.getResult().t05Ref, result.t05);
}

TEST_F(Pressures, AStartRequestWithoutAChargedReservoirWaitsForTheKey) {
    meter.toggle();
    // 880000 is still too low, while 885000 starts a measurement in the test above.
    feed(atm(5.0), 880000.0);
    EXPECT_EQ(meter.getState(), sensors::TMSolidityMeter::State::PressureTooLow);
    // Charging the reservoir afterwards does not revive the request.
    feed(atm(5.0), atm(9.0));
    EXPECT_EQ(meter.getState(), sensors::TMSolidityMeter::State::PressureTooLow);
    meter.toggle();
    // A press in Idle requests a start, so ending in Idle here means the first press did not lead
    // there itself.
    meter.toggle();
    EXPECT_EQ(meter.getState(), sensors::TMSolidityMeter::State::Idle);
}

TEST_F(Pressures, TheAutomaticCheckWarnsAtTwentyPercentFromTheStoredReference) {
    struct Case {
        double t05;
        int dev05;
        bool warned;
    };
    // A wait ends a little after its deadline: 78.99 s and 80.99 s measure just above, truncated to -21 % and -19 %.
    for (const Case& c : {Case{78.99, -21, true}, Case{80.99, -19, false}}) {
        // A new world for each case starts the popup count at zero.
        FakeNeighbours w;
        kernel::mainSettings().setDouble("SolidityMeter", "Solidity_05", 100.0);
        // The fraction is lost on reading: against 30.6 a fall of 30 s would be nearly -2 %,
        // against 30 it is 0.
        kernel::mainSettings().setDouble("SolidityMeter", "Solidity_02", 30.6);
        sensors::TMSolidityMeter m(w);  // a fresh start: the references come from the settings
        m.update(890000.0);
        ASSERT_EQ(m.getState(), sensors::TMSolidityMeter::State::AutoCheck);
        // The clock of the first fall starts here; the wait of 30 s gives t02 and the following
        // one gives t05.
        m.update(870000.0);
        os::delay(30.0);
        m.update(850000.0);
        os::delay(c.t05);
        m.update(800000.0);
        const auto automatic = m.getAutoResult();
        EXPECT_TRUE(automatic.done);
        EXPECT_EQ(automatic.dev05, c.dev05) << c.t05;
        EXPECT_EQ(automatic.dev02, 0) << "30 s against a reference read back as 30 s";
        EXPECT_EQ(w.popups.size(), c.warned ? 1u : 0u) << c.t05;
        EXPECT_EQ(m.getState(), sensors::TMSolidityMeter::State::Idle);
    }
}

TEST_F(Pressures, ShuntingWithAPretripTestDueClearsTheReference) {
    kernel::mainSettings().setDouble("SolidityMeter", "Solidity_05", 100.0);
    world.shunting = true;
    world.pretrip = true;
    meter.update(890000.0);
    EXPECT_EQ(meter.getState(), sensors::TMSolidityMeter::State::Idle);
    EXPECT_EQ(meter.getResult().t05Ref, 0.0);
    // The default of -1 tells a stored zero from a key that is absent.
    EXPECT_EQ(kernel::mainSettings().getInt("SolidityMeter", "Solidity_05", -1), 0);
}

TEST_F(Pressures, NoAutomaticCheckWhileMoving) {
    kernel::mainSettings().setDouble("SolidityMeter", "Solidity_05", 100.0);
    world.drivingSpeed = 0.1;
    meter.update(890000.0);
    EXPECT_EQ(meter.getState(), sensors::TMSolidityMeter::State::Idle);
}

TEST(BrakeValve, EveryCallMovesThePreviousPositionAndOnlyAChangeIsTold) {
    FakeNeighbours world;
    sensors::KkmSensor sensor(world);
    EventLog events;
    sensor.addListener(&events);
    // The repeated Running raises no event, which leaves two codes for three calls.
    for (const auto p : {sensors::kkm::Running, sensors::kkm::Running, sensors::kkm::Lap}) sensor.setPosition(p);
    EXPECT_EQ(events.codes, (std::vector<int>{18, 18}));  // from no data to 2, then 3
    EXPECT_EQ(sensor.previousPosition(), sensors::kkm::Running);
    // Setting the same position again still shifts it into the previous one, so both are now Lap.
    sensor.setPosition(sensors::kkm::Lap);
    EXPECT_EQ(sensor.previousPosition(), sensors::kkm::Lap);
    // Emulation was not switched on, so the emulated position is ignored.
    sensor.emuSetPosition(sensors::kkm::Emergency);
    EXPECT_EQ(sensor.position(), sensors::kkm::Lap);
    sensor.removeListener(&events);
}

TEST(BrakeValve, NamesAndGroups) {
    EXPECT_EQ(sensors::kkm::positionAsString(sensors::kkm::Running), "Поездное"_cp);
    // 8 has no name of its own and falls back to the "no data" text.
    EXPECT_EQ(sensors::kkm::positionAsString(static_cast<sensors::kkm::Position>(8)), "Нет данных"_cp);
    EXPECT_EQ(sensors::kkm::positionGroupAsString(sensors::kkm::LapWithFeed), "Перекрыша БП, СП"_cp);
    // Lap is a real position but has no group text, unlike LapWithFeed, so it gets the same
    // fallback.
    EXPECT_EQ(sensors::kkm::positionGroupAsString(sensors::kkm::Lap), "Нет данных"_cp);
    EXPECT_EQ(sensors::kkm::positionAsText(sensors::kkm::NoData), "?????");
}

}  // namespace
