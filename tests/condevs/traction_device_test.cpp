// The traction device on simulated time against a locomotive whose currents the test sets and a force regulator
// that asks for what the test tells it: the start, the current limiter, the wind-down and its time limits, the
// refusals of the control unit, the master's wait for its slaves, the texts and the shut-down.
#include <algorithm>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "../kernel/log_capture.h"
#include "condevs/traction/traction_2zi5d.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "support/fixture.h"
#include "traction_device_rig.h"

namespace condevs {
namespace {

constexpr double kKmh = 1.0 / 3.6;
using State = Traction2ZI5D::State;

struct ScriptedRegulator final : ForceRegulatorPort {
    // Set-point in A, stage, and the code of a regulating pass. A test may replace it during a
    // run; the next call returns the new values, and reset() leaves them alone.
    TR_out answer{800.0, 0, 10};
    TR_out regulate(double, double, double, double) override { return answer; }
    void reset() override { forgetLastGoodSetPoint(); }
};

class TractionDevice : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        device.startTask();
    }
    void TearDown() override {
        // The task stops before the base fixture is torn down and before io and force, which it
        // uses, are destroyed.
        device.shutdown();
        Fixture::TearDown();
    }
    static void run(double seconds) { os::delay(seconds); }
    /// Starts regulating and lets a command go out: the passive pause, the start, one regulating pause.
    void regulate(double v = 15.0, double maxForce = 400000.0) {
        // A fatal assertion returns only from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to end the test as well.
        ASSERT_TRUE(device.operate(v, maxForce, 0, 1200.0));
        // 1 s of passive pause, 0.5 s of regulating pause and 0.1 s of margin.
        run(1.6);
        ASSERT_EQ(device.state(), State::Stab);
    }
    int countLines(const kelvo::test::LogCapture& log, std::string_view text) {
        const auto lines = log.lines();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; }));
    }

    // Members are built in this order and destroyed in reverse: io and force must come before the
    // device that is constructed from them.
    test::FakeDeviceIo io;
    ScriptedRegulator force;
    Traction2ZI5D device{-1, 0, io, force};
};

TEST_F(TractionDevice, AStopRequestFirstChangesNothing) {
    EXPECT_TRUE(device.operate(0.0, 0.0, 0, 1200.0));
    // The zero speed makes this a stop, whatever the force. The request is accepted, but with no
    // traction to end nothing is sent.
    EXPECT_TRUE(device.operate(0.0, 1000000.0, 0, 1200.0));
    run(5);
    EXPECT_EQ(device.state(), State::Passive);
    EXPECT_TRUE(io.sent.empty());
}

TEST_F(TractionDevice, ATaskStartsWithinASecondAndIsSentEveryHalfSecond) {
    // The lead limit is then 1000 + 50 = 1050 A, so the regulator's 800 A passes unchanged.
    io.iarmMaxValue = 1000;
    ASSERT_TRUE(device.operate(15.0, 400000.0, 0, 1200.0));
    run(1.05);  // the passive pause, and the little a wait runs over
    EXPECT_EQ(device.state(), State::Stab);
    const double from = os::time();
    run(5.0);
    const auto sent = io.since(from);
    // 5 s at 0.5 s a command is 10; one either way allows for where the interval begins.
    ASSERT_GE(sent.size(), 9u);
    ASSERT_LE(sent.size(), 11u);
    for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_NEAR(sent[i].t - sent[i - 1].t, 0.5, 0.05);
    EXPECT_EQ(sent.back().current, 800.0);
}

TEST_F(TractionDevice, TheSetPointNeverRunsMoreThan50AAheadOfTheMeasuredCurrent) {
    io.iarmMaxValue = 100;  // a control unit that does not follow
    ASSERT_TRUE(device.operate(15.0, 400000.0, 0, 300.0));
    run(3);
    ASSERT_FALSE(io.sent.empty());
    // The regulator asks for 800 A, but 100 + 50 = 150 A is the most the measured current allows.
    for (const auto& s : io.sent) EXPECT_EQ(s.current, 150.0);
    // Now the lead limit is 280 + 50 = 330 A, so the task's 300 A is the lower one.
    io.iarmMaxValue = 280;
    const double from = os::time();
    run(2);
    for (const auto& s : io.since(from)) EXPECT_EQ(s.current, 300.0) << "the task's maximum current";
}

TEST_F(TractionDevice, ALightTrainIsHeldBackFor20sAfterTheCurrentRose) {
    io.autoOn = true;
    io.heavy = false;
    io.speed = 30 * kKmh;
    io.iarmMaxValue = 1000;
    ASSERT_NO_FATAL_FAILURE(regulate());
    const double start = io.sent.front().t;
    run(25);
    for (const auto& s : io.sent) {
        const double after = s.t - start;
        // Between 19.5 and 20.5 s nothing is checked, because the hold may end on either side of a
        // half-second command.
        if (after < 19.5) {
            EXPECT_EQ(s.current, 201.0) << "at " << after << " s";
        } else if (after > 20.5) {
            EXPECT_EQ(s.current, 800.0) << "at " << after << " s";
        }
    }
    io.iarmMaxValue = 50;  // the current falls away: the hold starts again when it rises
    run(1);
    io.iarmMaxValue = 1000;
    // Taken only after the current is back, so commands sent against 50 A, at most 100 A, are left
    // out.
    const double again = os::time();
    run(3);
    for (const auto& s : io.since(again)) EXPECT_EQ(s.current, 201.0);
}

TEST_F(TractionDevice, AutomaticDrivingLimitsTheCurrentByTheSpeed) {
    io.autoOn = true;
    // The lead limit of 2050 A and the task's 1200 A both lie above the 1100 A asked for, which
    // leaves the IUst limits alone to decide.
    io.iarmMaxValue = 2000;
    force.answer = {1100.0, 0, 10};
    ASSERT_NO_FATAL_FAILURE(regulate());
    EXPECT_EQ(io.sent.back().current, 950.0) << "IUstStart up to 10 km/h";
    io.speed = 20 * kKmh;
    run(1);
    EXPECT_EQ(io.sent.back().current, 1000.0) << "IUst above it";
    io.iustDangerous = 700;
    run(1);
    EXPECT_EQ(io.sent.back().current, 700.0) << "IUstDangerous always";
}

TEST_F(TractionDevice, TheStageIsTheTasksOrTheRegulatorsWithinTheControllersLimit) {
    io.iarmMaxValue = 1000;
    force.answer = {400.0, 3, 10};
    // The task's stage 0 leaves the choice to the regulator: its 3 is cut to the controller's 2. A
    // task stage of 1 then replaces it.
    io.maxFrValue = 2;
    ASSERT_NO_FATAL_FAILURE(regulate());
    EXPECT_EQ(io.sent.back().stage, 2);
    ASSERT_TRUE(device.operate(15.0, 400000.0, 1, 1200.0));
    run(1);
    EXPECT_EQ(io.sent.back().stage, 1);
}

TEST_F(TractionDevice, AControlUnitWithoutAutomaticControlEndsTraction) {
    kelvo::test::LogCapture log;
    io.answer = 3;
    io.iarmMaxValue = 1000;
    // regulate() cannot be used here: it expects Stab after 1.6 s, and the refusal has ended
    // traction by then.
    ASSERT_TRUE(device.operate(15.0, 400000.0, 0, 1200.0));
    run(1.6);
    EXPECT_EQ(device.state(), State::ExitPrepare);
    EXPECT_EQ(io.alarms, 1);
    EXPECT_EQ(countLines(log, "Traction2ZI5D driver::CAR_CONTROL_OFF"), 1);
}

TEST_F(TractionDevice, GentleWindDownStepsBelowTheSmallestCurrent) {
    // The gentle wind-down needs automatic driving and a speed well below both curves; the tests
    // of the fast one leave autoOn off or set the speed to io.coast.
    io.autoOn = true;
    io.speed = 50 * kKmh;  // far from both curves at 100 km/h
    io.iarmMaxValue = io.iarmMinValue = 300;
    // Differs from the minimum to show which one counts: 300 - 100 = 200 A, where the maximum
    // would give 250 A.
    io.iarmMaxValue = 350;
    ASSERT_NO_FATAL_FAILURE(regulate());
    device.operate(0.0, 0.0, 0, 1200.0);
    const double from = os::time();
    run(10);
    const auto sent = io.since(from);
    ASSERT_GE(sent.size(), 9u);
    for (const auto& s : sent) EXPECT_EQ(s.current, 200.0);
    for (std::size_t i = 2; i < sent.size(); ++i) EXPECT_NEAR(sent[i].t - sent[i - 1].t, 1.0, 0.05);
    // The fake current never follows the commands, so it stays at 300 A and the wind-down does not
    // finish.
    EXPECT_EQ(device.state(), State::ExitPrepare);
    EXPECT_EQ(device.stateText(), std::string("вых.подг."_cp));
    io.notClimb = false;
    run(2);
    EXPECT_EQ(io.sent.back().current, 250.0) << "50 A steps on a climb";
}

TEST_F(TractionDevice, FastWindDownEndsAtTheFirstAcceptedCommand) {
    io.iarmMaxValue = io.iarmMinValue = 300;
    ASSERT_NO_FATAL_FAILURE(regulate());
    device.operate(0.0, 0.0, 0, 1200.0);
    const double from = os::time();
    run(1.0);
    const auto sent = io.since(from);
    ASSERT_FALSE(sent.empty());
    EXPECT_DOUBLE_EQ(sent.front().current, 0.7 * (300 - 100));
    // The next state is not named: without automatic driving the device may have passed through
    // Exit to Passive within this second.
    EXPECT_NE(device.state(), State::ExitPrepare);
}

TEST_F(TractionDevice, RepeatedStopRequestsDoNotHoldOffTheWindDownLimit) {
    kelvo::test::LogCapture log;
    io.autoOn = true;
    io.speed = io.coast;  // at the coasting curve: the fast wind-down
    io.iarmMaxValue = io.iarmMinValue = 300;
    ASSERT_NO_FATAL_FAILURE(regulate());
    // Set only after regulate(), whose start needs its commands accepted.
    io.answer = 1;  // every command refused: busy
    const double stopAt = os::time();
    device.operate(0.0, 1000000.0, 0, 1200.0);
    while (os::time() - stopAt < 14.0) {
        run(1.0);
        device.operate(0.0, 1000000.0, 0, 1200.0);  // the logic repeats its stop request
        ASSERT_EQ(device.state(), State::ExitPrepare);
    }
    // About 17 s after the first stop the limit has run out. It is at least as long as the loop,
    // so if a repeat restarted it, the last one would still keep the device in ExitPrepare.
    run(3.0);
    EXPECT_EQ(device.state(), State::Exit);
    EXPECT_GE(countLines(log, "case exit_prepare: reset traction failed"), 14);
}

TEST_F(TractionDevice, ExitSendsZerosFor5sWhileTheCurrentStaysUnderAutomaticDriving) {
    io.autoOn = true;
    io.speed = io.coast;  // at the coasting curve: the fast wind-down
    io.iarmMaxValue = io.iarmMinValue = 300;
    ASSERT_NO_FATAL_FAILURE(regulate());
    device.operate(0.0, 0.0, 0, 1200.0);
    run(1.1);
    ASSERT_EQ(device.state(), State::Exit);
    const double from = os::time();
    run(4.5);
    const auto zeros = io.since(from);
    // 15 commands in 4.5 s means one at least every 0.3 s, faster than the half-second pace of
    // regulating.
    EXPECT_GE(zeros.size(), 15u);
    for (const auto& s : zeros) EXPECT_EQ(s.current, 0.0);
    // 6 s in Exit is past the 5 s limit, so the device goes Passive although the measured current
    // is still 300 A.
    run(1.5);
    EXPECT_EQ(device.state(), State::Passive);
    EXPECT_EQ(io.controlOffs, 0) << "automatic driving keeps the control request";
    EXPECT_EQ(device.stateText(), std::string("выбег"_cp));
}

TEST_F(TractionDevice, WithoutAutomaticDrivingTheControlRequestClosesOnReturnToPassive) {
    io.iarmMaxValue = io.iarmMinValue = 300;
    ASSERT_NO_FATAL_FAILURE(regulate());
    device.operate(0.0, 0.0, 0, 1200.0);
    run(1.5);  // the accepted fast wind-down, then the first exit cycle
    EXPECT_EQ(device.state(), State::Passive);
    EXPECT_EQ(io.controlOffs, 1);
    io.slaveManual = true;  // unless the driver controls the slave by hand
    ASSERT_NO_FATAL_FAILURE(regulate());
    device.operate(0.0, 0.0, 0, 1200.0);
    run(1.5);
    EXPECT_EQ(device.state(), State::Passive);
    // The count is still the 1 from the first stop: the second stop added none.
    EXPECT_EQ(io.controlOffs, 1);
}

TEST_F(TractionDevice, TheMasterWaitsForItsSlavesAtTheStart) {
    io.master = true;
    io.iarmMaxValue = 1000;
    ASSERT_TRUE(device.operate(15.0, 400000.0, 0, 1200.0));
    // Shorter than the 10 s limit, so only the slaves' traction can start the device in the next
    // second.
    run(8);
    EXPECT_EQ(device.state(), State::Passive);
    io.remote = 50000;  // the slaves pull
    run(1.1);
    EXPECT_EQ(device.state(), State::Stab);

    device.operate(0.0, 0.0, 0, 1200.0);
    run(3);
    ASSERT_EQ(device.state(), State::Passive);
    // Left at 50000 it would end the second wait at once, and the time limit would not be tested.
    io.remote = 0;
    ASSERT_TRUE(device.operate(15.0, 400000.0, 0, 1200.0));
    run(9);
    EXPECT_EQ(device.state(), State::Passive);
    // 11.1 s in all: the 10 s limit, up to 1 s of passive pause and a small margin.
    run(2.1);
    EXPECT_EQ(device.state(), State::Stab) << "at most 10 s";
}

TEST_F(TractionDevice, AStopBeforeTheStartKeepsTheDevicePassive) {
    io.master = true;  // the start waits for the slaves, so the stop comes first
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Zero speed, a NaN speed and an infinite force must each cancel the waiting task.
    for (const auto& [v, maxForce] : {std::pair{0.0, 1000000.0}, {nan, 400000.0}, {15.0, inf}}) {
        ASSERT_TRUE(device.operate(15.0, 400000.0, 0, 1200.0));
        run(3);
        ASSERT_EQ(device.state(), State::Passive);
        device.operate(v, maxForce, 0, 1200.0);
        // Longer than the 10 s wait plus the pause, so a task that survived the stop would have
        // started by now.
        run(15);
        EXPECT_EQ(device.state(), State::Passive) << v << " " << maxForce;
    }
    EXPECT_TRUE(io.sent.empty());
}

TEST_F(TractionDevice, EveryCriticalDriverErrorStopsTractionButTheMainSwitchIsLoggedOnce) {
    kelvo::test::LogCapture log;
    logs::get(logs::Tract).setThreshold(logs::Warn);
    io.iarmMaxValue = 1000;
    ASSERT_NO_FATAL_FAILURE(regulate());
    device.evDriverCriticalError(8, std::string("Сигнал ГВ"_cp));
    // Read without a delay: the event itself changes the state, not a later pass of the task.
    EXPECT_EQ(device.state(), State::ExitPrepare);
    device.evDriverCriticalError(8, std::string("Сигнал ГВ"_cp));
    device.evDriverCriticalError(8, std::string("Сигнал ГВ"_cp));
    EXPECT_EQ(countLines(log, "evDriverCriticalError"), 1);
    device.evDriverCriticalError(5, std::string("Срабатывание ККМ"_cp));  // the first after the signal: not logged
    device.evDriverCriticalError(5, std::string("Срабатывание ККМ"_cp));
    // One line for the first code 8, none for its repeats or the first code 5, one for the second
    // code 5.
    EXPECT_EQ(countLines(log, "evDriverCriticalError"), 2);
}

TEST_F(TractionDevice, AnInactiveDeviceRefusesTasks) {
    device.deactivate();
    EXPECT_FALSE(device.isActive());
    EXPECT_FALSE(device.operate(15.0, 400000.0, 0, 1200.0));
    // Long enough for a start, so an empty record shows that the refused task was not kept for
    // later.
    run(3);
    EXPECT_TRUE(io.sent.empty());
    EXPECT_TRUE(device.activate());
    EXPECT_TRUE(device.isActive());
    EXPECT_TRUE(device.operate(15.0, 400000.0, 0, 1200.0));
}

TEST_F(TractionDevice, Texts) {
    EXPECT_EQ(device.asString(), std::string("ВЫБ"_cp));
    io.scheme = false;
    EXPECT_EQ(device.asString(), std::string("выб"_cp));
    io.scheme = true;
    EXPECT_EQ(device.stateName(), "passive  ");

    io.iarmMaxValue = 1000;
    force.answer = {350.0, 2, 10};
    ASSERT_NO_FATAL_FAILURE(regulate());
    // With this mode the command, 350:2, stands before the measured 340:2; with 0x80 only the
    // measured part is shown.
    io.mode = 0xC0;
    io.iMaxValue = 340;
    io.stage = 2;
    EXPECT_EQ(device.asString(), "350:2->340:2A");
    io.mode = 0x80;
    // From thousands of amperes the text changes its unit: 1260 A reads as 1.3, while 340 A stood
    // in full.
    io.iMaxValue = 1260;
    EXPECT_EQ(device.asString(), "1.3:2A");
    EXPECT_EQ(device.stateText(), std::string("ск. 54км/ч"_cp));
    EXPECT_EQ(device.stateName(), "stab 54.0");

    // At 250 km/h the texts give the force, 200000 N as 200 kN, in place of the speed.
    ASSERT_TRUE(device.operate(250 * kKmh, 200000.0, 0, 1200.0));
    EXPECT_EQ(device.stateText(), std::string("сила200кН"_cp));
    EXPECT_EQ(device.stateName(), "stab 200 ");
    EXPECT_EQ(device.getStatusRecord(), (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST_F(TractionDevice, ShutDownWakesEveryWait) {
    run(3);  // parked on the task
    device.shutdown();
    EXPECT_FALSE(device.isRunning());

    device.deactivate();
    device.startTask();
    run(3);  // parked on the activation
    // TearDown() calls shutdown() once more, so it must also work on a task that has already
    // stopped.
    device.shutdown();
    EXPECT_FALSE(device.isRunning());
}

}  // namespace
}  // namespace condevs
