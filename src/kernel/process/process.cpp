#include "kernel/process/process.h"

#include <iostream>

#include "kernel/error.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"

namespace {

constexpr double kRebootDelay = 15.0;  // s, for the report to be read and the restart record to be written

}  // namespace

Process::Process(int priority, std::string name, std::uint32_t stackSize, std::int32_t processId)
    : Task(priority, std::move(name), stackSize), _processId(processId) {}

Process::~Process() {
    if (isRunning()) terminate();  // before the members its thread uses go
    std::cout << "(process):" << name() << " DESTRUCTOR" << std::endl;
}

void Process::addListener(IProcessListener* listener) {
    _listeners.add(listener);
}

void Process::_notify(std::uint32_t messageType, const std::string& text) {
    const ProcessEvent event(this, messageType, _processId, text);
    _listeners.notify([&](IProcessListener& listener) { listener.onProcessEvent(event); });
}

void Process::body() {
    try {
        loop();
    } catch (...) {
        platform::rethrowIfCancelled();
        const std::string report = kernel::currentExceptionText("UNKNOWN");
        const std::string eventText = kernel::currentExceptionText("catch...");
        std::cout << std::endl << std::endl;
        std::cout << "=============================" << std::endl;
        std::cout << "\tEXCEPTION in Process::code: " << name() << ":" << std::endl;
        std::cout << "\t\t msg: \"" << report << '"' << std::endl;
        _notify(ProcessEvent::mtProcessAbnTermination, eventText);
        reboot();
        throw;  // the task's thread reports it and ends the program
    }
    _notify(ProcessEvent::mtProcessTermination, "Process normal terminated");
}

void Process::reboot() {
    std::cout << "reboot..." << std::endl;
    os::delay(kRebootDelay);
}

DiscrProcess::DiscrProcess(int priority, std::string name, double period, std::uint32_t stackSize,
                           std::int32_t processId)
    : Process(priority, std::move(name), stackSize, processId), _period(period) {
    if (!(period > 0.0)) throw kernel::Error("Invalid DiscrProcess period");
}

void DiscrProcess::loop() {
    double t = os::time();
    for (;;) {
        t += _period;
        const double now = os::time();
        while (t < now) t += _period;  // missed points are skipped
        os::delay(t - now);
        code();
        if (isStopRequested()) return;
    }
}

IntervalProcess::IntervalProcess(int priority, std::string name, double period, std::uint32_t stackSize,
                                 std::int32_t processId)
    : Process(priority, std::move(name), stackSize, processId), _period(period) {
    if (!(period > 0.0)) throw kernel::Error("Invalid IntervalProcess period");
}

void IntervalProcess::loop() {
    double t = os::time();
    for (;;) {
        t += _period;
        const double now = os::time();
        if (t < now - kMaxCatchUp) {
            while (t < now) t += _period;
        }
        if (t > now) os::delay(t - now);  // otherwise late: the step runs at once
        code();
        if (isStopRequested()) return;
    }
}

LoopProcess::LoopProcess(int priority, std::string name, std::uint32_t stackSize, std::int32_t processId)
    : Process(priority, std::move(name), stackSize, processId) {}

void LoopProcess::loop() {
    for (;;) {
        code();
        if (isStopRequested()) {
            _resetStopRequest();
            return;
        }
    }
}
