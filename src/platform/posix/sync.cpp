// The re-entrant mutex and the condition variable, built on the threads' parking places so that every wait on them
// can be ended by `cancel`. Each object keeps a queue of its waiting threads under a short internal guard; a waiter
// lives on the stack of its thread and is woken while the guard is held, so it cannot go away in between.
#include "platform/sync.h"

#include <stdexcept>

#include "platform/posix/thread_state.h"
#include "platform/thread.h"

namespace platform {
namespace {

struct Waiter {
    ThreadState* thread;
    bool queued = false;  // in its object's queue; cleared by the one who wakes it
    Waiter* prev = nullptr;
    Waiter* next = nullptr;
};

/// First come, first woken. Guarded by its owner's guard.
class WaitQueue {
public:
    bool empty() const { return _head == nullptr; }
    void push(Waiter* w) {
        w->queued = true;
        w->prev = _tail;
        w->next = nullptr;
        (_tail ? _tail->next : _head) = w;
        _tail = w;
    }
    void remove(Waiter* w) {
        (w->prev ? w->prev->next : _head) = w->next;
        (w->next ? w->next->prev : _tail) = w->prev;
        w->queued = false;
    }
    /// Takes the first waiter out and wakes it. @return false when there was none
    bool wakeFirst() {
        Waiter* w = _head;
        if (w == nullptr) return false;
        remove(w);
        w->thread->unpark();
        return true;
    }

private:
    Waiter* _head = nullptr;
    Waiter* _tail = nullptr;
};

}  // namespace

class MutexState {
public:
    explicit MutexState(const char* name) : label(name) { pthread_mutex_init(&guard, nullptr); }
    ~MutexState() { pthread_mutex_destroy(&guard); }

    /// Takes the mutex for `self`, waiting up to the deadline. Not cancellable unless asked; a cancelled wait throws
    /// without holding the mutex. @param holdCount  the hold count to take it with
    bool acquire(ThreadState& self, Deadline deadline, bool cancellable, unsigned holdCount) {
        Waiter waiter{&self};
        pthread_mutex_lock(&guard);
        for (;;) {
            const std::uint64_t holder = owner.load(std::memory_order_relaxed);
            if (holder == 0 || (holder == self.id && holdCount == 1)) {
                if (waiter.queued) waiters.remove(&waiter);
                if (holder == 0) {
                    owner.store(self.id, std::memory_order_relaxed);
                    count = holdCount;
                } else {
                    ++count;
                }
                pthread_mutex_unlock(&guard);
                return true;
            }
            if (!waiter.queued) waiters.push(&waiter);
            pthread_mutex_unlock(&guard);
            const bool inTime = self.park(deadline, cancellable);
            pthread_mutex_lock(&guard);
            const bool cancelled = cancellable && self.cancelRequested.load(std::memory_order_acquire);
            if (cancelled || (!inTime && owner.load(std::memory_order_relaxed) != 0)) {
                if (waiter.queued) {
                    waiters.remove(&waiter);
                } else if (owner.load(std::memory_order_relaxed) == 0) {
                    waiters.wakeFirst();  // the wake-up was meant for a taker: pass it on
                }
                pthread_mutex_unlock(&guard);
                if (cancelled) throw Cancelled{};
                return false;
            }
        }
    }

    /// Gives the mutex up entirely. @return the hold count it had
    unsigned releaseAll() {
        PthreadLock lock(guard);
        const unsigned held = count;
        count = 0;
        owner.store(0, std::memory_order_relaxed);
        waiters.wakeFirst();
        return held;
    }

    const char* const label;
    pthread_mutex_t guard;
    std::atomic<std::uint64_t> owner{0};  // thread id of the holder, 0 when free; written under the guard
    unsigned count = 0;                   // guarded
    WaitQueue waiters;                    // guarded
};

Mutex::Mutex(const char* label) : _state(std::make_unique<MutexState>(label)) {}
Mutex::~Mutex() = default;

void Mutex::lock() {
    _state->acquire(currentState(), Deadline::never(), false, 1);
}

bool Mutex::tryLock() {
    const std::uint64_t self = currentState().id;
    PthreadLock lock(_state->guard);
    const std::uint64_t holder = _state->owner.load(std::memory_order_relaxed);
    if (holder == self) {
        ++_state->count;
    } else if (holder == 0) {
        _state->owner.store(self, std::memory_order_relaxed);
        _state->count = 1;
    } else {
        return false;
    }
    return true;
}

bool Mutex::lockUntil(Deadline deadline) {
    ThreadState& self = currentState();
    self.checkpoint();
    return _state->acquire(self, deadline, true, 1);
}

void Mutex::unlock() {
    const std::uint64_t self = currentState().id;
    PthreadLock lock(_state->guard);
    if (_state->owner.load(std::memory_order_relaxed) != self) return;  // not the holder: nothing to release
    if (--_state->count == 0) {
        _state->owner.store(0, std::memory_order_relaxed);
        _state->waiters.wakeFirst();
    }
}

bool Mutex::isHeldByCurrentThread() const {
    const ThreadState* self = currentStateIfAny();
    return self != nullptr && _state->owner.load(std::memory_order_relaxed) == self->id;
}

class CondVarState {
public:
    explicit CondVarState(const char* name) : label(name) { pthread_mutex_init(&guard, nullptr); }
    ~CondVarState() { pthread_mutex_destroy(&guard); }

    const char* const label;
    pthread_mutex_t guard;
    WaitQueue waiters;  // guarded
};

CondVar::CondVar(const char* label) : _state(std::make_unique<CondVarState>(label)) {}
CondVar::~CondVar() = default;

void CondVar::wait(Mutex& mutex) {
    waitUntil(mutex, Deadline::never());
}

bool CondVar::waitUntil(Mutex& mutex, Deadline deadline) {
    ThreadState& self = currentState();
    self.checkpoint();  // a cancellation thrown here leaves the mutex held, as the caller holds it
    MutexState& m = *mutex._state;
    if (m.owner.load(std::memory_order_relaxed) != self.id)
        throw std::logic_error("condition wait without holding the mutex");

    Waiter waiter{&self};
    {
        PthreadLock lock(_state->guard);
        _state->waiters.push(&waiter);
    }
    const unsigned held = m.releaseAll();

    bool notified = false;
    bool inTime = true;
    for (;;) {
        {
            PthreadLock lock(_state->guard);
            notified = !waiter.queued;
            if (notified || !inTime || self.cancelRequested.load(std::memory_order_acquire)) {
                if (waiter.queued) _state->waiters.remove(&waiter);
                break;
            }
        }
        inTime = self.park(deadline, true);
    }

    // A thread suspended meanwhile parks here, before it takes the mutex back.
    bool cancelled = false;
    try {
        self.checkpoint();
    } catch (const Cancelled&) {
        cancelled = true;
    }
    m.acquire(self, Deadline::never(), false, held);
    // A cancellation that came while the mutex was being taken back still ends this wait: the wait had not returned.
    cancelled = cancelled || self.cancelRequested.load(std::memory_order_acquire);
    if (cancelled) {
        if (notified) notifyOne();  // the wake-up this thread will not use goes to another waiter
        throw Cancelled{};
    }
    return notified || inTime;
}

void CondVar::notifyOne() {
    PthreadLock lock(_state->guard);
    _state->waiters.wakeFirst();
}

void CondVar::notifyAll() {
    PthreadLock lock(_state->guard);
    while (_state->waiters.wakeFirst()) {
    }
}

}  // namespace platform
