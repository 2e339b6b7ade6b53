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

/// The mutex's word holds the holder's thread id (0 when free) and a flag that threads may be queued. A lock that
/// finds the mutex free takes it with one exchange of the word, and an unlock that finds no flag gives it back with
/// one; only a thread that must wait, and the unlock that must wake it, take the guard. A waiter sets the flag under
/// the guard and looks at the word again in the same exchange, so an unlock either comes before it (and the waiter
/// takes the mutex) or sees the flag and wakes it. An unlock that gives the mutex back touches nothing of it
/// afterwards: the thread that takes it next may free it at once (an event on its stack that another thread set).
class MutexState {
public:
    static constexpr std::uint64_t kQueued = std::uint64_t{1} << 63;

    explicit MutexState(const char* name) : label(name) { pthread_mutex_init(&guard, nullptr); }
    ~MutexState() { pthread_mutex_destroy(&guard); }

    std::uint64_t holder() const { return word.load(std::memory_order_relaxed) & ~kQueued; }

    /// Takes the mutex for `self` when it is free, or again when `self` holds it and `holdCount` is 1.
    bool tryTake(std::uint64_t self, unsigned holdCount) {
        std::uint64_t seen = word.load(std::memory_order_relaxed);
        while ((seen & ~kQueued) == 0) {
            if (word.compare_exchange_weak(seen, self | (seen & kQueued), std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
                count = holdCount;
                return true;
            }
        }
        if ((seen & ~kQueued) == self && holdCount == 1) {
            ++count;
            return true;
        }
        return false;
    }

    /// Under the guard: flags the word while it is held. @return false when it was free meanwhile
    bool flagQueued() {
        std::uint64_t seen = word.load(std::memory_order_relaxed);
        while ((seen & ~kQueued) != 0) {
            if ((seen & kQueued) != 0 ||
                word.compare_exchange_weak(seen, seen | kQueued, std::memory_order_seq_cst, std::memory_order_relaxed))
                return true;
        }
        return false;
    }

    /// Takes the mutex for `self`, waiting up to the deadline. Not cancellable unless asked; a cancelled wait throws
    /// without holding the mutex. @param holdCount  the hold count to take it with
    bool acquire(ThreadState& self, Deadline deadline, bool cancellable, unsigned holdCount) {
        if (tryTake(self.id, holdCount)) return true;
        Waiter waiter{&self};
        pthread_mutex_lock(&guard);
        for (;;) {
            if (!waiter.queued) waiters.push(&waiter);
            if (!flagQueued()) {
                if (!tryTake(self.id, holdCount)) continue;  // another took it meanwhile
                if (waiter.queued) waiters.remove(&waiter);
                pthread_mutex_unlock(&guard);
                return true;
            }
            pthread_mutex_unlock(&guard);
            const bool inTime = self.park(deadline, cancellable);
            pthread_mutex_lock(&guard);
            const bool cancelled = cancellable && self.cancelRequested.load(std::memory_order_acquire);
            if (cancelled || (!inTime && holder() != 0)) {
                if (waiter.queued) {
                    waiters.remove(&waiter);
                } else if (holder() == 0) {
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
        const unsigned held = count;
        count = 0;
        release(holder());
        return held;
    }

    /// Frees the mutex held by `self` with a hold count of 0, and wakes the first waiter. The word is given back
    /// after the guard: a thread that then takes the mutex may free it at once, guard and all.
    void release(std::uint64_t self) {
        for (;;) {
            std::uint64_t held = self;
            if (word.compare_exchange_strong(held, 0, std::memory_order_release, std::memory_order_relaxed)) return;
            bool othersWait = false;
            {
                PthreadLock lock(guard);
                waiters.wakeFirst();
                othersWait = !waiters.empty();
                // Still held, the flag cleared: a waiter that queues from now on sets it again, and the exchange
                // below fails and wakes it.
                word.store(self, std::memory_order_relaxed);
            }
            // The flag stays while others wait; the one woken takes the mutex with it, or queues again. Whoever takes
            // it now gives it back through the guard or, unflagged, touches nothing of this thread.
            held = self;
            if (word.compare_exchange_strong(held, othersWait ? kQueued : 0, std::memory_order_release,
                                             std::memory_order_relaxed))
                return;
        }
    }

    const char* const label;
    pthread_mutex_t guard;
    std::atomic<std::uint64_t> word{0};  // the holder's thread id, and `kQueued`
    unsigned count = 0;                  // the holder's
    WaitQueue waiters;                   // guarded
};

Mutex::Mutex(const char* label) : _state(std::make_unique<MutexState>(label)) {}
Mutex::~Mutex() = default;

void Mutex::lock() {
    _state->acquire(currentState(), Deadline::never(), false, 1);
}

bool Mutex::tryLock() {
    return _state->tryTake(currentState().id, 1);
}

bool Mutex::lockUntil(Deadline deadline) {
    ThreadState& self = currentState();
    self.checkpoint();
    return _state->acquire(self, deadline, true, 1);
}

void Mutex::unlock() {
    const std::uint64_t self = currentState().id;
    if (_state->holder() != self) return;  // not the holder: nothing to release
    if (--_state->count == 0) _state->release(self);
}

bool Mutex::isHeldByCurrentThread() const {
    const ThreadState* self = currentStateIfAny();
    return self != nullptr && _state->holder() == self->id;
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
    // A cancellation thrown here leaves the mutex held, as the caller holds it. A suspended thread does not park
    // here but after the mutex is let go: parked with it held, it would keep every other thread from it, and keep a
    // change of the clock's scale from reaching the wait it was about to begin.
    if (self.cancelRequested.load(std::memory_order_acquire)) throw Cancelled{};
    MutexState& m = *mutex._state;
    if (m.holder() != self.id) throw std::logic_error("condition wait without holding the mutex");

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
