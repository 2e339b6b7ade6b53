#include "kernel/process/task.h"

#include <iostream>

#include "kernel/error.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"

namespace {

/// The program's exit status after a failure that nothing handled; the host or the machine starts it again.
constexpr int kFailureStatus = 1;

void reportUnhandled(const std::string& text) {
    std::cerr << "UNHANDLED EXCEPTION IN TASK:" << std::endl;
    std::cerr << text << std::endl;
}

}  // namespace

Task::Task(int priority, std::string name, std::uint32_t stackSize)
    : _priority(priority),
      _stackSize(stackSize),
      _name(std::move(name)),
      _finished(false, _name),
      _suspended(false),
      _running(false) {}

Task::~Task() {
    if (isRunning()) terminate();
    _thread.reset();  // joins a thread that is just ending
}

void Task::startTask() {
    if (isSuspended()) {
        resume();
        return;
    }
    if (isRunning()) return;
    _suspended.reset();
    // A task started again must not look ended to a join before its new thread has run.
    _finished.reset();
    _thread.reset();
    _thread = std::make_unique<platform::Thread>();
    _running.set();
    try {
        _thread->start([this] { _threadMain(); }, {_name, _priority, _stackSize});
    } catch (...) {
        _markEnded();
        throw;
    }
}

void Task::_threadMain() {
    try {
        onStart();
        body();
        onEnd();
    } catch (const platform::Cancelled&) {
        _markEnded();  // terminated: ends quietly
        throw;
    } catch (...) {
        reportUnhandled(kernel::currentExceptionText("UNKNOWN EXCEPTION"));
        platform::exitProcess(kFailureStatus);
    }
    _markEnded();
}

void Task::_markEnded() {
    _running.reset();
    _suspended.reset();
    _finished.set();
}

bool Task::join(double seconds) {
    if (isRunning() && !_finished.waitFor(seconds)) return false;
    // The thread has ended or is just ending: release it now, not at the task's destruction (nothing for the
    // task's own thread).
    if (_thread) _thread->join(-1);
    return true;
}

void Task::terminate() {
    if (_thread && _thread->isCurrent()) {
        _thread->cancel();  // unwinds at this thread's next wait
        return;
    }
    if (_thread) {
        _thread->cancel();
        for (; _suspendCount > 0; --_suspendCount) _thread->resume();
        _thread->join(-1);
    }
    _suspendCount = 0;
    _markEnded();
}

void Task::suspend() {
    if (!_thread) return;
    _thread->suspend();
    _suspended.set();
    ++_suspendCount;
}

void Task::resume() {
    for (; _suspendCount > 0; --_suspendCount) {
        if (_thread) _thread->resume();
    }
    _suspended.reset();
}

void Task::setPriority(int priority) {
    if (_thread) _thread->setPriority(priority);
}

int Task::getPriority() {
    return _thread ? _thread->priority() : _priority;
}

bool Task::isSuspended() {
    return _suspended.test();
}

bool Task::isRunning() {
    return _running.test();
}
