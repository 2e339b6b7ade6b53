#pragma once
/// A process is a task with a stop request and a run kind that decides when its step `code` is called:
///   Process          once
///   DiscrProcess     on a grid of the program clock, missed points skipped
///   IntervalProcess  on a grid that runs late steps back to back while it lags at most 2 s
///   LoopProcess      back to back until stopped (the step itself waits)
/// The grid starts when the thread starts: the first step runs one period later. The stop request is tested after
/// each step; a step in progress is never interrupted by it.
///
/// An exception that leaves a step is reported on the standard output, sent to the listeners as
/// mtProcessAbnTermination, and ends the program 15 program seconds later with a failure status (`reboot`): nothing
/// is retried, the next start of the program takes over from the restart record.
#include <cstdint>
#include <string>

#include "kernel/process/process_event.h"
#include "kernel/process/task.h"
#include "kernel/sync/event.h"
#include "kernel/util/listener_list.h"

class Process : public Task {
public:
    Process(int priority, std::string name, std::uint32_t stackSize = 0, std::int32_t processId = 0);
    ~Process() override;

    /// Appends a listener unless the list holds it already. Listeners must outlive the process's thread.
    void addListener(IProcessListener* listener);
    /// Asks the process to stop after its current step.
    void stop() { _stopEvent.set(); }
    bool isStopRequested() { return _stopEvent.test(); }
    std::int32_t processId() const { return _processId; }

protected:
    void body() override;
    /// The run kind: calls `code` as the kind prescribes. Here: once.
    virtual void loop() { code(); }
    /// The class's own step.
    virtual void code() = 0;
    /// The reaction to an exception of a step, called inside its handler: "reboot...", 15 s, then the exception
    /// goes on and ends the program.
    virtual void reboot();

    void _resetStopRequest() { _stopEvent.reset(); }
    /// Waits `seconds` of program time, or less when a stop is requested. @return whether a stop is requested
    bool _pauseUnlessStopped(double seconds) { return _stopEvent.waitFor(seconds); }

private:
    void _notify(std::uint32_t messageType, const std::string& text);

    std::int32_t _processId;
    util::ListenerList<IProcessListener> _listeners;
    os::CEvent _stopEvent;
};

/// Steps on a grid of the program clock; grid points missed by a long step are skipped, not run.
class DiscrProcess : public Process {
public:
    /// @param period  s; throws kernel::Error "Invalid DiscrProcess period" unless it is greater than 0
    DiscrProcess(int priority, std::string name, double period, std::uint32_t stackSize = 0,
                 std::int32_t processId = 0);
    double period() const { return _period; }

protected:
    void loop() override;

private:
    double _period;
};

/// Steps on a grid of the program clock; steps missed by less than 2 s run back to back until the grid is reached,
/// a larger lag jumps to the first grid point not earlier than now.
class IntervalProcess : public Process {
public:
    /// @param period  s; throws kernel::Error "Invalid IntervalProcess period" unless it is greater than 0
    IntervalProcess(int priority, std::string name, double period, std::uint32_t stackSize = 0,
                    std::int32_t processId = 0);
    double period() const { return _period; }

    static constexpr double kMaxCatchUp = 2.0;  // s

protected:
    void loop() override;

private:
    double _period;
};

/// Calls its step back to back until stopped; the stop request is reset at the end, so it can be started again.
class LoopProcess : public Process {
public:
    LoopProcess(int priority, std::string name, std::uint32_t stackSize = 0, std::int32_t processId = 0);

protected:
    void loop() override;
};
