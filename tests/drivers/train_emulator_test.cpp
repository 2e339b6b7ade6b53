// The train emulator on simulated time: its motion, its mass guard, and its pneumatic brake unit's pressures,
// modes and standstill hold. No route is loaded, so the train model adds no resistance and only the devices act.
#include "drivers/emulator/train_emulator.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "drivers/vora/vora_speed.h"
#include "facades/drivers.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"
#include "support/fixture.h"
#include "support/own_process.h"

// The train emulator starts once a process and keeps its state when stopped, which the suite's later tests find: a
// process of its own.
KELVO_TEST_IN_OWN_PROCESS(Emulator);

namespace TrainEmu {
namespace {

using Cmd = condevs::PneumoCmd;
using Mode = EmuPneumoBrake::Mode;

class Emulator : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        speedObject.publish();  // the speed sensor takes the emulated values only where the speed object is
        TrainEmu::init();
        emulator().setActive(true);
        emulator().onTrainChanged(2.0e6);
        os::delay(1.6);  // the first steps: the clock starts, then the brake unit charges the line
    }
    void TearDown() override {
        TrainEmu::shutdown();
        speedObject.stop();
        Fixture::TearDown();
    }
    CTrainEmulator& emulator() { return trainEmulator(); }
    EmuPneumoBrake& brake() { return emulator().pneumatic(); }

    driver::VORASpeed speedObject;
};

TEST_F(Emulator, TheTrainRunsAtItsSpeedWhenNoForceActs) {
    ASSERT_TRUE(TrainEmu::isActive());
    const double x0 = emulator().getX();
    emulator().setV(20.0);
    os::delay(20.0);
    const double x = emulator().getX();
    // The first active step only starts the clock; every later one adds 20 m/s times its 0.5 s.
    EXPECT_NEAR(x - x0, 20.0 * 20.0, 20.0 * 1.0);
    EXPECT_DOUBLE_EQ(emulator().getV(), 20.0);
    EXPECT_NEAR(sensors::dps::x(), x, 20.0 * 0.6) << "the speed sensor follows the emulator";
}

TEST_F(Emulator, WithoutATrainMassNothingMoves) {
    emulator().onTrainChanged(0.0);
    const double x0 = emulator().getX();
    emulator().setV(10.0);
    os::delay(5.0);
    EXPECT_DOUBLE_EQ(emulator().getX(), x0);
    EXPECT_TRUE(std::isfinite(emulator().getV()));
    EXPECT_TRUE(std::isfinite(sensors::dps::v()));
}

TEST_F(Emulator, ABrakeAtStandstillLeavesTheTrainWhereItIs) {
    const double x0 = emulator().getX();
    brake().operate({Cmd::Step, 300000.0});
    os::delay(8.0);
    double traction = 0.0, braking = 0.0;
    emulator().getPartsForces(traction, braking);
    EXPECT_LT(braking, 0.0);
    EXPECT_EQ(traction, 0.0);
    EXPECT_DOUBLE_EQ(emulator().getV(), 0.0);
    EXPECT_DOUBLE_EQ(emulator().getX(), x0);
}

TEST_F(Emulator, ABrakingLowersTheLineAt20000PaPerSecondToItsTargetThenHolds) {
    brake().operate({Cmd::Step, 460000.0});
    EXPECT_EQ(brake().state(), condevs::PneumoBrkState::Braking);
    EXPECT_EQ(brake().resultingPos(), sensors::kkm::Service);
    os::delay(1.6);
    const double early = sensors::pressure::Plin(consts::OwnSection);
    EXPECT_LT(early, 520000.0);
    EXPECT_GT(early, 520000.0 - 20000.0 * 2.1);
    os::delay(4.0);
    EXPECT_EQ(brake().mode(), Mode::Lap);
    const double held = brake().linePressure();
    EXPECT_LE(held, 460000.0);
    EXPECT_GT(held, 460000.0 - 20000.0 * 0.6);
    os::delay(3.0);
    EXPECT_DOUBLE_EQ(brake().linePressure(), held) << "lap holds the pressure";

    brake().operate({Cmd::Step, 460000.0});
    EXPECT_EQ(brake().mode(), Mode::Lap) << "the same target changes nothing";
}

TEST_F(Emulator, AfterAReleaseAtStandstillTheCylindersHoldTheTrainFor90Seconds) {
    brake().operate({Cmd::Step, 480000.0});
    os::delay(4.0);
    brake().operate({Cmd::Release, 520000.0});
    EXPECT_EQ(brake().resultingPos(), sensors::kkm::Release);
    os::delay(4.0);
    ASSERT_EQ(brake().mode(), Mode::Running);
    EXPECT_EQ(brake().state(), condevs::PneumoBrkState::Running);
    os::delay(1.0);
    EXPECT_DOUBLE_EQ(sensors::pressure::Pcyl(consts::OwnSection), EmuPneumoBrake::kHoldPressure);
    os::delay(EmuPneumoBrake::kHoldMax);
    EXPECT_EQ(brake().mode(), Mode::Idle);
    EXPECT_FALSE(brake().isActive());
    EXPECT_DOUBLE_EQ(sensors::pressure::Pcyl(consts::OwnSection), 0.0);
}

TEST_F(Emulator, ABrakingWithoutAPressureRunsTheLineEmpty) {
    brake().operate({Cmd::QuietStep, 0.0});
    os::delay(30.0);
    EXPECT_EQ(brake().mode(), Mode::Braking);
    EXPECT_DOUBLE_EQ(brake().linePressure(), 0.0);
}

TEST_F(Emulator, TheEmulatedUnitsAnswerWithTheirFixedValues) {
    EXPECT_EQ(driver::vora::controllerPosition(), 4);
    EXPECT_EQ(driver::vora::electroBrakeScheme(), 2) << "no command yet: the traction scheme";
    EXPECT_DOUBLE_EQ(driver::vora::armatureCurrentLimit(), 700.0);
    EXPECT_TRUE(driver::vora::isRequestOpen());
    EXPECT_TRUE(driver::isConnected());
    EXPECT_TRUE(TrainEmu::isEmulatorRunning());
    emulator().setActive(false);
    EXPECT_FALSE(TrainEmu::isActive());
    EXPECT_FALSE(emulator().isActive());
    EXPECT_FALSE(TrainEmu::isEmulatorRunning());
    EXPECT_EQ(driver::vora::controllerPosition(), 0);
}

}  // namespace
}  // namespace TrainEmu
