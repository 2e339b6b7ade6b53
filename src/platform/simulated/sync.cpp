// Mutexes and condition variables on simulated time. Their state is changed only by the thread that holds the
// baton, so it needs no lock of its own; a blocked thread is one of the scheduler's waits.
#include "platform/sync.h"

#include <stdexcept>

#include "platform/simulated/lock_order.h"
#include "platform/simulated/scheduler.h"
#include "platform/thread.h"

namespace platform {

/// The owner, its lock count and the threads that wait. An unlock hands the mutex straight to the first waiter, so
/// that waiters take it in the order they came.
class MutexState {
public:
    explicit MutexState(const char* mutexLabel) : label(mutexLabel) {}
    ~MutexState() { LockOrder::instance().destroyed(this); }

    const char* const label;
    ThreadState* owner = nullptr;
    int count = 0;
    WaitList waiters;

    /// Takes the mutex `lockCount` times, waiting as long as it takes (not a cancellation point).
    void acquire(Scheduler& s, ThreadState& self, int lockCount) {
        if (owner == &self) {
            count += lockCount;
            return;
        }
        LockOrder::instance().taking(self, this, label);
        if (owner == nullptr)
            owner = &self;
        else
            s.block(self, {"mutex", label, Deadline::never(), false, &waiters});  // returns as the owner
        count = lockCount;
        LockOrder::instance().taken(self, this, label);
    }

    /// Gives the mutex up entirely; the first waiter becomes the owner and sets its count when it runs.
    void release(Scheduler& s) {
        if (owner != nullptr) LockOrder::instance().released(*owner, this);
        owner = nullptr;
        count = 0;
        if (ThreadState* next = s.notifyOne(waiters)) owner = next;
    }
};

class CondVarState {
public:
    explicit CondVarState(const char* condLabel) : label(condLabel) {}

    const char* const label;
    WaitList waiters;
};

Mutex::Mutex(const char* label) : _state(std::make_unique<MutexState>(label != nullptr ? label : "")) {}

Mutex::~Mutex() = default;

void Mutex::lock() {
    Scheduler& s = Scheduler::instance();
    _state->acquire(s, s.current(), 1);
}

bool Mutex::tryLock() {
    ThreadState& self = Scheduler::instance().current();
    if (_state->owner != nullptr && _state->owner != &self) return false;
    // A try never waits, so it records no order; what the thread takes while holding it does.
    if (_state->owner == nullptr) LockOrder::instance().taken(self, _state.get(), _state->label);
    _state->owner = &self;
    ++_state->count;
    return true;
}

bool Mutex::lockUntil(Deadline deadline) {
    Scheduler& s = Scheduler::instance();
    ThreadState& self = s.current();
    s.checkpoint(self);
    if (tryLock()) return true;
    LockOrder::instance().taking(self, _state.get(), _state->label);
    const WakeReason reason = s.block(self, {"mutex", _state->label, deadline, true, &_state->waiters});
    if (_state->owner == &self) {
        _state->count = 1;
        LockOrder::instance().taken(self, _state.get(), _state->label);
        return true;
    }
    if (reason == WakeReason::Cancelled) throw Cancelled{};
    return false;
}

void Mutex::unlock() {
    Scheduler& s = Scheduler::instance();
    if (_state->owner != &s.current()) return;  // not the holder: nothing to release
    if (--_state->count == 0) _state->release(s);
}

bool Mutex::isHeldByCurrentThread() const {
    return _state->owner == &Scheduler::instance().current();
}

CondVar::CondVar(const char* label) : _state(std::make_unique<CondVarState>(label != nullptr ? label : "")) {}

CondVar::~CondVar() = default;

void CondVar::wait(Mutex& mutex) {
    waitUntil(mutex, Deadline::never());
}

bool CondVar::waitUntil(Mutex& mutex, Deadline deadline) {
    Scheduler& s = Scheduler::instance();
    ThreadState& self = s.current();
    MutexState& m = *mutex._state;
    // A cancellation thrown here leaves the mutex held, as the caller holds it. A suspended thread does not park
    // here but after the mutex is let go: parked with it held, it would keep every other thread from it, and keep a
    // change of the clock's scale from reaching the wait it was about to begin.
    if (self.cancelRequested) throw Cancelled{};
    if (m.owner != &self) throw std::logic_error("condition wait without holding the mutex");
    const int lockCount = m.count;
    m.release(s);
    const WakeReason reason = s.block(self, {"condvar", _state->label, deadline, true, &_state->waiters});
    // A thread suspended meanwhile parks here, before it takes the mutex back.
    bool cancelled = reason == WakeReason::Cancelled;
    if (!cancelled) {
        try {
            s.checkpoint(self);
        } catch (const Cancelled&) {
            cancelled = true;
        }
    }
    m.acquire(s, self, lockCount);
    // A cancellation that came while the mutex was being taken back still ends this wait, and a cancelled thread
    // passes the wake-up it will not use on to another waiter.
    if (cancelled || self.cancelRequested) {
        if (reason == WakeReason::Notified) notifyOne();
        throw Cancelled{};
    }
    return reason != WakeReason::Timeout;
}

void CondVar::notifyOne() {
    Scheduler::instance().notifyOne(_state->waiters);
}

void CondVar::notifyAll() {
    Scheduler::instance().notifyAll(_state->waiters);
}

}  // namespace platform
