// The controller:: functions around the controller's life: the neutral answers before it exists and after its
// shut-down, the controller chosen by role, and the start and shut-down of its thread.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "controller/functions.h"
#include "controller/process/controller.h"
#include "controller/process/slave_controller.h"
#include "facades/controller.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "rt/role.h"
#include "support/fixture.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Facade);

namespace {

class Facade : public kelvo::test::Fixture {
protected:
    void TearDown() override {
        controller::destroy();
        rt::setOff();
        Fixture::TearDown();
    }

    static void expectNeutral() {
        EXPECT_FALSE(controller::isAuto());
        EXPECT_TRUE(controller::isShuntingMode());
        EXPECT_TRUE(controller::needPretripTest());
        EXPECT_TRUE(controller::checkReadiness());
        EXPECT_FALSE(controller::isStarted());
        EXPECT_EQ(controller::getStateType(), 0);
        EXPECT_EQ(controller::getStateName(), "");
        const std::unique_ptr<char, decltype(&std::free)> name(controller::getStateName_libsafe(), &std::free);
        EXPECT_STREQ(name.get(), "");
        EXPECT_EQ(controller::getTargetVelocity(), 0.0);
        EXPECT_FALSE(controller::checkNext());
        EXPECT_EQ(controller::getVrtClassName(), "");
        EXPECT_EQ(controller::getStepTimeStats(), "");
        EXPECT_EQ(controller::getBrakeCommand().kind, 0);
        EXPECT_EQ(controller::getBrkTestCoord(), 0.0);  // the end of the route data, and there is no route
        EXPECT_EQ(controller::getRecentSulCause(), 0);
    }
};

TEST_F(Facade, AnswersNeutralValuesBeforeTheControllerAndAfterItsShutDown) {
    expectNeutral();
    EXPECT_EQ(controller::getForwardTrainClearTime(), 999.0);
    controller::switchOff(false);  // nothing to switch off
    EXPECT_FALSE(controller::switchOn());

    controller::init(nullptr);
    ASSERT_NE(controller::mainController(), nullptr);
    EXPECT_EQ(controller::slaveController(), nullptr);
    controller::start();
    EXPECT_TRUE(controller::isStarted());
    EXPECT_TRUE(controller::isShuntingMode());  // until the start-up restores it or the driver leaves it
    controller::setShuntingMode(false);
    EXPECT_FALSE(controller::isShuntingMode());
    os::delay(2.5);
    EXPECT_NE(controller::getStepTimeStats(), "");

    controller::destroy();
    EXPECT_EQ(controller::mainController(), nullptr);
    expectNeutral();
}

TEST_F(Facade, OnADistributedTractionSlaveTheSlaveControllerServesAndMainOnlyAnswersStayNeutral) {
    rt::setSlave();
    controller::init(nullptr);
    ASSERT_NE(controller::slaveController(), nullptr);
    EXPECT_EQ(controller::mainController(), nullptr);
    controller::start();
    EXPECT_TRUE(controller::isStarted());
    controller::setShuntingMode(false);
    EXPECT_FALSE(controller::isShuntingMode());
    EXPECT_EQ(controller::getStateName(), "");
    EXPECT_FALSE(controller::checkNext());

    // A slave controller is stopped at shut-down but stays to answer.
    controller::destroy();
    EXPECT_FALSE(controller::slaveController()->isRunning());
    EXPECT_FALSE(controller::isShuntingMode());
    // A role that changed after the start addresses a controller that was never made.
    rt::setOff();
    EXPECT_TRUE(controller::isShuntingMode());
}

TEST_F(Facade, TheReadyCartridgeIsForgottenWithTheBanAndTheDeadlineIsArmedByTheActiveController) {
    kernel::mainSettings().parse("[controller]\r\nlast_vodadurar_ready_cartridge = 9999\r\n");
    EXPECT_EQ(controller::getLastReadyCartridge(), 9999);
    EXPECT_EQ(controller::getCartridgeMark(), 0);  // no section without units
    controller::init(nullptr);
    controller::setReadyDeadline(os::time());
    EXPECT_NEAR(controller::mainController()->core().deadline(), os::time() + 60.0, 0.01);
    controller::setAutoBan(true);
    EXPECT_EQ(controller::getLastReadyCartridge(), 0);
}

}  // namespace
