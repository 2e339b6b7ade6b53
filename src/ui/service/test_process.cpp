/*
 * Measures how evenly a periodic task is stepped. The menu switch starts the single task object,
 * whose steps turn the program time into a line for the console and the log, and the same switch
 * or the shut-down ends it.
 */
#include "ui/service/test_process.h"

#include <cmath>
#include <iostream>
#include <sstream>

#include "kernel/files/file_faults.h"
#include "kernel/logs/lost_lines.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "ui/menus/entries.h"
#include "ui/menus/menu_table.h"
#include "ui/service/system_console.h"

namespace ui {

namespace {
constexpr int kPriority = 2;
constexpr std::uint32_t kStackSize = 8192;  // bytes
constexpr double kMsPerSecond = 1000.0;
}  // namespace

TestProc& TestProc::instance() {
    static TestProc task;
    return task;
}

TestProc::TestProc() : DiscrProcess(kPriority, "TestProc", kPeriod, kStackSize, 0) {}

// Ends the thread before the log and the other members its steps use are destroyed.
TestProc::~TestProc() {
    terminate();
}

std::string TestProc::stepLine(double now) {
    const double dt = now - _previous;
    // Early and late steps look alike: after a step at 10.0, both 10.13 and 10.07 give 30 ms. The
    // very first line measures from 0.
    const double dif = std::abs(kPeriod - dt) * kMsPerSecond;
    _previous = now;
    std::ostringstream line;
    line << "dt:" << dt << "\t dif = " << dif << " milisec";
    return line.str();
}

void TestProc::code() {
    const std::string line = stepLine(os::time());
    std::cout << line << std::endl;
    // Created on the first step and kept open for the run; without it the console line still goes out.
    if (!_logTried) {
        // Set before the attempt, so a failed open is noted once and not retried at each step.
        _logTried = true;
        if (!_log.open(kLogFile, platform::fs::File::Mode::Write)) kernel::noteLogWrite(kLogFile, false);
    }
    if (_log.isOpen()) logs::appendLogText(_log, kLogFile, line + "\n", _lostLines);
}

bool testProcessSwitch(bool toggle) {
    TestProc& task = TestProc::instance();
    if (toggle) {
        if (task.isRunning())
            task.terminate();
        else
            task.start();
    }
    return task.isRunning();
}

void stopServiceTasks() {
    TestProc::instance().terminate();
    console::stopWatchdogTest();
}

}  // namespace ui

namespace ui::entry {
// switchLine returns a factory, which is called at once with the row's spec.
std::unique_ptr<CUIScreen> testProcessLine(const ScreenSpec& spec) {
    return switchLine(testProcessSwitch, "вкл"_cp, "выкл"_cp)(spec);
}
}  // namespace ui::entry
