// The process framework on simulated time: the run kinds' grids to the program second, stop requests, end reports,
// the watchdog, and the end of the program after a failed step.
#include "kernel/process/process.h"

#include <atomic>
#include <cmath>
#include <fmt/format.h>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/error.h"
#include "kernel/process/watched_process.h"
#include "kernel/sync/event.h"
#include "kernel/time/clock.h"
#include "platform/simulation.h"
#include "support/captured_output.h"
#include "support/fixture.h"
#include "task_helpers.h"

namespace {

using kelvo::test::FunctionProcess;

constexpr double kReadingCost = 1e-3;  // s: clock readings and wake-ups cost a few simulated microseconds

class Processes : public kelvo::test::Fixture {};

/// Runs a grid process whose steps take the given times and returns the program times of its steps after the start.
template <class Kind>
std::vector<double> stepTimes(double period, const std::vector<double>& durations) {
    std::vector<double> times;
    const double start = os::time();
    FunctionProcess<Kind> process(
        [&] {
            times.push_back(os::time() - start);
            // Steps beyond the listed durations take no time; they can occur before the stop
            // request is seen.
            if (times.size() <= durations.size()) os::delay(durations[times.size() - 1]);
        },
        0, "grid", period);
    process.start();
    while (times.size() < durations.size()) os::delay(period);
    process.stop();
    // The step lambda writes to the local vector, so the process must have ended before the vector
    // is resized and returned.
    process.join(-1);
    // Drops the surplus steps, leaving one time for each given duration.
    times.resize(durations.size());
    return times;
}

void expectTimes(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], kReadingCost) << "step " << i;
}

// The long step ends at 0.75 + 0.6 = 1.35, and the next grid point after that is 1.5.
TEST_F(Processes, DiscrProcessSkipsTheGridPointsThatALongStepMissed) {
    // The third step (at 0.75 s) takes 0.6 s: the points 1.0 and 1.25 are missed and not run.
    expectTimes(stepTimes<DiscrProcess>(0.25, {0, 0, 0.6, 0, 0}), {0.25, 0.5, 0.75, 1.5, 1.75});
}

TEST_F(Processes, IntervalProcessRunsLateStepsBackToBackUntilItIsOnTheGrid) {
    // After the step that ends at 1.35, the overdue points 1.0 and 1.25 both run at 1.35, then the
    // point 1.5 is met on time. No point is dropped, unlike with DiscrProcess.
    expectTimes(stepTimes<IntervalProcess>(0.25, {0, 0, 0.6, 0, 0, 0, 0}), {0.25, 0.5, 0.75, 1.35, 1.35, 1.5, 1.75});
}

TEST_F(Processes, GridKindsJumpToTheNextPointAfterALagOfMoreThanTwoSeconds) {
    // The second step ends at 3.6 s.
    expectTimes(stepTimes<IntervalProcess>(0.25, {0, 3.1, 0, 0}), {0.25, 0.5, 3.75, 4.0});
    // Both kinds agree here. At 3.6 the point 0.75 is 2.85 s overdue, so even IntervalProcess
    // gives up the points 0.75 to 3.5 and goes on at 3.75.
    expectTimes(stepTimes<DiscrProcess>(0.25, {0, 3.1, 0, 0}), {0.25, 0.5, 3.75, 4.0});
}

TEST_F(Processes, WhileTheClockStandsStillEachGridStepSleepsOnePeriodLonger) {
    std::vector<double> real;
    // Steps are timed on the platform's simulated clock, because the program clock is stopped for
    // this test.
    FunctionProcess<DiscrProcess> process([&] { real.push_back(platform::sim::now()); }, 0, "frozen", 1.0);
    os::stopClock();
    const double start = platform::sim::now();
    process.start();
    while (real.size() < 4) platform::sleepMs(500);
    process.stop();
    process.join(-1);
    os::startClock();
    for (double& t : real) t -= start;
    // The gaps are 1, 2, 3 and 4 s: the next point moves on by one period at each step while the
    // program time it is measured from stays put. Only the first four steps are compared, as more
    // may run before the stop.
    expectTimes({real.begin(), real.begin() + 4}, {1.0, 3.0, 6.0, 10.0});
}

TEST_F(Processes, InvalidPeriodsAreRefusedByTheConstructor) {
    // NaN is listed because its comparisons are false, so a plain test for period <= 0 would let
    // it through.
    for (double period : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        try {
            FunctionProcess<DiscrProcess> p([] {}, 0, "bad", period);
            // Reached only when the constructor accepted the period.
            ADD_FAILURE() << period;
        } catch (const kernel::Error& e) {
            EXPECT_STREQ(e.what(), "Invalid DiscrProcess period");
        }
        try {
            FunctionProcess<IntervalProcess> p([] {}, 0, "bad", period);
            ADD_FAILURE() << period;
        } catch (const kernel::Error& e) {
            EXPECT_STREQ(e.what(), "Invalid IntervalProcess period");
        }
    }
}

// Keeps copies of the events in the order they arrive. The tests read them after join, when the
// process reports no more.
struct Recorder : IProcessListener {
    void onProcessEvent(const ProcessEvent& event) override { events.push_back(event); }
    std::vector<ProcessEvent> events;
};

/// Stops a process before its start and counts its steps.
template <class Kind, class... Args>
int stepsAfterEarlyStop(Recorder& recorder, Args... args) {
    int steps = 0;
    FunctionProcess<Kind> process([&] { ++steps; }, 0, "early", args...);
    process.addListener(&recorder);
    process.addListener(&recorder);  // held once
    // A request made before the start does not cancel the run: the step still happens once, and
    // then the process ends normally.
    process.stop();
    process.start();
    EXPECT_TRUE(process.join(-1));
    process.start();  // the grid kinds kept the request: one step again
    EXPECT_TRUE(process.join(-1));
    return steps;
}

TEST_F(Processes, StopBeforeStartStillRunsOneStepAndEndsNormally) {
    Recorder recorder;
    EXPECT_EQ(stepsAfterEarlyStop<Process>(recorder), 2);
    EXPECT_EQ(stepsAfterEarlyStop<DiscrProcess>(recorder, 0.1, 0u, 7), 2);
    EXPECT_EQ(stepsAfterEarlyStop<IntervalProcess>(recorder, 0.1, 0u, 8), 2);
    // The loop kind ran one step, then (started again with the request reset) back to back until stopped.
    const int loops = [&] {
        // The lambda gives the process a scope of its own, so it is destroyed before its steps are
        // compared, while the recorder outlives it.
        int steps = 0;
        FunctionProcess<LoopProcess> process(
            [&] {
                ++steps;
                os::delay(0.1);
            },
            0, "loop", 0u, 9);
        process.addListener(&recorder);
        process.stop();
        process.start();
        EXPECT_TRUE(process.join(-1));
        process.start();
        // Steps of 0.1 s begin at 0, 0.1 and so on up to 1.0, which makes 11; the stop at 1.05
        // falls inside the last one, which still completes.
        os::delay(1.05);
        process.stop();
        EXPECT_TRUE(process.join(-1));
        return steps;
    }();
    EXPECT_EQ(loops, 1 + 11);
    // Four processes were each started twice, with one end event per run. A listener held twice
    // would have doubled the number.
    ASSERT_EQ(recorder.events.size(), 8u);
    for (const ProcessEvent& e : recorder.events) {
        EXPECT_EQ(e.messageType, ProcessEvent::mtProcessTermination);
        EXPECT_EQ(e.text(), "Process normal terminated");
    }
    // Events come in pairs: index 2 is the first end of the DiscrProcess with id 7, and index 7 is
    // the second end of the loop with id 9.
    EXPECT_EQ(recorder.events[2].processId, 7);
    EXPECT_EQ(recorder.events[7].processId, 9);
}

TEST_F(Processes, DestroyingAProcessSaysSoAndEndsItsThread) {
    kelvo::test::captureStdout();
    {
        // The step sleeps for an hour, so leaving the block after 0.1 s destroys the process in
        // the middle of a step. The destructor must end the thread without waiting for that step.
        FunctionProcess<LoopProcess> process([] { os::delay(3600.0); }, 0, "doomed");
        process.start();
        os::delay(0.1);
    }
    EXPECT_EQ(kelvo::test::capturedStdout(), "(process):doomed DESTRUCTOR\n");
}

TEST_F(Processes, ProcessEventKeepsAtMost83CharactersAndPrintsTwoLines) {
    const ProcessEvent fresh;
    EXPECT_EQ(fresh.sender, nullptr);
    EXPECT_EQ(fresh.messageType, ProcessEvent::mtNotify);
    EXPECT_EQ(fresh.processId, 0);
    EXPECT_EQ(fresh.text(), "??");

    const std::string hundred(100, 'x');
    // The text is cut without a mark: the first 83 of the 100 characters remain.
    const ProcessEvent cut(nullptr, ProcessEvent::mtProcessAbnTermination, 3, hundred);
    EXPECT_EQ(cut.text(), hundred.substr(0, 83));

    std::ostringstream out;
    // Type 7 has no name, so the event prints with an empty messagetype instead of being refused.
    out << ProcessEvent(nullptr, ProcessEvent::mtProcessAbnTermination, -4, "boom")
        << ProcessEvent(nullptr, 7, 1, "odd");
    EXPECT_EQ(out.str(),
              "\t\t ProcessEvent: ID=-4 msg:\"boom\"\n\t\t\t  messagetype = \"mtProcessAbnTermination\"\n"
              "\t\t ProcessEvent: ID=1 msg:\"odd\"\n\t\t\t  messagetype = \"\"\n");
}

TEST_F(Processes, WatchdogResetEveryTenSecondsNeverTriggers) {
    WatchedProcess watchdog(0, "watched");
    watchdog.launch();
    for (int i = 0; i < 12; ++i) {
        os::delay(10.0);
        // The watchdog steps every 3 s, so 10 s between resets hold three or four steps, short of
        // the sixth, which triggers. Twelve rounds cover 120 s, well beyond the 18 s that an
        // unreset watchdog lasts.
        EXPECT_LE(watchdog.counter(), 4);
        watchdog.resetWatchdog();
    }
    EXPECT_TRUE(watchdog.isRunning());
    watchdog.terminate();
}

/// Prints the program seconds since `start` of each abnormal end to the standard error stream.
struct EndReporter : IProcessListener {
    explicit EndReporter(double start_) : start(start_) {}
    // Writes to standard error because a death test matches that stream alone.
    void onProcessEvent(const ProcessEvent& e) override {
        if (e.messageType == ProcessEvent::mtProcessAbnTermination)
            std::cerr << fmt::format("abnormal \"{}\" at {:.2f}", e.text(), os::time() - start) << std::endl;
    }
    double start;
};

/// Sends the standard output to the standard error stream, where a death test sees it, in the order written.
void joinOutputs() {
    ASSERT_EQ(dup2(STDERR_FILENO, STDOUT_FILENO), STDOUT_FILENO);
}

/// Waits until just before the expected end of the program, says so, and waits on past it.
void outliveUntil(double start, double end) {
    // With an expected end at 33 s, "alive" appears at 32.9 s, which proves that the program did
    // not end early. If it were still running a second after the expected end, the statement would
    // return and the death test would fail.
    os::delayUntil(start + end - 0.1);
    std::cerr << "alive" << std::endl;
    os::delayUntil(start + end + 1.0);
}

TEST_F(Processes, WatchdogNeverResetTriggersOnItsSixthStepAndEndsTheProgram) {
    // The block runs in a child process, so the exit does not end the test program. The sixth step
    // of 3 s falls at 18 s, and the program ends 15 s later. The expected text is a regular
    // expression, in which a dot matches any character.
    EXPECT_EXIT(
        {
            joinOutputs();
            const double start = os::time();
            EndReporter reporter(start);
            WatchedProcess watchdog(0, "ui-watch");
            watchdog.addListener(&reporter);
            watchdog.launch();
            outliveUntil(start, 18.0 + 15.0);
        },
        testing::ExitedWithCode(1),
        "Thread watchdog ui-watch triggered\n\n\n=============================\n\tEXCEPTION in Process::code: "
        "ui-watch:\n"
        "\t\t msg: \"ui-watch\"\nabnormal \"ui-watch\" at 18.00\nreboot...\nalive\nUNHANDLED EXCEPTION IN "
        "TASK:\nui-watch\n");
}

TEST_F(Processes, ExceptionInAStepEndsTheProgramFifteenSecondsLater) {
    // The first step of a DiscrProcess comes one period after the start, hence the report at 2.00
    // and the end at 17 s.
    EXPECT_EXIT(
        {
            joinOutputs();
            const double start = os::time();
            EndReporter reporter(start);
            FunctionProcess<DiscrProcess> process([] { throw kernel::Error("brake unit lost"); }, 0, "failing", 2.0);
            process.addListener(&reporter);
            process.start();
            outliveUntil(start, 2.0 + 15.0);
        },
        testing::ExitedWithCode(1),
        "\n\n=============================\n\tEXCEPTION in Process::code: failing:\n\t\t msg: \"brake unit lost\"\n"
        "abnormal \"brake unit lost\" at 2.00\nreboot...\nalive\nUNHANDLED EXCEPTION IN TASK:\nbrake unit lost\n");
    // A thrown value that is not an exception class has no text, so the listener gets "catch..."
    // and the final message says UNKNOWN EXCEPTION. A plain Process steps at once, hence 0.00. The
    // outputs are not joined here, so "reboot..." does not come between the two lines.
    EXPECT_EXIT(
        {
            const double start = os::time();
            EndReporter reporter(start);
            FunctionProcess<Process> process([] { throw 42; }, 0, "odd");
            process.addListener(&reporter);
            process.start();
            outliveUntil(start, 15.0);
        },
        testing::ExitedWithCode(1),
        "abnormal \"catch...\" at 0.00\nalive\nUNHANDLED EXCEPTION IN TASK:\nUNKNOWN EXCEPTION\n");
}

}  // namespace
