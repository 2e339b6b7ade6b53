#pragma once
/// A task owns one thread, with a name, a priority and a stack size; nothing runs until `start`. Its events show the
/// thread's state: not started (running and finished reset), running, suspended (running and suspended set), ended
/// (running reset, finished set). A task that has ended can be started again, on a new thread.
///
/// `start`, `join`, `terminate`, `suspend` and `resume` are called by the owner from another thread; the events need
/// no further lock, and the suspend count is changed only by the owner. Nothing is killed: `terminate` cancels the
/// thread, which unwinds from its current or next wait, and joins it.
#include <cstdint>
#include <memory>
#include <string>

#include "kernel/sync/event.h"

namespace platform {
class Thread;
}

class Task {
public:
    /// @param priority   the platform's priority number, applied when the thread starts
    /// @param stackSize  bytes; 0 for the platform's default
    Task(int priority, std::string name, std::uint32_t stackSize = 0);
    /// Terminates a thread that is still running.
    virtual ~Task();
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    /// Starts the thread: resumes a suspended one, does nothing for a running one.
    void start() { startTask(); }

    virtual void startTask();
    /// Waits for the end of the thread. @param seconds program seconds; negative waits without limit
    /// @return true when the thread has ended (at once when it is not running), false on time-out
    virtual bool join(double seconds);
    /// Cancels the thread, waits until it has unwound and marks the task ended.
    virtual void terminate();
    /// Parks the thread at its next wait; calls nest.
    virtual void suspend();
    /// Undoes every pending suspend.
    virtual void resume();
    /// Applies a priority number to the task's thread; the stored priority (used at the next start) stays.
    virtual void setPriority(int priority);
    /// The thread's current priority number, or the stored one while there is no thread.
    virtual int getPriority();
    virtual bool isSuspended();
    virtual bool isRunning();

    const std::string& name() const { return _name; }

protected:
    /// Called first in the new thread.
    virtual void onStart() {}
    /// Called last in the thread after a normal end.
    virtual void onEnd() {}
    /// The thread's work.
    virtual void body() = 0;

private:
    void _threadMain();
    void _markEnded();

    int _priority;
    std::uint32_t _stackSize;
    std::string _name;
    std::unique_ptr<platform::Thread> _thread;
    os::CEvent _finished;
    os::CEvent _suspended;
    os::CEvent _running;
    std::uint32_t _suspendCount = 0;
};
