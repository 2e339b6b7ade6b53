// Manual control of distributed traction on simulated time: the sound of each switch-off cause; the refusals of the
// mode before its check runs, off the master without the permission and on the master for the slave's state; and
// what taking the mode does to automatic driving and the traction device when control is not obtained.
#include "rt/remote_control/dp_manual.h"

#include <string>

#include <gtest/gtest.h>

#include "controller/core/service_switches.h"
#include "controller/functions.h"
#include "controller/process/controller.h"
#include "drivers/layer/section_state.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "facades/ui.h"
#include "kernel/util/cp1251.h"
#include "remote_braking.h"
#include "rt/communicators/master_communicator.h"
#include "rt/messages/state_records.h"
#include "rt/role.h"
#include "support/own_process.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(DpManual);

namespace {

using rt::DPManual;

TEST(DpManualSounds, EachSwitchOffCauseHasItsSound) {
    for (const auto& [cause, sound] : {std::pair{5, 615},
                                       {6, 616},
                                       {7, 612},
                                       {9, 619},
                                       {10, 617},
                                       {8, 576},
                                       {0, 576},
                                       {4, 576},
                                       {11, 576},
                                       {26, 576},
                                       {-1, 576},
                                       {255, 576}})
        EXPECT_EQ(static_cast<int>(rt::causeSound(cause)), sound) << "cause " << cause;
}

class DpManual : public kelvo::test::UiFixture {
protected:
    void TearDown() override {
        DPManual::instance().shutdown();
        rt::setOff();
        UiFixture::TearDown();
    }
    static std::string refusal() {
        const auto message = ui::latestUnitMessage();
        return message ? message->caption + "|" + message->text : std::string();
    }
};

TEST_F(DpManual, IsRefusedBeforeItsCheckRunsAndOffTheMasterWithoutThePermission) {
    DPManual& manual = DPManual::instance();
    bool fromSlave = true;
    EXPECT_EQ(manual.checkProhibition(true, fromSlave), 23) << "the check does not run";
    EXPECT_FALSE(fromSlave);
    manual.takeControl();
    EXPECT_EQ(refusal(), std::string("Упр.РТ. запрещено!"_cp) + "| " + std::string("задайте маршрут"_cp));

    rt::setSlave();
    manual.start();
    manual.takeControl();
    EXPECT_EQ(refusal(), std::string("Упр.РТ. запрещено!"_cp) + "| " + std::string("запрет режима"_cp));
    EXPECT_FALSE(rt::isManualControl());
}

// A slave with the display's permission, a known section, no pre-trip test due and shunting off: nothing forbids
// the mode. No locomotive control system answers the request for control.
TEST_F(DpManual, TakingTheModeLeavesAutomaticDrivingAndActivatesTractionEvenWhenControlIsNotObtained) {
    rt::setSlave();
    controller::init(nullptr);  // the slave's controller
    controller::setShuntingMode(false);
    controller::serviceSwitches().pretripTest = false;
    driver::SectionState::instance().setSection(1);
    DPManual& manual = DPManual::instance();
    ASSERT_TRUE(manual.togglePermission());
    for (const bool automatic : {true, false}) {
        condevs::traction::deactivate();
        controller::activeController()->core().setAuto(automatic);
        ASSERT_FALSE(condevs::traction::isActive());
        bool fromSlave = true;
        ASSERT_EQ(manual.checkProhibition(true, fromSlave), 0);

        manual.takeControl();
        EXPECT_FALSE(controller::isAuto());
        EXPECT_TRUE(condevs::traction::isActive()) << "automatic driving was " << automatic;
        EXPECT_FALSE(rt::isManualControl()) << "control not obtained";
    }
    manual.togglePermission();
    controller::destroy();
}

// On the master the slave's state forbids the mode: its switch-off cause (told as the slave's), a slave that does
// not drive automatically, and a route comparison that has not answered yet.
TEST_F(DpManual, OnTheMasterTheSlavesStateRefusesTheMode) {
    rt::setMaster();
    rt::setCommunicator(&rt::CRTMasterCommunicator::instance());
    controller::init(nullptr);
    controller::setShuntingMode(false);
    controller::serviceSwitches().pretripTest = false;
    driver::SectionState::instance().setSection(1);
    DPManual& manual = DPManual::instance();
    manual.start();
    const struct {
        std::uint32_t cause;
        bool slaveDrives;
        int expected;
        bool fromSlave;
        const char* text;
    } cases[] = {
        {8, true, 8, true, "на ведомом срабатывание ККМ"},
        {0, false, 14, false, "вед. не в автовед."},
        {0, true, 15, false, "идет синхронизация"},
    };
    for (const auto& c : cases) {
        rt::CRTSlaveState state;
        state.cause = c.cause;
        state.main.a = c.slaveDrives;
        rt::CRTMasterCommunicator::instance().storeMsgReceived(kelvo::test::bodyOf(state), 1);
        rt::CRTMasterCommunicator::instance().processReceived();
        bool fromSlave = !c.fromSlave;
        EXPECT_EQ(manual.checkProhibition(true, fromSlave), c.expected) << c.text;
        EXPECT_EQ(fromSlave, c.fromSlave) << c.text;
        manual.takeControl();
        EXPECT_EQ(refusal(), std::string("Упр.РТ. запрещено!"_cp) + "| " + util::cp1251::fromUtf8(c.text));
    }
    EXPECT_FALSE(rt::isManualControl());
    rt::setCommunicator(nullptr);
    controller::destroy();
}

}  // namespace
