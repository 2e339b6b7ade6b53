#pragma once
/// The real back end's bookkeeping of one thread, and the one blocking primitive every wait of the layer is built on.
///
/// Each thread (started by `Thread` or adopted on first use) has a `ThreadState` with a parking place: a wake permit
/// in one word, on which the thread sleeps with a futex (its deadlines on the monotonic clock). A blocking object (a
/// `Mutex`, a `CondVar`) queues its waiters and wakes one by giving it the permit; `cancel` sets the thread's cancel
/// flag and gives the permit too, so a cancellable wait notices at once. A private mutex and condition serve the
/// rarer waits: a suspended thread's, and a join's. Waits on descriptors poll the thread's wake descriptor (an eventfd)
/// beside their own, and `cancel` writes to it. The cancel flag stays set: every later wait of the thread throws as
/// well, so a handler that swallows the first `Cancelled` does not keep the thread alive.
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
    enum Permit : std::int32_t { kParked = -1, kNone = 0, kGiven = 1 };

    pthread_mutex_t _mutex;
    pthread_cond_t _cond;
    std::atomic<std::int32_t> _permit{kNone};  ///< the futex word: `kParked` while the thread sleeps on it
    std::atomic<int> _suspendCount{0};         // changed under _mutex; read without it where it is 0
    std::atomic<bool> _ended{false};
    int _wakeFd = -1;
};

namespace posix {
/// The calling thread's state once it has one. Every lock and wait reads it, and the library is linked when its
/// program starts (never loaded later), so it takes the initial-exec model: one load, not a call, to reach it.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local ThreadState* tCurrentState;
/// Gives the calling thread its state: the main thread's, or a new one for a thread that `Thread` did not start.
ThreadState& adoptCurrentThread();
}  // namespace posix

/// The calling thread's state; an adopted thread gets one on first use.
inline ThreadState& currentState() {
    if (ThreadState* state = posix::tCurrentState) [[likely]]
        return *state;
    return posix::adoptCurrentThread();
}
/// The calling thread's state, or null when it has none yet.
inline ThreadState* currentStateIfAny() {
    return posix::tCurrentState;
}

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
