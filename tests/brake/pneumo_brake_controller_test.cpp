// The pneumatic brake controller on simulated time: the issue of commands to the brake device, the state it follows
// from the device's reports, the lap and over-charge windows, and when it takes the charging pressure.
#include "brake/pneumo/pneumo_brake_controller.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "../kernel/log_capture.h"
#include "kernel/error.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "platform/thread.h"
#include "recording_brake_unit.h"
#include "sensors/sensors.h"
#include "support/fixture.h"
#include "ui/core/sound.h"

namespace {

using brake::PneumoBrakeController;
using condevs::PneumoBrkState;
using condevs::PneumoCmd;

constexpr double kAtm = 100000.0;  // Pa

// The controller works on its own thread against emulated sensors. What it issues ends up in the
// recording unit, and what the device would answer is fed in by hand through report(), so a
// command leaves the state as it was until a test reports a new one.
class PneumoController : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        sensors::setEmulation(true);  // standing, brake valve "Поездное", EPK off
        // 5.2 atm lies inside the 4.7 to 6.0 atm range in which a charging pressure is accepted,
        // so a start adopts it. The tests further down use 5.2 as the value that must survive a
        // refused update.
        sensors::pressure::emuSetPers(5.2 * kAtm);
        sensors::pressure::emuSetPlin(5.1 * kAtm, consts::OwnSection);
        condevs::pneumoBdu::setDevice(&device);
    }
    void TearDown() override {
        // The thread has to end before the device pointer is cleared, since it could otherwise
        // issue a command while no device is set. The check covers tests that never start the
        // controller.
        if (pbc.isRunning()) pbc.stop();
        condevs::pneumoBdu::setDevice(nullptr);
        sensors::setEmulation(false);
        Fixture::TearDown();
    }

    // Calls the controller directly on the test's thread, with the other three fields of the
    // report at zero, so a state change can be checked right after the call without a settle().
    void report(PneumoBrkState state, bool valid = true) { pbc.onBduState({state, 0, 0, 0}, valid); }
    /// Lets the controller's thread run.
    static void settle() { os::delay(0.1); }

    // Declared before the controller and so destroyed after it: members go in reverse order, and
    // the unit outlives the object that issues to it.
    kelvo::test::RecordingBrakeUnit device;
    PneumoBrakeController pbc;
};

TEST_F(PneumoController, OnlyTheLatestCommandIsIssuedOnce) {
    pbc.setCommand({PneumoCmd::Step, 4.5 * kAtm}, brake::SourceManual);
    // The thread is not running yet, so this command replaces the step that is still waiting
    // instead of queueing behind it.
    pbc.setCommand({PneumoCmd::Release, 5.6 * kAtm}, brake::SourceAutoDrive);
    EXPECT_TRUE(pbc.hasNewCommand());
    pbc.start();
    settle();
    // The second pass gives the thread a chance to issue the same command again; a size of 1
    // afterwards shows that a command is used up once it is issued.
    settle();
    ASSERT_EQ(device.commands.size(), 1u);
    EXPECT_EQ(device.commands[0].kind, PneumoCmd::Release);
    EXPECT_EQ(device.commands[0].value, 5.6 * kAtm);
    EXPECT_FALSE(pbc.hasNewCommand());
    EXPECT_EQ(pbc.getSource(), brake::SourceAutoDrive);
    EXPECT_FALSE(pbc.isStepCommandSent());
}

TEST_F(PneumoController, AStopBeforeTheStartLeavesTheThreadServing) {
    // The stop must not remain pending, or the thread started next would end at once and neither
    // step would reach the device.
    pbc.stop();  // a shut-down after a start that never came this far
    pbc.start();
    settle();
    // Two steps, each with its own settle(): the second one shows that the thread goes on serving
    // after its first command.
    for (const double pressure : {4.5 * kAtm, 4.2 * kAtm}) {
        pbc.setCommand({PneumoCmd::Step, pressure}, brake::SourceManual);
        settle();
    }
    ASSERT_EQ(device.commands.size(), 2u);
    EXPECT_EQ(device.commands[1].value, 4.2 * kAtm);
}

TEST_F(PneumoController, ABrakingStepIsMarkedAsOwnAndTheDeviceGetsTheChargingPressure) {
    pbc.start();
    settle();
    // Drops whatever pressure was handed over during the start, so the entries checked below
    // belong to the step.
    device.pzars.clear();
    pbc.setCommand({PneumoCmd::Step, 4.5 * kAtm}, brake::SourceManual);
    settle();
    ASSERT_EQ(device.commands.size(), 1u);
    EXPECT_EQ(device.commands[0].kind, PneumoCmd::Step);
    EXPECT_TRUE(pbc.isStepCommandSent());
    // The step tries a charging-pressure update, and the device is given the pressure whether or not it changed.
    ASSERT_FALSE(device.pzars.empty());
    EXPECT_EQ(device.pzars.back(), pbc.getPzar());
    // The state follows the device, never the command.
    EXPECT_EQ(pbc.getState(), brake::POEZDNOE);
}

TEST_F(PneumoController, StepsAndReleasesSoundByTheirSource) {
    ui::CSound& sound = ui::CSound::instance();
    sound.setOn(true);
    pbc.start();
    settle();
    struct Case {
        PneumoCmd command;
        int source;
        std::uint16_t sound;
    };
    // For a step the source chooses the sound: the same 4.5 atm gives 658 by hand and 608 as an
    // emergency. Lap and QuietStep sound nothing, yet they are still issued, which the count of
    // five after the loop confirms.
    for (const Case& c : {Case{{PneumoCmd::Step, 4.5 * kAtm}, brake::SourceManual, 658},
                          Case{{PneumoCmd::Step, 4.5 * kAtm}, brake::SourceEmergency, 608},
                          Case{{PneumoCmd::Release, 5.6 * kAtm}, brake::SourceAutoDrive, 657},
                          Case{{PneumoCmd::Lap, 0.0}, brake::SourceAutoDrive, ui::CSound::kNone},
                          Case{{PneumoCmd::QuietStep, 4.5 * kAtm}, brake::SourceManual, ui::CSound::kNone}}) {
        // The last code stays until another sound replaces it. Without the reset the silent Lap
        // row would still read 657 from the release before it.
        sound.resetLastCode();
        pbc.setCommand(c.command, c.source);
        settle();
        EXPECT_EQ(sound.getLastCode(), c.sound) << "kind " << c.command.kind << " from " << c.source;
    }
    EXPECT_EQ(device.commands.size(), 5u) << "every kind reaches the device";
}

/// A brake unit that reports its states from inside the command's issue, as the emulated one does.
class ReportingBrakeUnit final : public condevs::IPneumoBrk {
public:
    explicit ReportingBrakeUnit(PneumoBrakeController& controller) : _controller(controller) {}
    // The polled state stays Running whatever the unit reports, so the transitions the tests see
    // come from the onBduState calls.
    condevs::PneumoBrkState state() override { return PneumoBrkState::Running; }
    State stateEX() override { return {PneumoBrkState::Running, 0, 0, 0}; }
    sensors::kkm::Position resultingPos() override { return sensors::kkm::Running; }
    int resultingPosSource() override { return 1; }
    // Runs on the controller's thread while a command is being issued. It makes its reports, notes
    // the state the controller shows at that moment, and then lets the test hold the issue open
    // through afterReports.
    void operate(const PneumoCmd&) override {
        for (const PneumoBrkState state : reports) _controller.onBduState({state, 0, 0, 0}, true);
        stateDuringIssue = _controller.getState();
        if (afterReports) afterReports();
    }
    void setPzar(double) override {}
    PneumoCmd getCurrentCommand() override { return {}; }

    std::vector<PneumoBrkState> reports;
    // Starts with a value the test does not expect, so a unit whose operate() was never called
    // cannot pass for one that saw POEZDNOE.
    brake::PNEUMO_BRAKE_STATES stateDuringIssue = brake::OZHIDANIE_M;
    std::function<void()> afterReports;  // still inside the issue

private:
    PneumoBrakeController& _controller;
};

TEST_F(PneumoController, ReportsMadeInsideTheIssueAreToldInTheirOrderOnceTheCommandLockIsReleased) {
    ReportingBrakeUnit unit(pbc);
    // Lap comes last, so it has to be the final state; the lap countdown checked below also
    // depends on Braking having been told before it.
    unit.reports = {PneumoBrkState::Braking, PneumoBrkState::Lap};
    condevs::pneumoBdu::setDevice(&unit);
    pbc.start();
    settle();
    pbc.setCommand({PneumoCmd::Step, 4.5 * kAtm}, brake::SourceManual);
    settle();
    // The pre-trip test that a report goes on to takes its own lock, under which it sets commands: a report told
    // under the command lock takes the two locks in the opposite order.
    EXPECT_EQ(unit.stateDuringIssue, brake::POEZDNOE) << "no report is told inside the issue";
    EXPECT_EQ(pbc.getState(), brake::PEREKRYSHA);
    // The lap began from braking: the reports came in the order the unit made them.
    EXPECT_GT(pbc.getPerekrRemaining(), 0.0);
    EXPECT_FALSE(pbc.isAutoBrakeAllowed());
    // The unit is a local, while the controller's thread runs on until TearDown. The fixture's
    // device is put back first so that no pointer to a destroyed unit remains.
    condevs::pneumoBdu::setDevice(&device);
}

TEST_F(PneumoController, AReportFromTheDevicesThreadDuringTheIssueIsToldAfterTheOnesMadeInsideIt) {
    // The unit reports the release from inside the issue; its own thread (the emulator steps it on one) reports the
    // running position it then reaches before the issue has ended.
    ReportingBrakeUnit unit(pbc);
    unit.reports = {PneumoBrkState::Release};
    // The two events fix the order across the threads: "reached" says the issue has made its own
    // report, "told" says the unit's thread has delivered its one. Release is thus handed in first
    // and Running second, both before the issue ends.
    os::CEvent reached, told;
    platform::Thread unitThread;
    unitThread.start(
        [&] {
            reached.wait();
            pbc.onBduState({PneumoBrkState::Running, 0, 0, 0}, true);
            told.set();
        },
        {.name = "unit"});
    unit.afterReports = [&] {
        reached.set();
        // Keeps the issue open until the other thread's report has been accepted. onBduState must
        // therefore return without waiting for the issue to end, or the two threads would wait for
        // each other for good.
        told.wait();
    };
    condevs::pneumoBdu::setDevice(&unit);
    pbc.start();
    settle();
    pbc.setCommand({PneumoCmd::Release, 5.0 * kAtm}, brake::SourceManual);
    settle();
    // The thread's function captures locals by reference, so it must have finished before they go
    // out of scope.
    EXPECT_TRUE(unitThread.join(-1));
    // Told in the reverse order, the reports would end with Release and leave the state at OTPUSK.
    EXPECT_EQ(pbc.getState(), brake::POEZDNOE) << "the unit's last report";
    EXPECT_TRUE(pbc.isFree()) << "a release left behind would keep automatic braking from the train";
    condevs::pneumoBdu::setDevice(&device);
}

TEST_F(PneumoController, DebugLinesGiveTheSourceAndTheValvePositionInTheirOwnWords) {
    // The lines looked for are debug lines, so the threshold has to be lowered before they are
    // written.
    logs::get(logs::Brakelo).setThreshold(logs::Debug);
    pbc.start();
    settle();
    // The capture begins after the start, so start-up lines cannot enter the counts of exactly
    // one.
    kelvo::test::LogCapture log;
    pbc.setCommand({PneumoCmd::Step, 4.5 * kAtm}, brake::SourceAutoDrive);
    settle();
    // No settle() follows, so the valve line has to be in the log by the time this call returns.
    sensors::kkm::emuSetPosition(sensors::kkm::Service);
    EXPECT_EQ(log.linesWith(" PBC command "), 1) << log.text();
    // The _cp literals hold the Russian words in code page 1251, the encoding of the log text, so
    // the search compares the same bytes.
    EXPECT_EQ(log.linesWith(std::string(" from ") + std::string("автоведение"_cp) + " v = "), 1) << log.text();
    EXPECT_EQ(log.linesWith(std::string("KKM: ") + std::string("Служебное"_cp)), 1) << log.text();
}

TEST_F(PneumoController, AReleaseSoonAfterBrakingOpensTheOverChargeWindow) {
    sensors::dps::emuSet(1000.0, 10.0, 0.0);  // moving: 5 s + 60 s of the last coach
    pbc.start();
    pbc.setCommand({PneumoCmd::Step, 4.5 * kAtm}, brake::SourceAutoDrive);
    settle();
    ASSERT_TRUE(pbc.isStepCommandSent());

    report(PneumoBrkState::Braking);
    EXPECT_EQ(pbc.getState(), brake::TORMOZHENIE);
    // 999 stands for "no window has begun"; a caller must not read it as a measured time.
    EXPECT_EQ(pbc.getTimeSinceZavyshenieStart(), 999.0);
    EXPECT_FALSE(pbc.isZavyshenieRecent());
    os::delay(2.0);
    report(PneumoBrkState::Lap);
    os::delay(1.0);
    // The lap countdown runs from the Lap report, here 1 s ago, and not from the braking report 2
    // s before that.
    EXPECT_NEAR(pbc.getPerekrRemaining(), PneumoBrakeController::getMinPerekrTime() - 1.0, 0.01);
    report(PneumoBrkState::Release);
    EXPECT_FALSE(pbc.isStepCommandSent()) << "the release of the step was seen";
    // Leaving the lap ends its countdown at once, although the minimum time may not have passed.
    EXPECT_EQ(pbc.getPerekrRemaining(), 0.0);
    os::delay(10.0);
    // The window opens with this report. Running comes 10 s after Release, and still the full 65 s
    // remain right after it.
    report(PneumoBrkState::Running);

    EXPECT_EQ(PneumoBrakeController::getZavyshenieTime(), 65.0);
    EXPECT_FALSE(pbc.isFree());
    EXPECT_FALSE(pbc.isAutoBrakeAllowed());
    EXPECT_NEAR(pbc.getZavyshenieRemaining(), 65.0, 0.01);
    EXPECT_TRUE(pbc.isZavyshenieRecent());
    // A negative quiet time means that the window is still open.
    EXPECT_LT(pbc.getQuietTime(), 0.0);
    os::delay(64.0);
    EXPECT_FALSE(pbc.isFree());
    // 64 + 1.1 = 65.1 s, just past the end of the 65 s window, which keeps the check off the exact
    // boundary.
    os::delay(1.1);
    EXPECT_TRUE(pbc.isFree());
    EXPECT_FALSE(pbc.isZavyshenieRecent());
}

TEST_F(PneumoController, AReleaseLongAfterTheLastBrakingReportOpensNoWindow) {
    pbc.start();
    report(PneumoBrkState::Braking);
    report(PneumoBrkState::Lap);
    // A gap of 31 s between the last lap report and the release is too long for a window; the next
    // test shows that 25 s is still short enough. No command is given here, so the window depends
    // on the reports alone.
    os::delay(31.0);
    report(PneumoBrkState::Release);
    report(PneumoBrkState::Running);
    EXPECT_TRUE(pbc.isFree());
    EXPECT_EQ(pbc.getZavyshenieRemaining(), 0.0);
}

TEST_F(PneumoController, RepeatedBrakingReportsKeepTheLastReportRecent) {
    pbc.start();
    report(PneumoBrkState::Braking);
    report(PneumoBrkState::Lap);
    os::delay(25.0);
    report(PneumoBrkState::Lap);  // the same state again: no transition, but stamped
    os::delay(25.0);
    // Braking was reported 50 s ago, but the repeated Lap only 25 s ago. The later stamp counts,
    // so the running position opens a window.
    report(PneumoBrkState::Release);
    report(PneumoBrkState::Running);
    EXPECT_FALSE(pbc.isFree());
}

TEST_F(PneumoController, ReachingTheRunningPositionUnreleasedClearsTheStepWithAWarning) {
    pbc.start();
    pbc.setCommand({PneumoCmd::Step, 4.5 * kAtm}, brake::SourceManual);
    settle();
    kelvo::test::LogCapture log;
    report(PneumoBrkState::Braking);
    // Running directly after Braking skips the release that normally clears the step mark. The
    // controller has to clear it here as well, or the step would look outstanding for good.
    report(PneumoBrkState::Running);
    EXPECT_FALSE(pbc.isStepCommandSent());
    EXPECT_NE(log.text().find("isStepCommandSent not reseted"), std::string::npos) << log.text();
    EXPECT_TRUE(pbc.isFree()) << "no window: the state before was not a release";
}

TEST_F(PneumoController, ReportsWithoutAStateOrNotValidChangeNothing) {
    pbc.start();
    report(PneumoBrkState::Braking);
    report(PneumoBrkState::Lap);
    // Makes the genuine lap report too old to open a window, so the last check can tell whether
    // the invalid lap below was stamped.
    os::delay(31.0);
    report(PneumoBrkState::Unknown);
    // Neither Unknown nor the raw value 5 may move the controller out of the lap.
    report(static_cast<PneumoBrkState>(5));
    report(PneumoBrkState::Release, false);
    report(PneumoBrkState::Lap, false);  // would stamp the last braking report if it counted
    EXPECT_EQ(pbc.getState(), brake::PEREKRYSHA);
    pbc.onBduState({PneumoBrkState::Release, 1, 0, 0}, true);  // the flags are the driver's to judge
    EXPECT_EQ(pbc.getState(), brake::OTPUSK);
    report(PneumoBrkState::Running);
    EXPECT_TRUE(pbc.isFree()) << "the invalid lap report stamped nothing";
}

TEST_F(PneumoController, AutomaticBrakingNeedsTheValveInTheRunningPositionAndNoEpk) {
    pbc.start();
    EXPECT_TRUE(pbc.isAutoBrakeAllowed());
    for (const auto position : {sensors::kkm::Release, sensors::kkm::Service}) {
        sensors::kkm::emuSetPosition(position);
        EXPECT_FALSE(pbc.isAutoBrakeAllowed()) << position;
    }
    // A valve position without data does not forbid automatic braking; isKkmKnown() is what tells
    // this case from a valve known to stand in the running position.
    sensors::kkm::emuSetPosition(sensors::kkm::NoData);
    EXPECT_TRUE(pbc.isAutoBrakeAllowed());
    EXPECT_FALSE(pbc.isKkmKnown());
    // The state is a condition of its own: braking forbids automatic braking even while the valve
    // position is unknown.
    report(PneumoBrkState::Braking);
    EXPECT_FALSE(pbc.isAutoBrakeAllowed());
}

TEST_F(PneumoController, StatusTextShowsPressuresStateCommandAndSource) {
    // The controller is not started, so the command is still waiting, and the text shows it
    // together with its source.
    pbc.setCommand({PneumoCmd::Release, 5.6 * kAtm}, brake::SourceEmergency);
    // Without a language table the texts of the device layer's kinds are their placeholders "ID" + number.
    const std::string expected =
        "ZD:5.2 TM:5.1 UR:5.2\n"
        "bdu cmd:" +
        std::string("неопр."_cp) +
        "\n"
        "bdu state:ID98\n"
        "PBC state:" +
        std::string("ПОЕЗДНОЕ"_cp) +
        "\n"
        "PBC cmd:ID1005.6\n"
        "PBC source:" +
        std::string("ЭКСТРА"_cp);
    EXPECT_EQ(pbc.statusText(), expected);
    EXPECT_EQ(brake::pbcSourceAsString(brake::SourceManual), std::string("ручное"_cp));
    // A number that is no known source is shown as its digits.
    EXPECT_EQ(brake::pbcSourceAsString(9), "9");
}

class ChargingPressure : public PneumoController {
protected:
    void SetUp() override {
        PneumoController::SetUp();
        pbc.start();  // takes 5.2 atm: nothing has disturbed the brakes yet
        // One second more than the three-minute wait, so each test begins with updates permitted.
        os::delay(181.0);
    }
    // A refused update is not signalled; it shows in the return value, which is then the pressure
    // taken earlier.
    double updatedTo(double pers) {
        sensors::pressure::emuSetPers(pers);
        pbc.updatePzar();
        return pbc.getPzar();
    }
};

TEST_F(ChargingPressure, IsTakenOnlyWithinFourPointSevenToSixAtm) {
    // Both ends belong to the range: 4.7 and 6.0 are taken, while 4.69 and 6.01 leave the value
    // before them in place.
    EXPECT_EQ(updatedTo(4.7 * kAtm), 4.7 * kAtm);
    EXPECT_EQ(updatedTo(4.69 * kAtm), 4.7 * kAtm);
    EXPECT_EQ(updatedTo(6.0 * kAtm), 6.0 * kAtm);
    EXPECT_EQ(updatedTo(6.01 * kAtm), 6.0 * kAtm);
    settle();
    EXPECT_EQ(device.pzars.back(), 6.0 * kAtm) << "the device gets the unchanged pressure too";
}

TEST_F(ChargingPressure, WaitsThreeMinutesAfterTheBrakeValveMoved) {
    sensors::kkm::emuSetPosition(sensors::kkm::Lap);  // leaving "Поездное" updates first
    EXPECT_EQ(pbc.getPzar(), 5.2 * kAtm);
    sensors::pressure::emuSetPers(5.0 * kAtm);
    sensors::kkm::emuSetPosition(sensors::kkm::Running);
    // The wait runs from the last movement, the return to Running. After 179 s the 5.0 atm is
    // refused, and after 181 s it is taken.
    os::delay(179.0);
    EXPECT_EQ(updatedTo(5.0 * kAtm), 5.2 * kAtm);
    os::delay(2.0);
    EXPECT_EQ(updatedTo(5.0 * kAtm), 5.0 * kAtm);
}

TEST_F(ChargingPressure, LeavingTheRunningPositionTakesThePressureFirst) {
    sensors::pressure::emuSetPers(5.3 * kAtm);
    sensors::kkm::emuSetPosition(sensors::kkm::Lap);
    EXPECT_EQ(pbc.getPzar(), 5.3 * kAtm);
    sensors::pressure::emuSetPers(5.4 * kAtm);
    // The wait is over by now, so the only thing that keeps 5.4 atm out is that the valve leaves
    // Lap and not the running position.
    os::delay(181.0);
    sensors::kkm::emuSetPosition(sensors::kkm::Service);  // from another position: no update
    EXPECT_EQ(pbc.getPzar(), 5.3 * kAtm);
}

TEST_F(ChargingPressure, AnEpkEventCountsTenSecondsLess) {
    pbc.onSensorEvent(static_cast<int>(sensors::SensorEvent::EpkSet));
    // The wait is 170 s here instead of 180: refused at 169 s, taken at 171 s.
    os::delay(169.0);
    EXPECT_EQ(updatedTo(5.0 * kAtm), 5.2 * kAtm);
    os::delay(2.0);
    EXPECT_EQ(updatedTo(5.0 * kAtm), 5.0 * kAtm);
}

TEST_F(ChargingPressure, KeepsHowFarTheLineLiesBelowTheReservoir) {
    const auto urTmAfter = [&](double plin) {
        sensors::pressure::emuSetPlin(plin, consts::OwnSection);
        (void)updatedTo(5.0 * kAtm);
        return pbc.getUrTm();
    };
    // 5.0 − 4.7 = 0.3 atm is stored. The 0.5 atm of the next call is not, so 0.3 stays, and a line
    // above the reservoir gives 0 instead of −0.1.
    EXPECT_NEAR(urTmAfter(4.7 * kAtm), 0.3 * kAtm, 1e-6);
    EXPECT_NEAR(urTmAfter(4.5 * kAtm), 0.3 * kAtm, 1e-6) << "a line 0.5 atm below is still charging";
    EXPECT_EQ(urTmAfter(5.1 * kAtm), 0.0);
}

TEST_F(ChargingPressure, TheSourceChoosesUnlessThePressuresAreEmulated) {
    // 4.0 atm lies below the accepted range and is still returned further down: the range applies
    // to the measured pressure, not to the external one.
    pbc.setExternalPzar(4.0 * kAtm);
    pbc.setPzarSrc(1);
    EXPECT_EQ(pbc.getPzar(), 5.2 * kAtm) << "emulated pressures always give the measured one";
    sensors::pressure::setEmulation(false);
    EXPECT_EQ(pbc.getPzar(), 4.0 * kAtm);
    pbc.setPzarSrc(2);
    EXPECT_THROW((void)pbc.getPzar(), kernel::Error);
    // The controller's thread runs until TearDown, so the source that throws is not left selected.
    pbc.setPzarSrc(0);
}

// Uses no fixture, so the test switches the sensor emulation on and off itself.
TEST(PneumoTimes, MovingAndStandingOverCharge) {
    // Built-in settings: last coach 60 s, first step 0.7 atm, discharge 0.4 atm, lap at least 3 s; no coaches.
    sensors::setEmulation(true);
    EXPECT_EQ(PneumoBrakeController::getZavyshenieTime(), 5.0);
    sensors::dps::emuSet(0.0, 10.0, 0.0);
    // The 60 s of the last coach count only for a moving train: 5 s standing, 5 + 60 = 65 s at
    // speed.
    EXPECT_EQ(PneumoBrakeController::getZavyshenieTime(), 65.0);
    EXPECT_EQ(PneumoBrakeController::getTotalOtpuskTime(), 65.0 + 7.0 + 3.0 + 2.0);
    EXPECT_EQ(PneumoBrakeController::getMaxPerekrTime(), 150.0);
    sensors::setEmulation(false);
}

}  // namespace
