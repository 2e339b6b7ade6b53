/*
 * Arms named deadlines in a Pulsimeter and checks when a missed one is reported and when it is
 * not. Two tests run its thread and read the reports from the captured log; the third calls check
 * with chosen times, so it needs neither thread nor clock.
 */
#include "kernel/diagnostics/pulse_monitor.h"

#include <string>

#include <gtest/gtest.h>

#include "kernel/log_capture.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace {

class PulseMonitor : public kelvo::test::Fixture {
protected:
    // The monitor's thread has to end before the fixture is torn down and before the member itself
    // is destroyed.
    void TearDown() override {
        _monitor.stop();
        _monitor.join(-1);
        Fixture::TearDown();
    }
    Pulsimeter _monitor;
};

TEST_F(PulseMonitor, APulseRenewedInTimeIsNeverReported) {
    kelvo::test::LogCapture capture;
    _monitor.start();
    for (int i = 0; i < 30; ++i) {
        // Renewed every 2 s, the 5 s deadline always has about 3 s left.
        _monitor.pulse(5.0, "ui");
        os::delay(2.0);
    }
    EXPECT_EQ(capture.text(), "");
}

TEST_F(PulseMonitor, AMissedDeadlineIsReportedOnceUntilTheNextPulse) {
    kelvo::test::LogCapture capture;
    _monitor.start();
    os::delay(0.5);
    _monitor.pulse(3.0, "controller");
    os::delay(10.0);
    // The report is the text of a message box: its second line starts with the time.
    ASSERT_EQ(capture.lines().size(), 2u) << capture.text();
    EXPECT_EQ(capture.lines()[0], "[app] [ERROR] Pulsimeter have found a delay in \"controller\":");
    const std::string line = capture.lines()[1];
    EXPECT_EQ(line.rfind("t: ", 0), 0u) << line;
    // Reported at the first step after the deadline (steps at 1, 2, 3, 4 s after the start): 0.5 s late.
    const auto at = line.find(", floatTime: ");
    ASSERT_NE(at, std::string::npos) << line;
    // The skipped prefix ", floatTime: " is 13 characters long. The deadline was 0.5 + 3.0 = 3.5
    // and the step came at 4, which leaves -0.5.
    EXPECT_NEAR(std::stod(line.substr(at + 13)), -0.5, 0.01) << line;
    _monitor.pulse(1.0, "controller");
    os::delay(3.0);
    // One more report of two lines. The first deadline was not reported again during its 10 s.
    EXPECT_EQ(capture.lines().size(), 4u);
}

TEST(PulseMonitorCheck, ADeadlineOfNowIsNotYetLateAndZeroDisarms) {
    Pulsimeter monitor;
    monitor.setDeadline(1000.0, "a");
    monitor.setDeadline(999.0, "b");
    monitor.setDeadline(999.0, "c");
    monitor.setDeadline(0.0, "c");
    const auto reports = monitor.check(1000.0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Pulsimeter have found a delay in \"b\":\nt: 1000, floatTime: -1");
    EXPECT_TRUE(monitor.check(1000.5).size() == 1u);  // "a" now
    // A reported deadline is disarmed, so "a" and "b" stay silent however late it gets.
    EXPECT_TRUE(monitor.check(2000.0).empty());
}

}  // namespace
