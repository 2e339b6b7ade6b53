// The emulated train against the motion model's forecast: coasting over the same stretch from the same start, both
// on the train model's resistance and gradient tables.
#include <gtest/gtest.h>

#include "drivers/emulator/train_emulator.h"
#include "drivers/vora/vora_speed.h"
#include "facades/drivers.h"
#include "integrator/motion/motion.h"
#include "integrator/motion_route.h"
#include "kernel/time/clock.h"

namespace {

using kelvo::test::kmh;
using kelvo::test::kRouteShift;

class EmulatorForecast : public kelvo::test::MotionRouteFixture {
protected:
    void SetUp() override {
        MotionRouteFixture::SetUp();
        setTrain();
        loadRoute(20000, {{0, 300}}, {{0, 20000, kmh(80)}});  // 3 per mille up all the way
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

}  // namespace
