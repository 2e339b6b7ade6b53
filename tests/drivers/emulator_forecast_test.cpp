// The emulated train on the train model's resistance and gradient tables: coasting against the motion model's
// forecast over the same stretch, coasting and standing on the level, and driven by the traction device and braked.
#include <algorithm>

#include <gtest/gtest.h>

#include "condevs/traction/traction_2zi5d.h"
#include "drivers/emulator/train_emulator.h"
#include "drivers/layer/driver_facade.h"
#include "drivers/vora/vora_speed.h"
#include "facades/drivers.h"
#include "integrator/motion/motion.h"
#include "integrator/motion_route.h"
#include "kernel/time/clock.h"
#include "sensors/sensors.h"
#include "support/own_process.h"

// The train emulator and the driver layer start once a process and leave their threads and singletons behind when
// stopped: a second start in the same process finds them broken, and so do the tests after it. A process of its own.
KELVO_TEST_IN_OWN_PROCESS(EmulatorForecast);
KELVO_TEST_IN_OWN_PROCESS(EmulatorOnTheLevel);

namespace {

using kelvo::test::kmh;
using kelvo::test::kRouteShift;

class EmulatorForecast : public kelvo::test::MotionRouteFixture {
protected:
    /// Per mille × 100 along the whole route.
    virtual int grade() const { return 300; }  // 3 per mille up all the way
    void SetUp() override {
        MotionRouteFixture::SetUp();
        setTrain();
        loadRoute(20000, {{0, grade()}}, {{0, 20000, kmh(80)}});
        speedObject.publish();
        TrainEmu::init();
        TrainEmu::trainEmulator().setActive(true);
        TrainEmu::trainEmulator().onTrainChanged(integrator::train::single().getMass());
        os::delay(1.6);
    }
    void TearDown() override {
        TrainEmu::shutdown();
        speedObject.stop();
        MotionRouteFixture::TearDown();
    }
    driver::VORASpeed speedObject;
};

TEST_F(EmulatorForecast, CoastingRunAgreesWithTheForecast) {
    TrainEmu::CTrainEmulator& emu = TrainEmu::trainEmulator();
    const double x0 = kRouteShift + 3000, v0 = 20.0;
    emu.setX(x0);
    emu.setV(v0);
    const double t0 = os::time();
    os::delay(60.0);
    const double elapsed = os::time() - t0;
    const double x = emu.getX(), v = emu.getV();
    integrator::ProbegTask task(x0, v0, integrator::probeg_forward);
    task.setDT(elapsed);
    const integrator::ProbegResult r = integrator::probeg(task, integrator::probeg_lim_stop);
    ASSERT_LT(v, v0 - 1.0) << "the climb takes speed";
    // The emulator steps 0.5 s, the forecast at least 2.01 s: they agree within a step's change of speed.
    EXPECT_NEAR(v, r.end.v, 0.15);
    EXPECT_NEAR(x, r.end.x, 0.15 * elapsed);
}

class EmulatorOnTheLevel : public EmulatorForecast {
protected:
    int grade() const override { return 0; }
};

TEST_F(EmulatorOnTheLevel, ATrainSetTo20MetresASecondCoversThemWhileItsSpeedDecays) {
    TrainEmu::CTrainEmulator& emu = TrainEmu::trainEmulator();
    const double x0 = kRouteShift + 3000;
    emu.setX(x0);
    emu.setV(20.0);
    // Coasting at 72 km/h the running resistance of a freight train is a few hundredths of a m/s² (about 1.5 to 3
    // N/kN): the speed falls steadily but slowly, and the train still covers about 20 m every second.
    double v = 20.0;
    for (int second = 1; second <= 30; ++second) {
        const double x = emu.getX();
        os::delay(1.0);
        EXPECT_NEAR(emu.getX() - x, 20.0, 1.0) << "in second " << second;
        EXPECT_LE(emu.getV(), v) << "in second " << second;
        v = emu.getV();
    }
    EXPECT_LT(v, 20.0 - 30 * 0.010);
    EXPECT_GT(v, 20.0 - 30 * 0.035);
    EXPECT_DOUBLE_EQ(sensors::dps::v(), v) << "the speed sensor reads the emulated speed";
}

TEST_F(EmulatorOnTheLevel, AStandingTrainHasNoAcceleration) {
    TrainEmu::CTrainEmulator& emu = TrainEmu::trainEmulator();
    const double x0 = kRouteShift + 3000;
    emu.setX(x0);
    emu.setV(0.0);
    // The running resistance holds a standing train where it is; it does not pull it back.
    os::delay(3.0);
    EXPECT_EQ(emu.getV(), 0.0);
    EXPECT_EQ(emu.getX(), x0);
    EXPECT_EQ(emu.acceleration(), 0.0);
    EXPECT_EQ(sensors::dps::a(), 0.0) << "the speed sensor reads a standing train";
}

TEST_F(EmulatorOnTheLevel, TheTractionDeviceDrivesTheTrainUpToItsTaskAndTheBrakeSlowsItAgain) {
    // The whole driver layer on the desk (no adapter): its command exchange passes the set-points to the emulator.
    putDemoDictionaries();
    driver::initDrivers();
    driver::startDrivers();
    condevs::start();
    TrainEmu::CTrainEmulator& emu = TrainEmu::trainEmulator();
    emu.setX(kRouteShift + 3000);
    emu.setV(0.0);

    ASSERT_TRUE(condevs::theTraction().activate());
    ASSERT_TRUE(condevs::theTraction().operate(kmh(40), 200000.0, 0, 1200.0));
    double traction = 0.0, braking = 0.0, mostTraction = 0.0;
    for (int second = 0; second < 120; ++second) {
        os::delay(1.0);
        emu.getPartsForces(traction, braking);
        mostTraction = std::max(mostTraction, traction);
    }
    EXPECT_GT(mostTraction, 0.0) << "a traction force";
    const double driven = emu.getV();
    EXPECT_GT(driven, kmh(10)) << "the train of 4000 t gathers speed";

    condevs::theTraction().operate(0.0, 0.0, 0, 1200.0);
    os::delay(20.0);
    const double line = sensors::pressure::Plin(consts::OwnSection);
    emu.pneumatic().operate({condevs::PneumoCmd::Step, 420000.0});
    os::delay(2.0);
    EXPECT_NEAR(line - sensors::pressure::Plin(consts::OwnSection), 2 * 20000.0, 20000.0 * 0.6)
        << "the line falls 0.2 atm a second";
    const double before = emu.getV();
    os::delay(10.0);
    emu.getPartsForces(traction, braking);
    EXPECT_LT(braking, 0.0);
    EXPECT_LT(emu.getV(), before) << "the brake slows the train";

    condevs::shutdown();
    driver::stopDrivers();
}

}  // namespace
