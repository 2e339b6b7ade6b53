// The reaction to the partner's braking to a stop, from the main states of its work-mode messages and from its syncro
// messages: this locomotive brakes to a stop too, unless it already does or stands secured.
#include "rt/commands/remote_extrim_braking.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "brake/pneumo/pneumo_brake_controller.h"
#include "controller/functions.h"
#include "controller/process/controller.h"
#include "controller/process/slave_controller.h"
#include "facades/controller.h"
#include "kernel/logs/log_stream.h"
#include "partner_syncro.h"
#include "rt/connection/connection.h"
#include "rt/messages/train_make_up.h"
#include "rt/role.h"
#include "sensors/pneumatic/pressure_sensor.h"
#include "support/own_process.h"
#include "ui/ui_fixture.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(RemoteExtrimBraking);

namespace {

// In Pa, so 0.52 MPa; driving() puts it into two of the four driver pressures, and 0.0 in its
// place makes the reservoir count as discharged.
constexpr double kChargedReservoir = 520000.0;  // Pa
// Must match the logged wording exactly: brakesToAStop() recognises the reaction by this text.
constexpr const char* kReaction = "Extrim braking received from remote loco";

class RemoteExtrimBraking : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        // Both categories are opened fully because the verdict is read from the log; a line held
        // back by a threshold would look like a missing reaction.
        UiFixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::All);
        logs::get(logs::Tract).setThreshold(logs::All);
    }
    void TearDown() override {
        rt::CRTConnection::instance().shutdown();
        // The table test has already destroyed its last controller when this runs, so a second
        // destroy has to be harmless.
        controller::destroy();
        rt::setOff();
        UiFixture::TearDown();
    }

    /// A standing train, automatic driving on and shunting off, its reservoir charged or empty; no brake command
    /// since.
    void driving(double pers = kChargedReservoir) {
        // Call this after the role is set: the slave test expects a slave controller from it.
        controller::init(nullptr);
        controller::setShuntingMode(false);
        controller::activeController()->core().setAuto(true);
        const double pressures[4] = {0.0, pers, pers, 800000.0};
        sensors::thePressureSensor().setFromDriver(pressures);
        // Overwrites the emergency step of a previous case. Without it, "neither flag" would still
        // find the step that "pst" left and seem to brake.
        brake::thePneumoBrakeController().setCommand({condevs::PneumoCmd::Release, 0.0}, brake::SourceManual);
        // Taken last, so that lines from the setup and from earlier cases are not searched.
        _logFrom = log.text().size();
    }

    // Judges by two independent traces, the brake command and the log line, and fails the test if
    // only one is there. The result itself follows the log.
    bool brakesToAStop() {
        const condevs::PneumoCmd command = brake::thePneumoBrakeController().getCommand();
        // The source counts too: a full step commanded by anyone else is not this reaction.
        const bool emergencyStep = command.kind == condevs::PneumoCmd::Step && command.value == 0.0 &&
                                   brake::thePneumoBrakeController().getSource() == brake::SourceEmergency;
        const std::string text = log.text().substr(_logFrom);
        const bool reacted = text.find(kReaction) != std::string::npos;
        EXPECT_EQ(emergencyStep, reacted) << "the brake command comes with the line";
        if (reacted) {
            // Checked only after a reaction, since in the "already braking" case the test sets
            // this state itself.
            EXPECT_TRUE(controller::isExtrimBraking());
            EXPECT_NE(text.find(" Reset "), std::string::npos) << "the traction device is reset";
            EXPECT_NE(text.find("[command.brakes.rt]"), std::string::npos);
        }
        return reacted;
    }

    kelvo::test::LogCapture log;
    std::size_t _logFrom = 0;
};

rt::CRTMainStates flags(bool emcy, bool pst) {
    rt::CRTMainStates states;
    states.emcy = emcy;
    states.pst = pst;
    return states;
}

TEST_F(RemoteExtrimBraking, TheMasterBrakesToAStopAndLeavesAutomaticDrivingUnlessItAlreadyBrakesOrStandsSecured) {
    rt::setMaster();
    const struct {
        const char* what;
        rt::CRTMainStates partner;
        double pers;
        bool alreadyBraking;
        bool reacts;
    } cases[] = {
        {"emcy", flags(true, false), kChargedReservoir, false, true},
        {"pst", flags(false, true), kChargedReservoir, false, true},
        {"neither flag", flags(false, false), kChargedReservoir, false, false},
        {"already braking to a stop", flags(true, false), kChargedReservoir, true, false},
        {"standing with the reservoir discharged", flags(true, true), 0.0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        driving(c.pers);
        // Has to follow driving(), which creates the controller. It leaves the brake command at
        // Release, so a reaction would still show.
        if (c.alreadyBraking) controller::activeController()->core().setExtrimBraking(true);
        rt::checkRemoteExtrimBraking(c.partner);
        EXPECT_EQ(brakesToAStop(), c.reacts);
        EXPECT_EQ(controller::isAuto(), !c.reacts);
        // driving() does not clear the braking state itself; if "emcy" passed it on, "pst" would
        // count as already braking and not react.
        controller::destroy();
    }
}

TEST_F(RemoteExtrimBraking, ASlaveBrakesToAStopAndKeepsItsAutomaticDrivingForItsMaster) {
    rt::setSlave();
    driving();
    ASSERT_NE(controller::slaveController(), nullptr);
    rt::checkRemoteExtrimBraking(flags(true, false));
    EXPECT_TRUE(brakesToAStop());
    EXPECT_TRUE(controller::isAuto());
}

TEST_F(RemoteExtrimBraking, ASyncroMessageOfABrakingPartnerStopsThisLocomotiveToo) {
    rt::setMaster();
    rt::initTrainRTRoles();
    driving();
    // The flag travels through the 12 written bytes, and the reaction has to come from processing
    // them, as the test makes no direct check call.
    rt::CRTConnection::instance().processSyncroMsg(
        1, kelvo::test::partnerSyncro(rt::CRTConnection::kProtocolVersion, true), rt::kSlaveKind);
    EXPECT_TRUE(brakesToAStop());
    EXPECT_FALSE(controller::isAuto());
}

}  // namespace
