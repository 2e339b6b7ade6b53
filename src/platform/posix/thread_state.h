#pragma once
/// The real back end's bookkeeping of one thread, and the one blocking primitive every wait of the layer is built on.
///
/// Each thread (started by `Thread` or adopted on first use) has a `ThreadState` with a parking place: a private
/// mutex and condition (on the monotonic clock) and a wake permit. A blocking object (a `Mutex`, a `CondVar`) queues
/// its waiters and wakes one by giving it the permit; `cancel` sets the thread's cancel flag and gives the permit too,
/// so a cancellable wait notices at once. Waits on descriptors poll the thread's wake descriptor (an eventfd) beside
/// their own, and `cancel` writes to it. The cancel flag stays set: every later wait of the thread throws as well, so
/// a handler that swallows the first `Cancelled` does not keep the thread alive.
#include <atomic>
#include <cstdint>
#include <functional>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/types.h>

#include "platform/clock.h"

namespace platform {

class ThreadState {
public:
    explicit ThreadState(std::string threadName);
    ~ThreadState();
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    const std::string name;
    const std::uint64_t id;

    // Set by Thread::start before the thread runs; read-only afterwards.
    std::function<void()> body;
    std::size_t stackSize = 0;
    pthread_t handle{};
    std::atomic<bool> hasHandle{false};  ///< a pthread exists and has not been joined
    pthread_mutex_t joinMutex;           ///< makes concurrent joins release the pthread once

    std::atomic<int> priority{0};
    std::atomic<pid_t> tid{0};  ///< kernel thread id once running, for priority changes from other threads
    std::atomic<bool> cancelRequested{false};

    /// Ends the parking of this thread: sets its permit and signals it. Safe from any thread.
    void unpark();
    /// Parks the calling thread (which must be this one) until the permit is given, the deadline passes or (when
    /// `cancellable`) a cancel arrives. @return false when the deadline passed. Consumes the permit; may return early.
    bool park(Deadline deadline, bool cancellable);

    void requestCancel();
    void addSuspend();
    void removeSuspend();
    /// Throws `Cancelled` when cancelled; while suspended, parks until resumed or cancelled.
    void checkpoint();

    void markEnded();
    bool isEnded() const { return _ended.load(std::memory_order_acquire); }
    /// Waits (not cancellable) until the body has ended. @return false on time-out
    bool waitEnded(Deadline deadline);

    /// The eventfd that `cancel` writes to; polled by every descriptor wait of this thread.
    int wakeFd() const { return _wakeFd; }

private:
    pthread_mutex_t _mutex;
    pthread_cond_t _cond;
    bool _permit = false;   // guarded by _mutex
    int _suspendCount = 0;  // guarded by _mutex
    std::atomic<bool> _ended{false};
    int _wakeFd = -1;
};

/// The calling thread's state; an adopted thread gets one on first use.
ThreadState& currentState();
/// The calling thread's state, or null when it has none yet.
ThreadState* currentStateIfAny();

/// Locks a pthread mutex for a scope. The layer's internal guards are held only for a few instructions.
class PthreadLock {
public:
    explicit PthreadLock(pthread_mutex_t& m) : _m(m) { pthread_mutex_lock(&_m); }
    ~PthreadLock() { pthread_mutex_unlock(&_m); }
    PthreadLock(const PthreadLock&) = delete;
    PthreadLock& operator=(const PthreadLock&) = delete;

private:
    pthread_mutex_t& _m;
};

/// A `timespec` on the monotonic clock for a deadline.
struct timespec toTimespec(Deadline deadline);

namespace posix {

enum class FdWait { Ready, Timeout, Interrupted };

/// Waits until `fd` is ready for `events`, the deadline passes or `interruptFd` (an eventfd, or -1) is signalled.
/// A wait of the calling thread: throws `Cancelled` and parks while suspended. Ready also covers errors and hang-ups,
/// which the following read or write reports.
FdWait waitForFd(int fd, short events, Deadline deadline, int interruptFd = -1);

/// Makes an eventfd readable (it stays so until drained).
void signalEventFd(int fd);
/// Empties an eventfd.
void drainEventFd(int fd);

}  // namespace posix
}  // namespace platform
