#pragma once
/// "TestProc", the timing test of the debugging menu: a task that steps every 0.1 s and writes how far each step
/// lies from the period, to the console and to "tproc.log" in the working directory. The "Т процесс  " switch
/// starts it and ends it; the shut-down ends it with the other service tasks.
///
/// The switch runs in the user-interface task, the steps in the task's own thread; the previous step time is the
/// task's alone.
#include <string>

#include "kernel/logs/lost_lines.h"
#include "kernel/process/process.h"
#include "platform/files.h"

namespace ui {

class TestProc final : public DiscrProcess {
public:
    static constexpr double kPeriod = 0.1;  // s
    static constexpr const char* kLogFile = "tproc.log";

    static TestProc& instance();

    /// The line of a step at program time `now`, s: the time since the previous step and its distance from the
    /// period, ms. The previous step becomes `now`.
    std::string stepLine(double now);

    ~TestProc() override;

protected:
    void code() override;

private:
    TestProc();

    double _previous = 0.0;  // s, program time of the previous step
    platform::fs::File _log;
    logs::LostLines _lostLines;
    bool _logTried = false;
};

/// The switch of "Т процесс  ": @return whether the task runs; toggled, a running task ends and a stopped one starts
bool testProcessSwitch(bool toggle);

/// Ends the service screens' own tasks (the timing test and the watchdog test) and waits for them.
void stopServiceTasks();

}  // namespace ui
