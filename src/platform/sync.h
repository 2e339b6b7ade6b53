#pragma once
/// Mutual exclusion and condition waits of the platform layer: the two primitives from which the kernel builds its
/// mutexes, events, semaphores, readers-writer locks and queues. On simulated time they are the scheduler's points of
/// switching, so every blocking construct built on them runs there unchanged.
#include <cstdint>
#include <memory>

#include "platform/clock.h"

namespace platform {

class MutexState;
class CondVarState;

/// A re-entrant mutex: the holder may lock it again, and each lock needs its own unlock. Not a cancellation point.
class Mutex {
public:
    /// @param label  a name for deadlock reports; a string literal or another text that outlives the mutex
    explicit Mutex(const char* label = "");
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock();
    bool tryLock();
    /// Waits for the mutex until the deadline. This is a wait: it may throw `Cancelled` (not holding the mutex).
    bool lockUntil(Deadline deadline);
    void unlock();  ///< by the holder only
    bool isHeldByCurrentThread() const;

    /// The standard name, so that std::unique_lock works with it.
    bool try_lock() { return tryLock(); }

private:
    friend class CondVar;
    std::unique_ptr<MutexState> _state;
};

/// A condition variable over a `Mutex`. The mutex must be held once (not recursively) by the waiting thread.
/// Every wait is a cancellation point: on cancellation the mutex is locked again before `Cancelled` is thrown, so that
/// scope guards release it as they unwind. Spurious wake-ups may happen; callers wait in a loop over their condition.
class CondVar {
public:
    explicit CondVar(const char* label = "");
    ~CondVar();
    CondVar(const CondVar&) = delete;
    CondVar& operator=(const CondVar&) = delete;

    void wait(Mutex& mutex);
    /// @return false when the deadline passed
    bool waitUntil(Mutex& mutex, Deadline deadline);
    void notifyOne();
    void notifyAll();

private:
    std::unique_ptr<CondVarState> _state;
};

}  // namespace platform
