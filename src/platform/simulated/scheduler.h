#pragma once
/// The scheduler of simulated time: exactly one thread of the process that uses the platform layer runs at a time. It
/// holds the baton. Each `Thread` is a task of one of two kinds, chosen once for the process (`sim::usesFibres`):
/// - a fibre (the default): a stack of its own on the OS thread of the process's first thread, which the baton
///   reaches by a context switch, a function call (fibre.h);
/// - an OS thread of its own, which sleeps on its futex word until the baton reaches it.
/// The process's first thread and threads from outside that call in are OS threads in either case; the baton
/// reaches a fibre from those through the futex of the first thread.
///
/// How it works:
/// - A thread keeps the baton until it waits (a condition, a contended mutex, a sleep, a read, a join, a yield) or
///   ends. It then picks the next thread and hands the baton over: the first thread of the ready queue (first in,
///   first out), after moving every timer that has come due into that queue in the order of its wake time. When the
///   ready queue is empty, the clock jumps to the earliest wake time. Nothing here depends on the real time or on the
///   OS scheduler, so the same input gives the same order of events on any load.
/// - A wait with a deadline ends `kWakeLatency` after it, and each clock reading costs `kClockReadCost`, so a polling
///   loop moves on as on a real machine. The clock counts integer nanoseconds.
/// - When nothing can run again (no ready thread, no timer, but threads waiting), the holder gives a thread from
///   outside a moment of real time to call in, then prints every thread with what it waits for and ends the program
///   with status 86. Threads from outside join at a point that depends on real time: only `Thread`s are
///   deterministic.
/// - The scheduler's own state is touched only by the holder of the baton, so it needs no lock; the hand-over is a
///   release store that the next thread acquires. Only a thread that calls in for the first time (and is therefore
///   not yet in any queue) meets the others under `_entryLock`, which guards the holder and the arrivals.
/// - A started thread ends its turn from a thread-local guard that it builds first, so the thread-local objects of
///   the code it ran are destroyed while it still holds the baton. The process's first thread never gives the baton
///   up for good: the static destructors run on it after its end.
/// - A fibre's thread-local state is the platform's (thread_local.h); what the C++ runtime keeps per OS thread
///   (`errno`, the exceptions being handled) goes with the fibre when it switches. A fibre's stack is released
///   once another context runs on the OS thread, since the ending fibre leaves on it.
/// - With tasks as OS threads, all threads are pinned to the processor the first one was found on: a hand-over on
///   one processor is a direct switch of the OS, several times cheaper than waking a thread on another one. The OS
///   thread that carries the fibres is left free to move to an idle processor; the two members of a pair share one.
/// - Deadlines, mutex hand-overs and wake-ups follow the real back end's rules: a cancellation stays set, a wait
///   parks a suspended thread on its way in and out, a mutex lock is not a cancellation point.
///
/// - Two processes can share one clock (pair.h): every entry of the ready queue carries a ticket, and the
///   cross-process half decides at each pick whether this process or the other runs next. The in-process hand-over
///   does not know of it.
///
/// Everything above the scheduler (mutexes, conditions, sockets, serial lines) is plain data changed by the holder;
/// `WaitList` is their queue of blocked threads.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/simulated/fibre.h"
#include "platform/simulation.h"
#include "platform/thread_local.h"

namespace platform {

/// Why a blocked thread runs again.
enum class WakeReason { Notified, Timeout, Cancelled };

class ThreadState;
class Pair;

/// An OS thread of the simulation, with the futex word on which it sleeps while it has no baton. A fibre runs on the
/// first thread's; every other OS thread has its own.
struct Carrier {
    /// 0 not granted, 1 granted, 2 sleeping on the futex.
    std::atomic<std::uint32_t> baton{0};
    ThreadState* granted = nullptr;  ///< the context to continue when the baton arrives
};

/// Threads blocked on one object, in the order they came. The scheduler takes a thread off its list when it wakes
/// it, for whatever reason, so every thread on a list is blocked.
class WaitList {
public:
    ThreadState* front() const { return _waiters.empty() ? nullptr : _waiters.front(); }

private:
    friend class Scheduler;
    std::deque<ThreadState*> _waiters;
};

/// One thread, started by `Thread` or adopted on its first call into the layer. Changed by the baton holder only.
class ThreadState {
public:
    explicit ThreadState(std::string threadName);
    ThreadState(const ThreadState&) = delete;
    ThreadState& operator=(const ThreadState&) = delete;

    enum class Run { New, Ready, Running, Blocked, Ended };

    std::string name;
    std::uint64_t id = 0;
    int priority = 0;

    Run run = Run::New;
    // The current wait, for the wake-up and the deadlock report.
    const char* waitKind = "";
    const char* waitLabel = nullptr;
    std::int64_t waitDeadline = Deadline::kNever;
    std::int64_t wakeAt = Deadline::kNever;  ///< ns of the timer, or never
    std::uint64_t timerSeq = 0;
    std::uint64_t ticket = 0;  ///< place in the ready queue: lower runs first
    bool cancellable = false;
    WakeReason reason = WakeReason::Notified;
    WaitList* waitList = nullptr;

    bool cancelRequested = false;  ///< stays set: every later wait throws as well
    int suspendCount = 0;
    bool parked = false;  ///< waiting in a checkpoint while suspended

    std::function<void()> body;
    pthread_t handle{};
    bool hasHandle = false;  ///< a pthread exists that nobody has joined yet
    bool ended = false;      ///< the body has returned or unwound
    WaitList joiners;

    Carrier osThread;              ///< for a task that is an OS thread of its own
    Carrier* carrier = &osThread;  ///< the OS thread it runs on
    fibre::Stack stack;            ///< a fibre's; released by the scheduler at its end
    fibre::Context context;        ///< where it stands while another context of its OS thread runs
    int savedErrno = 0;            ///< a fibre's, while it is switched out
    alignas(void*) unsigned char savedExceptions[16] = {};  ///< the same for the exceptions it is handling
    detail::LocalValues locals;
};

/// The running context of the calling OS thread: on the fibres' OS thread it changes with every switch. Every lock
/// and unlock reads it, so it is defined here, constant-initialised, and reading it is a plain thread-local load.
inline constinit thread_local ThreadState* tlsCurrent = nullptr;

class Scheduler {
public:
    static Scheduler& instance() {
        // Never destroyed: threads and static destructors may call in until the process ends.
        static Scheduler* const scheduler = new Scheduler();
        return *scheduler;
    }

    /// The calling thread's state; adopts the thread on its first call (and waits for its turn).
    ThreadState& current() {
        if (tlsCurrent != nullptr) [[likely]]
            return *tlsCurrent;
        return adopt();
    }
    std::int64_t nowNs() const { return _nowNs; }
    /// Charges the cost of one clock reading.
    std::int64_t readClock() { return _nowNs += kClockReadCostNs; }

    /// What a thread waits for, for the deadlock report.
    struct Wait {
        const char* kind;          ///< "sleep", "mutex", ...; a literal
        const char* label;         ///< the object's label or null; must outlive the wait
        Deadline deadline;         ///< the wait ends `kWakeLatency` after it
        bool cancellable;          ///< a cancellation ends it
        WaitList* list = nullptr;  ///< where `notify` finds it
    };
    /// Blocks the calling thread until it is woken, its deadline has passed or, when cancellable, it is cancelled.
    /// A cancellable wait of a thread that is already cancelled returns `Cancelled` at once.
    WakeReason block(ThreadState& self, const Wait& wait);
    /// Makes a blocked thread ready; nothing for a thread that is not blocked.
    void wake(ThreadState& t, WakeReason reason);
    /// Wakes the first thread of a list. @return it, or null when the list is empty
    ThreadState* notifyOne(WaitList& list);
    void notifyAll(WaitList& list);
    /// Lets every other ready thread (and every due timer) run first.
    void yield(ThreadState& self);

    /// Registers a started thread and creates its OS thread; it runs when its turn comes. Throws
    /// `std::runtime_error` when the OS cannot create it.
    void spawn(const std::shared_ptr<ThreadState>& t, std::size_t stackSize);
    /// The end of a thread's turn for good: wakes its joiners and hands the baton on. Does not return the baton.
    void finish(ThreadState& self);

    void cancel(ThreadState& t);
    void resume(ThreadState& t);
    /// Throws `Cancelled` when cancelled; parks while suspended.
    void checkpoint(ThreadState& self);

    std::uint64_t switchCount() const { return _switches; }
    bool usesFibres() const { return _fibres; }
    std::string describe() const;

    /// Makes this process a member of a pair; only its first thread may be alive. Returns with the turn.
    void joinPair(Pair& pair);
    /// Runs every thread of the process on this processor from now on.
    void moveToCpu(int cpu);

    static constexpr std::int64_t kClockReadCostNs = static_cast<std::int64_t>(sim::kClockReadCost * 1e9 + 0.5);
    static constexpr std::int64_t kWakeLatencyNs = static_cast<std::int64_t>(sim::kWakeLatency * 1e9 + 0.5);
    static constexpr int kDeadlockStatus = 86;

private:
    friend class Pair;
    using TimerKey = std::pair<std::int64_t, std::uint64_t>;  ///< wake time, sequence

    Scheduler();
    std::uint64_t drawTicket();
    std::uint64_t drawSequence();
    /// Puts a thread into the ready queue at its ticket's place (at the back, but for deliveries from the pair).
    void makeReady(ThreadState& t, std::uint64_t ticket);
    /// The earliest timer of this process: a thread's or a delayed delivery's.
    std::optional<TimerKey> earliestTimer() const;
    /// Moves the due timers (and delayed deliveries) into the ready queue in the order of their keys; the first
    /// gets `firstTicket` when given.
    void collectDue(std::uint64_t firstTicket);
    /// Hands the turn to the other process of the pair and returns when it is back.
    void handOverTurn();
    bool anyBlocked() const;
    /// Gives a thread from outside a moment of real time to call in. @return whether one came
    bool awaitArrivals();
    ThreadState& adopt();
    void registerThread(ThreadState& t);
    /// Moves the threads that called in for the first time into the ready queue; `_entryLock` held.
    void takeArrivals();
    /// Moves the arrivals and the due timers into the ready queue.
    void collectReady();
    /// The next thread to run; jumps the clock when none is ready. Null when no thread is left.
    ThreadState* pickNext();
    /// Continues `next`, which has the baton now, and returns when `self` has it back.
    void continueIn(ThreadState& self, ThreadState& next);
    /// Gives the baton to the OS thread of `next`.
    static void grant(ThreadState& next);
    static void awaitBaton(Carrier& carrier);
    /// Waits on the OS thread of `self` until the baton arrives, and continues the context it was granted to.
    void awaitTurn(ThreadState& self);
    /// Switches from `self` to another context of the same OS thread; returns when it is back.
    void switchContext(ThreadState& self, ThreadState& to);
    /// Releases the stacks of fibres that have ended; called from a context that is not on one of them.
    void reapStacks();
    static void runBody(ThreadState& self);
    static void* threadEntry(void* arg);
    [[noreturn]] static void fibreEntry(void* arg);
    /// A fibre's end: leaves its stack behind and continues `next` for good.
    [[noreturn]] void endFibre(ThreadState& self, ThreadState& next);
    /// Gives the baton away and waits until it comes back.
    void switchFrom(ThreadState& self);
    void addTimer(ThreadState& t, std::int64_t wakeAt);
    void removeTimer(ThreadState& t);
    [[noreturn]] void reportDeadlock() const;

    std::int64_t _nowNs = 0;
    std::uint64_t _switches = 0;
    std::uint64_t _timerSeq = 0;
    std::uint64_t _nextId = 1;
    std::uint64_t _nextTicket = 0;
    bool _fibres = true;
    Carrier* _fibreCarrier = nullptr;  ///< the process's first thread, once it has called in
    /// The process's first thread's state, kept to the end by the scheduler, which is never destroyed either.
    std::shared_ptr<ThreadState> _mainState;
    std::vector<fibre::Stack> _ended;  ///< stacks of ended fibres, still in use until another context runs
    Pair* _pair = nullptr;
    std::uint64_t _wakeTicket = ~std::uint64_t{0};  ///< the ticket of the delivery being made, or none
    std::deque<ThreadState*> _ready;
    std::map<std::pair<std::int64_t, std::uint64_t>, ThreadState*> _timers;
    std::vector<ThreadState*> _threads;  ///< live threads in the order they came, for reports

    std::mutex _entryLock;
    ThreadState* _holder = nullptr;         // guarded by _entryLock
    std::vector<ThreadState*> _arrivals;    // guarded by _entryLock
    std::condition_variable _arrived;       // signalled when one arrives
    std::atomic<bool> _hasArrivals{false};  // a hint, so that the holder takes the lock only when needed
};

}  // namespace platform
