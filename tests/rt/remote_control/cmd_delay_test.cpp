// The slave's handling of the master's traction commands on simulated time: at once when traction is ready or the
// command takes traction away, else delayed until it is ready; refusals; the prompt to the driver; the delayed
// command's cancel; and a reset received while a command waits is not held up by the waiting task.
#include "rt/remote_control/cmd_delay.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../kernel/log_capture.h"
#include "condevs/tractor/tractor.h"
#include "controller/functions.h"
#include "controller/process/controller.h"
#include "facades/ui.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "rt/communicators/slave_communicator.h"
#include "rt/connection/connection.h"
#include "rt/role.h"
#include "sensors/inputs/misc_sensor.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/small_route.h"
#include "ui/ui_fixture.h"

namespace {

using rt::CmdId;
using rt::makeCmdId;

constexpr CmdId kReset = makeCmdId(rt::Cmd::TractionReset);
constexpr CmdId kStab60 = makeCmdId(rt::Cmd::TractionStab, 60);
constexpr CmdId kStab40 = makeCmdId(rt::Cmd::TractionStab, 40);
constexpr CmdId kZeroForce = makeCmdId(rt::Cmd::TractionForce, 0, 0, 0);
// It differs from the command above only in its speed of 10 km/h, and that is enough to make it a
// demand for traction and not a release.
constexpr CmdId kZeroForceAt10 = makeCmdId(rt::Cmd::TractionForce, 0, 0, 10);
// The 100 in the second byte gives the 5000 m, so one unit there is 50 m.
constexpr CmdId kRollUp = makeCmdId(rt::Cmd::TractionRollUp, 40, 100, 0);  // 40 km/h at 5000 m

class CmdDelay : public kelvo::test::UiFixture {
protected:
    // The starting state of the tests is a slave with automatic driving on, the breaker on and
    // traction not ready, so a command that is no release gets delayed unless the test changes
    // something. The controller must exist before setAuto(), which goes through the active
    // controller. start() begins the prompt interval and startTask() runs the task that waits for
    // traction.
    void SetUp() override {
        UiFixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::All);
        logs::get(logs::App).setThreshold(logs::All);
        rt::setSlave();
        controller::init(nullptr);
        setAuto(true);
        setMaxTraction(false);
        sensors::theMiscSensor().setGV(true);
        delay().start();
        delay().startTask();
    }
    void TearDown() override {
        // The waiting task reacts to automatic driving being switched off, so it is stopped while
        // the controller still exists.
        delay().shutdown();
        controller::destroy();
        rt::setOff();
        UiFixture::TearDown();
    }

    static rt::CRTCmdDelay& delay() { return rt::CRTCmdDelay::instance(); }
    static void setAuto(bool on) { controller::activeController()->core().setAuto(on); }
    static void setMaxTraction(bool on) { sensors::theMiscSensor().setMaxTraction(on); }
    int count(const std::string& text) const {
        int n = 0;
        for (std::size_t at = log.text().find(text); at != std::string::npos; at = log.text().find(text, at + 1)) ++n;
        return n;
    }

    /// The slave communicator receives and processes a state message of the master.
    static void heardFromMaster(const rt::CRTMasterState& master) {
        // The record travels as bytes, written with the connection's protocol version, so the test
        // takes the same way as a real message. Storing alone is not enough: processReceived() is
        // what makes it the record that later commands are judged by.
        std::vector<std::uint8_t> body(rt::kMessageBodySize);
        util::bitstream stream{body.data(), static_cast<std::uint32_t>(body.size()), 0};
        master.write(stream, rt::CRTConnection::instance().protocolVersion());
        rt::CRTSlaveCommunicator::instance().storeMsgReceived(body, 1);
        rt::CRTSlaveCommunicator::instance().processReceived();
    }

    kelvo::test::LogCapture log;
};

// The result tells whether the code is one for this object, not whether anything was executed:
// even TractionNone gives true, while brake and synchronisation codes give false and are left to
// others.
TEST_F(CmdDelay, TakesEveryTractionCodeAndNoOther) {
    EXPECT_TRUE(delay().process(makeCmdId(rt::Cmd::TractionNone)));
    EXPECT_TRUE(delay().process(makeCmdId(rt::Cmd::TractionForcedReset)));
    EXPECT_FALSE(delay().process(makeCmdId(rt::Cmd::BrakeStep, 15)));
    EXPECT_FALSE(delay().process(makeCmdId(rt::Cmd::SyncCoord)));
}

TEST_F(CmdDelay, WhatTakesTractionAwayIsNeverDelayed) {
    EXPECT_TRUE(rt::CRTCmdDelay::isTractionRelease(kReset));
    EXPECT_TRUE(rt::CRTCmdDelay::isTractionRelease(kZeroForce));
    EXPECT_FALSE(rt::CRTCmdDelay::isTractionRelease(kZeroForceAt10));

    setAuto(false);
    // Traction is not ready and automatic driving is off here, two reasons to hold back a command.
    // The release passes both, while the stabilising command after it is stopped.
    delay().process(kZeroForce);
    EXPECT_EQ(count("traction not ready"), 0);
    EXPECT_EQ(count("[command.force.rt]f="), 1) << "executed with automatic driving off and traction not ready";
    delay().process(kStab60);
    EXPECT_EQ(count("[command.force.rt] stabilisate"), 0) << "automatic driving off: only releases";

    setAuto(true);
    // With automatic driving on again, the zero force at 10 km/h is kept for later, which shows
    // that the speed byte alone decides between release and delay.
    delay().process(kZeroForceAt10);
    EXPECT_EQ(delay().delayed(), kZeroForceAt10);
}

// There is room for one waiting command, so the 60 km/h command replaces the 40 km/h one. Both are
// logged as delayed, but only the second is executed.
TEST_F(CmdDelay, OnlyTheLastDelayedCommandRunsOnceTractionIsReady) {
    delay().process(kStab40);
    delay().process(kStab60);
    EXPECT_EQ(count("traction not ready, command delayed: "), 2);
    os::delay(2.0);
    EXPECT_EQ(count("exec delayed command: "), 0);
    setMaxTraction(true);
    // The task needs a moment to notice that traction is ready; 0.6 s is enough for it.
    os::delay(0.6);
    EXPECT_EQ(count("exec delayed command: "), 1);
    EXPECT_NE(log.text().find("[command.force.rt] stabilisate v=60.0"), std::string::npos);
    EXPECT_EQ(log.text().find("v=40.0"), std::string::npos);
    EXPECT_EQ(delay().delayed(), rt::kNoCommand);
    // Carrying out the stabilising command also clears a roll-up target.
    EXPECT_NE(log.text().find("[command.force.rt] clear podkat"), std::string::npos);
}

TEST_F(CmdDelay, AResetWhileACommandWaitsRunsAtOnceAndMakesItObsolete) {
    delay().process(kRollUp);
    os::delay(0.2);  // the task now waits for traction
    // The time is simulated and moves on only while something waits, so a reset held up by the
    // waiting task would show here as a difference.
    const double before = os::time();
    delay().process(kReset);
    EXPECT_LT(os::time() - before, 0.05) << "the reset does not wait behind the task";
    EXPECT_EQ(count("[command.force.rt] sbros"), 1);
    EXPECT_EQ(delay().delayed(), rt::kNoCommand);
    // Traction becomes ready only after the reset. If the roll-up were still stored, the task
    // would run it now and apply traction after the driver's reset.
    setMaxTraction(true);
    os::delay(1.0);
    EXPECT_EQ(count("exec delayed command: "), 0) << "the roll-up never runs";
}

TEST_F(CmdDelay, ARollUpSetsItsTarget) {
    // Traction is ready beforehand, so process() executes the command itself and the test needs no
    // wait for the task.
    setMaxTraction(true);
    delay().process(kRollUp);
    EXPECT_NE(log.text().find("[command.force.rt] set podkat x= 5000 v=40.0"), std::string::npos);
    EXPECT_EQ(tractor::getPodkat().x, 5000.0);
    // The command carries km/h and the target holds m/s: 40 / 3.6 is about 11.1 m/s.
    EXPECT_DOUBLE_EQ(tractor::getPodkat().v, 40.0 / 3.6);
}

TEST_F(CmdDelay, SwitchingAutomaticDrivingOffCancelsTheDelayedCommand) {
    delay().process(kRollUp);
    os::delay(0.2);
    setAuto(false);
    // The cancel is the task's work, done while it waits, so it needs this time. Switching
    // automatic driving on again must not bring the command back, even with traction ready.
    os::delay(1.0);
    EXPECT_EQ(count("canceling delayed command: "), 1);
    setAuto(true);
    setMaxTraction(true);
    os::delay(1.0);
    EXPECT_EQ(count("exec delayed command: "), 0);
    EXPECT_EQ(count("set podkat"), 0);
}

TEST_F(CmdDelay, TractionForbiddenOnTheMasterRefusesAllButReleases) {
    // The master's record as the slave communicator last processed it: traction not activated there.
    rt::CRTMasterState master;
    master.main.trac = true;
    heardFromMaster(master);
    // Traction is ready on the slave, so the refusal below can come only from the master's record.
    setMaxTraction(true);
    delay().process(kStab60);
    EXPECT_EQ(count("[SCP] traction prohibited remotely: "), 1);
    EXPECT_EQ(count("stabilisate"), 0);
    delay().process(kReset);
    EXPECT_EQ(count("[command.force.rt] sbros"), 1);
    // The communicator keeps the last record beyond this test, and an empty one lifts the
    // prohibition for those that follow.
    heardFromMaster({});
}

// The master's manual force (128) goes past the traction logic, but not past the slave's own limit: a speed above it
// is held at that limit less 2 km/h.
TEST_F(CmdDelay, AManualForceIsHeldAtTheSlavesOwnLimit) {
    storage::construct(storage::test::smallRoute(7));
    // The position has to be set after the route is built, because the speed limit is looked up
    // there.
    sensors::dps::setX(storage::test::kShift + 5000, false);  // under a limit of 60 km/h
    logs::get(logs::Tract).setThreshold(logs::All);
    setMaxTraction(true);
    struct Case {
        std::uint8_t speed;     // km/h, of the command
        const char* operation;  // the speed handed to the device
    };
    // With the limit of 60 km/h the ceiling is 60 - 2 = 58. The command of 90 is lowered to 58.0,
    // while 40 lies below the ceiling and goes through as 40.0.
    for (const Case& c : {Case{90, "operate() v = 58.0 "}, Case{40, "operate() v = 40.0 "}}) {
        delay().process(makeCmdId(rt::Cmd::TractionForce, 200, 0, c.speed));  // 200 kN
        EXPECT_NE(log.text().find(c.operation), std::string::npos) << int{c.speed} << " km/h:\n" << log.text();
    }
    storage::destroy();
}

TEST_F(CmdDelay, StandingWithTheBreakerOffPromptsAtMostEveryTwentySeconds) {
    sensors::theMiscSensor().setGV(false);
    delay().start();  // the interval counts from the start
    delay().process(kStab60);
    // At 19.0 s there is neither a prompt nor an executed command. The second wait brings the time
    // to 20.6 s, just past the interval.
    os::delay(19.0);
    EXPECT_EQ(count("[command.force.rt]"), 0);
    const auto prompts = [] {
        // There may be no message yet, so the result is tested before its text is read. The
        // expected text begins with a space.
        const auto latest = ui::latestUnitMessage();
        return latest && latest->text == std::string(" ") + std::string("контроллер в максимум"_cp);
    };
    EXPECT_FALSE(prompts());
    os::delay(1.6);
    EXPECT_TRUE(prompts()) << "more than 20 s after the start";
}

}  // namespace
