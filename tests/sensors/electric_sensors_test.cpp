/*
 * Checks how motor currents and voltages are stored in tables of 16 entries and read back by
 * section and motor, by index, or as extremes and means. Four entries belong to a section; the
 * section count limits which are in use, and the cab flag decides which end is the own section.
 * Drivers write groups of values, and emulated setters act in emulation alone. Other tests check
 * the values derived from the currents: the low-current test, the scheme state and the forces.
 */
#include <gtest/gtest.h>

#include "sensors/electric/current_sensor.h"
#include "sensors/electric/voltage_sensor.h"
#include "sensors/fake_neighbours.h"

namespace {

using kelvo::test::EventLog;
using kelvo::test::FakeNeighbours;

struct Currents : testing::Test {
    /// Armature current of entry k is 10 k A, field current 100 + k A, for all 16 entries.
    void fillByEntry() {
        // A driver record covers two neighbouring entries, each as armature then field current.
        // The step of 2 therefore fills 0 to 15 without overlap.
        for (unsigned char converter = 0; converter < 16; converter += 2) {
            const double values[4] = {10.0 * converter, 100.0 + converter, 10.0 * (converter + 1),
                                      100.0 + converter + 1};
            sensor.setFromDriver(values, converter);
        }
    }
    FakeNeighbours world;
    sensors::CurrentSensor sensor{world};
};

TEST_F(Currents, TheCabSectionFlagDecidesWhichEndIsTheOwnSection) {
    world.sections = 2;
    fillByEntry();
    // Flag 1 makes entries 4 to 7 the own section, so its motor 1 reads 10 x 4 = 40 A. Flag 0
    // swaps the ends, and field motor 2 of the other section is then entry 5, 105 A.
    world.cabFlag = 1;
    EXPECT_EQ(sensor.Iarm(consts::OwnSection, 1), 40.0);
    EXPECT_EQ(sensor.Iarm(consts::OtherSection, 1), 0.0);
    world.cabFlag = 0;
    EXPECT_EQ(sensor.Iarm(consts::OwnSection, 4), 30.0);
    EXPECT_EQ(sensor.Ifld(consts::OtherSection, 2), 105.0);
    // An unknown flag, a fifth motor or a section outside the enumeration reads -1, which differs
    // from a real current of 0.
    world.cabFlag = 2;
    EXPECT_EQ(sensor.Iarm(consts::OwnSection, 1), -1.0);
    world.cabFlag = 0;
    EXPECT_EQ(sensor.Iarm(consts::OwnSection, 5), -1.0);
    EXPECT_EQ(sensor.Iarm(static_cast<consts::TSection>(2), 1), -1.0);
}

TEST_F(Currents, FiveSectionsUseSixteenMotorsAtMost) {
    // Five sections would need 20 entries, so the motors in use are capped at 16.
    world.sections = 5;
    fillByEntry();
    EXPECT_EQ(sensor.IarmOfMotor(4, 4), 150.0);
    EXPECT_EQ(sensor.IarmOfMotor(5, 1), -1.0);  // entry 16 is beyond the table
    EXPECT_EQ(sensor.IarmMax(), 150.0);
    world.cabFlag = 0;
    EXPECT_EQ(sensor.Iarm(consts::OtherSection, 1), 120.0);  // entries 12..15 are the far end
    EXPECT_EQ(sensor.IarmOfIndex(16), 150.0);
    EXPECT_EQ(sensor.IarmOfIndex(17), -1.0);
}

TEST_F(Currents, ExtremesAndMeanCoverOnlyTheMotorsInUse) {
    world.sections = 1;
    // Before any record arrives the mean is 0.
    EXPECT_EQ(sensor.IarmMean(), 0.0);
    fillByEntry();
    EXPECT_EQ(sensor.IarmMean(), (0.0 + 10.0 + 20.0 + 30.0) / 4);
    EXPECT_EQ(sensor.IarmMin(), 0.0);
    EXPECT_EQ(sensor.IfldMax(), 103.0);
    // The largest current of either kind is meant: the armature reaches 30 A here, the field 103
    // A.
    EXPECT_EQ(sensor.IMax(), 103.0);
    for (const int sections : {0, -2}) {  // a bad section count still scans one section
        world.sections = sections;
        EXPECT_EQ(sensor.IarmMean(), 15.0);
        EXPECT_EQ(sensor.IfldMin(), 100.0);
        EXPECT_EQ(sensor.IarmOfMotor(1, 2), 10.0);
    }
}

TEST_F(Currents, DriverRecordsBeyondTheTableAndInEmulationAreIgnored) {
    const double values[4] = {1, 2, 3, 4};
    // The record needs entries 15 and 16. It is dropped whole, so entry 15, read as index 16,
    // stays 0 as well.
    sensor.setFromDriver(values, 15);
    for (int k = 1; k <= 16; ++k) EXPECT_EQ(sensor.IarmOfIndex(k), 0.0);
    sensor.setEmulation(true);
    sensor.setFromDriver(values, 0);
    EXPECT_EQ(sensor.IarmOfIndex(1), 0.0);
    sensor.setIarm(55.0, 1, 2);  // the unit drivers' direct setter acts in emulation too
    EXPECT_EQ(sensor.IarmOfIndex(2), 55.0);
}

TEST_F(Currents, EmulatedSettersMapThroughTheActiveSection) {
    world.sections = 2;
    sensor.emuSetIarm(300.0, consts::OwnSection, 1);
    EXPECT_EQ(sensor.IarmOfIndex(1), 0.0);  // not in emulation
    sensor.setEmulation(true);
    // The own section of an emulated setter comes from the active section, not from the cab flag.
    // Section 2 starts at entry 4, which is index 5.
    world.active = 2;
    sensor.emuSetIarm(300.0, consts::OwnSection, 1);
    EXPECT_EQ(sensor.IarmOfIndex(5), 300.0);
    // Active section 0 maps to no entry, so the field current is discarded.
    world.active = 0;
    sensor.emuSetIfld(90.0, consts::OwnSection, 1);
    EXPECT_EQ(sensor.IfldMax(), 0.0);
    sensor.emuSetIlin(700.0);
    EXPECT_EQ(sensor.Ilin(), 700.0);
}

TEST_F(Currents, LowCurrentForTheRegenerativeRheostaticScheme) {
    struct Case {
        int scheme;
        double iarm, speedKmh;
        bool expected;
    };
    // Scheme 1 counts as low even at 500 A. Scheme 2 allows up to and including 90 A at
    // standstill, no longer allows 90 A at 3 km/h, and at 50 km/h wants less than 20 A.
    for (const Case& c : {Case{1, 500.0, 0.0, true}, Case{2, 90.0, 0.0, true}, Case{2, 90.0, 3.0, false},
                          Case{2, 90.1, 0.0, false}, Case{2, 19.9, 50.0, true}, Case{2, 20.0, 50.0, false}}) {
        // A fresh world and sensor per row keep the current of one row from leaking into the next.
        FakeNeighbours w;
        w.scheme = c.scheme;
        w.speed = c.speedKmh / 3.6;
        sensors::CurrentSensor s(w);
        s.setIarm(c.iarm, 1, 1);
        EXPECT_EQ(s.isLowCurrentForScheme(), c.expected) << c.scheme << " " << c.iarm << " A " << c.speedKmh;
    }
}

TEST_F(Currents, SchemeCurrentState) {
    struct Case {
        int scheme;
        double iarm, ifld;
        int expected;
    };
    // Scheme 0 looks at the field current and needs more than 40 A for state 1. Scheme 3 looks at
    // the armature current and reaches state 2 from 25 A on. Schemes 1 and 2 give 0 even with 500
    // A in both.
    for (const Case& c : {Case{0, 0.0, 40.0, 0}, Case{0, 0.0, 40.5, 1}, Case{3, 24.9, 0.0, 1}, Case{3, 25.0, 0.0, 2},
                          Case{1, 500.0, 500.0, 0}, Case{2, 500.0, 500.0, 0}}) {
        FakeNeighbours w;
        w.scheme = c.scheme;
        sensors::CurrentSensor s(w);
        s.setIarm(c.iarm, 1, 1);
        s.setIfld(c.ifld, 1, 1);
        EXPECT_EQ(s.electricSchemeCurrentState(), c.expected) << c.scheme << " " << c.iarm << " " << c.ifld;
    }
}

TEST_F(Currents, ForcesFromTheCurrentsFollowThePowerCircuit) {
    // The fake returns this one value for traction and braking alike, so the power circuit alone
    // decides which force is non-zero. The negative sign shows that the magnitude is reported.
    world.force = -250000.0;
    world.tractionScheme = true;
    EXPECT_EQ(sensor.tractionForce(), 250000.0);
    EXPECT_EQ(sensor.recupForce(), 0.0);
    EXPECT_EQ(sensor.recupForceCalc(), -1.0);
    world.tractionScheme = false;
    EXPECT_EQ(sensor.tractionForce(), 0.0);
    EXPECT_EQ(sensor.recupForce(), 250000.0);
}

// This fixture does not attach the log by itself; a test that checks events adds it and removes it
// again.
struct Voltages : testing::Test {
    FakeNeighbours world;
    sensors::VoltageSensor sensor{world};
    EventLog events;
};

TEST_F(Voltages, TheEmulatedContactLineActsAndTellsOnlyInEmulation) {
    sensor.addListener(&events);
    sensor.emuSetUcat(25000.0);
    EXPECT_EQ(sensor.Ucat(), 0.0);
    EXPECT_TRUE(events.codes.empty());
    const double driver = 3000.0;
    sensor.setUcatFromDriver(&driver);
    EXPECT_EQ(sensor.Ucat(), 3000.0);
    sensor.setEmulation(true);
    sensor.emuSetUcat(24000.0);
    // Setting the same voltage again still raises an event, hence two codes 3 below.
    sensor.emuSetUcat(24000.0);
    sensor.setUcatFromDriver(&driver);
    EXPECT_EQ(sensor.Ucat(), 24000.0);
    EXPECT_EQ(events.codes, (std::vector<int>{3, 3}));
    // The log is destroyed before the sensor, so it has to be detached first.
    sensor.removeListener(&events);
}

TEST_F(Voltages, EmulatedMotorVoltageStaysInsideTheTable) {
    world.sections = 2;
    sensor.setEmulation(true);
    // The position checked is section x 4 + motor, here 1 x 4 + 3 = 7 of 8 in use. The entry
    // written is that of motor 3 in section 1.
    sensor.emuSetUeng(700.0, 1, 3);  // position 7: in range, stored at the motor's entry
    EXPECT_EQ(sensor.UengOfMotor(1, 3), 700.0);
    sensor.emuSetUeng(800.0, 2, -1);   // position 7 again, but no such motor
    sensor.emuSetUeng(900.0, -1, 20);  // position 16 is beyond the 8 motors in use
    sensor.emuSetUeng(950.0, 0, 9);    // position 9 as well
    // None of the three rejected values, all above 700, reached an entry in use.
    EXPECT_EQ(sensor.UengMax(), 700.0);
    EXPECT_EQ(sensor.UengMin(), 0.0);
}

TEST_F(Voltages, MotorVoltagesFromTheDriverAndTheirReaders) {
    world.sections = 2;
    const double group[4] = {510, 520, 530, 540};
    // Fills entries 4 to 7, the motors of section 2, so motor 2 of the own section reads 520 with
    // the cab flag at 1.
    sensor.setUengFromDriver(group, 4);
    sensor.setUengFromDriver(group, 13);  // would run past the table
    world.cabFlag = 1;
    EXPECT_EQ(sensor.Ueng(consts::OwnSection, 2), 520.0);
    EXPECT_EQ(sensor.UengOfMotor(2, 4), 540.0);
    EXPECT_EQ(sensor.UengOfMotor(3, 1), -1.0);  // entry 8 is not in use with two sections
    // Section 0 must be refused by itself, as the usual formula would give (0 - 1) x 4 + 3 = -1,
    // an entry before the table.
    EXPECT_EQ(sensor.UengOfMotor(0, 4), -1.0);
    EXPECT_EQ(sensor.Ubat(), -1.0);
    EXPECT_EQ(sensor.UbatOf(1), -1.0);
}

}  // namespace
