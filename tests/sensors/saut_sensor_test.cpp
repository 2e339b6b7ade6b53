/*
 * Drives a SautSensor built on input, pressure and speed sensors that share one fake world, and
 * checks its condition test, variant selection, recognition and the mapping of codes to brake
 * states. The fixture first writes a pressure record that passes the condition test, so the cases
 * start from a train with nothing failing. The mapping is a static function of three integers and
 * is tested without the fixture.
 */
#include "sensors/saut/saut_sensor.h"

#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"
#include "sensors/dps/dps_sensor.h"
#include "sensors/fake_neighbours.h"
#include "sensors/inputs/misc_sensor.h"
#include "sensors/pneumatic/pressure_sensor.h"
#include "support/installation.h"

namespace {

using kelvo::test::FakeNeighbours;
using Saut = sensors::SautSensor;

/// A standing train with answering devices, charged brakes and the brake device in its running state.
struct SautTest : kelvo::test::InstallationFixture {
    void SetUp() override {
        InstallationFixture::SetUp();
        const double record[4] = {0.0, 520000.0, 520000.0, 900000.0};
        pressures.setFromDriver(record);
    }
    // Members are built in declaration order, so the world and each sensor must stand before the
    // sensors that are constructed from them.
    FakeNeighbours world;
    sensors::MiscSensor inputs{world};
    sensors::TMSolidityMeter meter{world};
    sensors::PressureSensor pressures{world, meter};
    sensors::DpsSensor speed{world};
    Saut saut{world, inputs, pressures, speed};
};

TEST_F(SautTest, TheLastFailedTestConditionWins) {
    // Preset so that the check of variant below can tell a written result from an untouched
    // variable.
    int variant = -5;
    EXPECT_EQ(saut.checkConditions(Saut::kNoCode, variant), Saut::Ok);
    EXPECT_EQ(variant, Saut::UnknownVariant);
    world.drivingSpeed = 0.5;
    EXPECT_EQ(saut.checkConditions(Saut::kNoCode, variant), Saut::Moving);
    world.drivingSpeed = 0.0;
    world.connected = false;
    EXPECT_EQ(saut.checkConditions(Saut::kNoCode, variant), Saut::NotConnected);
    world.connected = true;
    const double low[4] = {0.0, 490000.0, 520000.0, 900000.0};
    pressures.setFromDriver(low);
    EXPECT_EQ(saut.checkConditions(Saut::kNoCode, variant), Saut::LowPressure);
    // The low pressure record stays in force here, so NotRunning shows a later condition replacing
    // the result of an earlier failure.
    world.bduState = 2;
    EXPECT_EQ(saut.checkConditions(Saut::kNoCode, variant), Saut::NotRunning);
    EXPECT_EQ(Saut::checkResultName(Saut::NotRunning), "Нет поездного"_cp);
}

TEST_F(SautTest, SelectingAVariantEvaluatesOnceAndLeavesTheSautSignalOff) {
    inputs.setSautSignal(false);
    saut.select(Saut::SautC);
    EXPECT_EQ(saut.variant(), Saut::SautC);
    EXPECT_EQ(saut.brakeState(), Saut::Hardware);  // no state code comes from any unit
    EXPECT_EQ(Saut::brakeStateName(saut.brakeState()), "АППАРАТНАЯ"_cp);
    EXPECT_FALSE(inputs.isSautSignal());
    // A state set by hand must survive selecting the same variant again; a second evaluation would
    // bring Hardware back, as the first select did.
    saut.setBrakeState(Saut::Passive);
    saut.select(Saut::SautC);
    EXPECT_EQ(saut.brakeState(), Saut::Passive);
}

TEST_F(SautTest, RecognitionWithAllConditionsHoldingReturnsToUnknown) {
    saut.select(Saut::SautCM);
    saut.recognise();
    // Conditions that all hold do not amount to a recognised variant: the result is Ok, yet the
    // SautCM selected before is dropped.
    EXPECT_EQ(saut.checkResult(), Saut::Ok);
    EXPECT_EQ(saut.variant(), Saut::UnknownVariant);
    EXPECT_EQ(Saut::variantName(saut.variant()), "САУТ-неопределен"_cp);
}

TEST(SautRules, BrakeStateOfACode) {
    struct Case {
        int code, variant, device, expected;
    };
    // The same code means different things per variant: with device 4, code 0 is Braking for SautC
    // but Passive for SautCM. The device matters too: code 5 with SautC and device 1 is
    // Unavailable, and code 0 with SautCM changes from Passive at device 4 to Hardware at 5.
    for (const Case& c : {Case{-1, Saut::SautC, 4, Saut::Hardware}, Case{2, Saut::UnknownVariant, 1, Saut::Lap},
                          Case{0, Saut::SautC, 4, Saut::Braking}, Case{7, Saut::SautC, 3, Saut::Passive},
                          Case{1, Saut::SautC, 4, Saut::Unavailable}, Case{5, Saut::SautC, 1, Saut::Unavailable},
                          Case{3, Saut::SautC, 2, Saut::Hardware}, Case{0, Saut::SautCM, 4, Saut::Passive},
                          Case{7, Saut::SautCM, 4, Saut::Braking}, Case{3, Saut::SautCM, 4, Saut::Unavailable},
                          Case{5, Saut::SautCM, 1, Saut::Braking}, Case{0, Saut::SautCM, 5, Saut::Hardware}}) {
        EXPECT_EQ(Saut::brakeStateOf(c.code, c.variant, c.device), c.expected)
            << c.code << " " << c.variant << " " << c.device;
    }
}

}  // namespace
