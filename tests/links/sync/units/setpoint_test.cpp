// The slave's set-points reported to the master (225, 226) and the master's edits of them (228): the packing, the
// report of an applied edit, the editor's display window and its time-out.
#include <cmath>

#include "../sync_fixture.h"
#include "controller/settings/controller_settings.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "links/sync/units/setpoint_edit.h"
#include "links/sync/units/setpoint_sync.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(SetpointSync);

namespace {

using links::CRTUstavkaSender;
using links::CRTUstavkiRcv;
using links::CRTUstEdit;
using links::CRTUstEditRcv;
using links::Setpoints;
using rt::makeCmdId;

// Plays an edit's whole round trip in one process: the master's editor sends command 228, the
// slave's receiver changes the controller, and the slave's reporter sends the result back in 225
// and 226. The controller is global and stands for the slave's, while the editor works only in the
// master's role, so the role is switched around each report. What the editor shows depends on the
// clock: the edit itself while it is pending or fresh, the slave's report after that.
class SetpointSync : public kelvo::test::SyncFixture {
protected:
    /// The master's editor and report receiver, the slave's edit receiver and reporter.
    void registerBoth() {
        CRTUstEdit::instance().registerUnit(master);
        CRTUstavkiRcv::instance().registerUnit(master);
        CRTUstEditRcv::instance().registerUnit(slave);
        CRTUstavkaSender::instance().registerUnit(slave);
    }
    /// One command of the slave reaches the master.
    rt::CmdId report() {
        // The report is sent in the slave's role, and the master's is restored afterwards because
        // the tests go on with the editor.
        rt::setSlave();
        const rt::CmdId sent = pass(slave, master);
        rt::setMaster();
        return sent;
    }

    kelvo::test::SyncChannel master;
    kelvo::test::SyncChannel slave;
};

TEST_F(SetpointSync, SetpointsTravelInStepsOf10AmperesAnd10Kilonewtons) {
    EXPECT_EQ((Setpoints{1000.0, 950.0, 1200.0, 900000.0}.currentsCommand()), makeCmdId(225, 100, 95, 120));
    // Steps are rounded to the nearest: 1005 A is 100.5 and gives 101, 954.9 A is 95.49 and gives
    // 95. The force of 455 kN on the next line is 45.5 steps and gives 46.
    EXPECT_EQ((Setpoints{1005.0, 954.9, 1200.0, 455000.0}.currentsCommand()), makeCmdId(225, 101, 95, 120));
    EXPECT_EQ((Setpoints{0.0, 0.0, 0.0, 455000.0}.forceCommand()), makeCmdId(226, 0, 46, 0));

    CRTUstavkiRcv& reported = CRTUstavkiRcv::instance();
    // This has to be read before any report is processed, since the first 226 replaces it.
    EXPECT_DOUBLE_EQ(reported.fMax(), 900000.0) << "the controller's default before the first report";
    EXPECT_FALSE(reported.process(makeCmdId(227, 1, 2, 3)));
    ASSERT_TRUE(reported.process(makeCmdId(225, 101, 95, 120)));
    ASSERT_TRUE(reported.process(makeCmdId(226, 0, 46, 0)));
    EXPECT_DOUBLE_EQ(reported.iUst(), 1010.0);
    EXPECT_DOUBLE_EQ(reported.iUstStart(), 950.0);
    EXPECT_DOUBLE_EQ(reported.iUstMax(), 1200.0);
    EXPECT_DOUBLE_EQ(reported.fMax(), 460000.0);
}

TEST_F(SetpointSync, AnEditReachesTheSlavesControllerWithinItsLimitAndComesBackAsItsReport) {
    workMode(10, rt::Role::Master);
    registerBoth();
    controller::setIUst(1000.0);
    EXPECT_EQ(report(), makeCmdId(225, 100, 95, 120)) << "pending from the registration";
    EXPECT_EQ(report().code(), 226);
    EXPECT_EQ(report(), rt::kNoCommand);

    CRTUstEdit& editor = CRTUstEdit::instance();
    editor.setIUst(1234.0);
    EXPECT_TRUE(editor.anyPending());
    const rt::CmdId edit = master.next();
    // Byte 1 names the set-point, here 1, and byte 2 holds its value: 1234 A is cut to 123 steps,
    // so the slave is asked for 1230 A.
    EXPECT_EQ(edit, makeCmdId(228, 0x01, 123, 0));
    rt::setSlave();
    // The edit is delivered by hand in the slave's role, so the master's acknowledgement has to be
    // given separately below.
    slave.receive(edit);
    rt::setMaster();
    master.ack();
    EXPECT_FALSE(editor.anyPending());
    EXPECT_DOUBLE_EQ(controller::getIUst(), controller::kIUstMax) << "1230 A is above the slave's limit";

    EXPECT_EQ(report(), makeCmdId(225, 120, 95, 120));
    // The report of 1200 A has already arrived, yet the edited value still covers it.
    EXPECT_DOUBLE_EQ(editor.iUst(), 1230.0) << "the edit is shown for 3 s";
    os::delay(3.1);
    EXPECT_DOUBLE_EQ(editor.iUst(), 1200.0) << "then the slave's report";
    EXPECT_DOUBLE_EQ(rt::remoteSetpoint(rt::RemoteSetpoint::IUst), 1200.0);

    rt::setSlave();
    EXPECT_DOUBLE_EQ(rt::remoteSetpoint(rt::RemoteSetpoint::IUst), 0.0) << "only the master edits";
    rt::setRemoteSetpoint(rt::RemoteSetpoint::ForceLimit, 500000.0);
    EXPECT_FALSE(editor.anyPending());
    rt::setMaster();
    rt::setRemoteSetpoint(rt::RemoteSetpoint::ForceLimit, std::nan(""));
    EXPECT_FALSE(editor.anyPending()) << "a value that is not a number is no edit";
}

TEST_F(SetpointSync, AnUnacknowledgedEditIsDroppedAfter10Seconds) {
    workMode(10, rt::Role::Master);
    registerBoth();
    CRTUstEdit& editor = CRTUstEdit::instance();
    editor.setIUstStart(500.0);
    EXPECT_EQ(master.next(), makeCmdId(228, 0x02, 50, 0));
    // The two delays add up to 10.1 s, just past the time-out, with the edit never acknowledged.
    os::delay(9.9);
    EXPECT_DOUBLE_EQ(editor.iUstStart(), 500.0) << "pending";
    os::delay(0.2);
    EXPECT_DOUBLE_EQ(editor.iUstStart(), 950.0) << "the reported value again";
    EXPECT_NE(log.text().find("[ust.set] Timeout for 2"), std::string::npos);
    EXPECT_FALSE(editor.anyPending());
    EXPECT_EQ(master.next().code(), 144) << "nothing is repeated";

    editor.setIUst(1234.0);
    EXPECT_EQ(master.next(), makeCmdId(228, 0x01, 123, 0));
    os::delay(10.1);
    EXPECT_DOUBLE_EQ(editor.iUst(), 1000.0) << "the reported value";
    EXPECT_NE(log.text().find("[ust.set] Timeout for 1"), std::string::npos);
}

TEST_F(SetpointSync, EditsGoTwoToACommandAndANewerEditCancelsTheOneInFlight) {
    workMode(10, rt::Role::Master);
    registerBoth();
    CRTUstEdit& editor = CRTUstEdit::instance();
    editor.setIUst(1000.0);
    editor.setFMax(500000.0);
    // Byte 1 holds two set-point numbers, the first in its low half and the second in its high
    // half: 0x51 is 1 with 100 steps of 10 A and 5 with 50 steps of 10 kN.
    EXPECT_EQ(pass(master, slave), makeCmdId(228, 0x51, 100, 50));

    editor.setIUst(900.0);
    editor.setIUstStart(800.0);
    editor.setIUstMax(1100.0);
    // Three edits are waiting but a command has room for two, so 1 and 2 go first and 3 stays
    // behind.
    EXPECT_EQ(master.next(), makeCmdId(228, 0x21, 90, 80));
    editor.setIUst(950.0);
    // The command is rebuilt with the new 950 A, and the edit of 2 that shared it goes along again
    // with its value unchanged.
    EXPECT_EQ(pass(master, slave), makeCmdId(228, 0x21, 95, 80)) << "cancelled for the newer value";
    // The high half of byte 1 is 0 when there is no second edit, and byte 3 stays 0.
    EXPECT_EQ(pass(master, slave), makeCmdId(228, 0x03, 110, 0));
    EXPECT_FALSE(editor.anyPending());
}

TEST_F(SetpointSync, TheSlaveIgnoresIdsWithoutASetpoint) {
    workMode(10, rt::Role::Slave);
    CRTUstEditRcv::instance().registerUnit(slave);
    CRTUstavkaSender::instance().registerUnit(slave);
    // Two passes clear the two reports pending from registration; otherwise 226 would already be
    // marked as changed and the last check would prove nothing.
    pass(slave, master);
    pass(slave, master);
    ASSERT_FALSE(links::CSyncSendMgr::instance().isChanged(226));
    controller::setIUst(1000.0);
    controller::setDriverForceLimit(900000.0);
    // Number 4 has no set-point. Taken for the current it would have set 500 A, so the unchanged
    // 1000 A shows that it was dropped.
    slave.receive(makeCmdId(228, 0x04, 50, 0));
    EXPECT_DOUBLE_EQ(controller::getIUst(), 1000.0);
    slave.receive(makeCmdId(228, 0x05, 140, 0));
    EXPECT_DOUBLE_EQ(controller::driverForceLimit(), controller::kForceLimitMax) << "1400 kN limited to 1300 kN";
    EXPECT_TRUE(links::CSyncSendMgr::instance().isChanged(226)) << "the slave reports its new limit";
}

}  // namespace
