#include "platform/simulated/scheduler.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <linux/futex.h>
#include <sched.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/misc.h"
#include "platform/simulated/pair.h"
#include "platform/thread.h"

namespace platform {

namespace {

// How long a scheduler with nothing to run waits for a thread from outside before it calls it a deadlock: real time.
constexpr auto kArrivalGrace = std::chrono::milliseconds(200);
// Stacks below the OS default gain nothing on simulated time: only one thread runs at a time.
constexpr std::size_t kDefaultStack = 8u << 20;  // bytes

/// What the C++ runtime keeps per OS thread about the exceptions being handled: the chain of caught exceptions and
/// the count of uncaught ones. A fibre that waits inside a handler must find its own chain when it continues.
constexpr std::size_t kExceptionStateSize = sizeof(void*) + sizeof(unsigned int);
static_assert(kExceptionStateSize <= sizeof ThreadState::savedExceptions);

void* exceptionState() {
    return abi::__cxa_get_globals();
}

/// Ends the turn of a thread when the OS thread ends. Built before any other thread-local object of the thread, so
/// that those are destroyed first, while the thread still holds the baton.
struct TurnGuard {
    std::shared_ptr<ThreadState> state;

    ~TurnGuard() {
        if (state) {
            Scheduler::instance().finish(*state);
            tlsCurrent = nullptr;
        }
    }
};

TurnGuard& turnGuard() {
    thread_local TurnGuard guard;
    return guard;
}

/// Fibres unless the environment asks for OS threads, as a benchmark does to compare the two.
bool fibresChosen() {
    const auto choice = environment("KELVO_SIM_SCHEDULER");
    if (!choice || choice->empty() || *choice == "fibres") return true;
    if (*choice == "threads") return false;
    std::fprintf(stderr, "KELVO_SIM_SCHEDULER is \"%s\": \"fibres\" or \"threads\"; running fibres\n", choice->c_str());
    return true;
}

std::uint32_t* futexWord(std::atomic<std::uint32_t>& word) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return reinterpret_cast<std::uint32_t*>(&word);
}

void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    syscall(SYS_futex, futexWord(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWake(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, futexWord(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void eraseFrom(std::deque<ThreadState*>& queue, ThreadState* t) {
    const auto it = std::find(queue.begin(), queue.end(), t);
    if (it != queue.end()) queue.erase(it);
}

/// With tasks as OS threads, every thread of the simulation runs on the processor the first one was found on. Only
/// one runs at a time anyway, and a hand-over between threads on one processor is a direct switch, several times
/// cheaper than waking a thread elsewhere. Fibres hand over without the OS: their one OS thread stays free to move
/// to whichever processor is idle, which on a busy machine, or beside other simulations, is not the one it started
/// on. Nothing depends on it but speed.
cpu_set_t& simulationCpu() {
    static cpu_set_t cpus = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        const int cpu = sched_getcpu();
        if (cpu >= 0) CPU_SET(cpu, &set);
        return set;
    }();
    return cpus;
}

bool hasSimulationCpu() {
    return CPU_COUNT(&simulationCpu()) > 0;
}

void pinCallingThread() {
    if (hasSimulationCpu()) pthread_setaffinity_np(pthread_self(), sizeof(cpu_set_t), &simulationCpu());
}

std::string adoptedName(bool isProcessMain) {
    if (isProcessMain) return "main";
    char name[32] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) == 0 && name[0] != '\0') return name;
    return "adopted";
}

}  // namespace

ThreadState::ThreadState(std::string threadName) : name(std::move(threadName)) {}

Scheduler::Scheduler() : _fibres(fibresChosen()) {}

ThreadState& Scheduler::adopt() {
    const bool isProcessMain = gettid() == getpid();
    if (!_fibres) pinCallingThread();
    auto state = std::make_shared<ThreadState>(adoptedName(isProcessMain));
    if (isProcessMain) {
        // The process's first thread keeps the baton and its state to the end: the static destructors that run
        // after its thread-local ones may still call in. The scheduler holds it, where the leak check finds it (a
        // static pointer that nothing reads may be optimised away, and with it the only reference).
        _mainState = state;
        if (_fibres) _fibreCarrier = &state->osThread;
    } else {
        turnGuard().state = state;
    }
    tlsCurrent = state.get();
    {
        std::lock_guard lock(_entryLock);
        if (_holder == nullptr) {
            _holder = state.get();
            registerThread(*state);
            state->run = ThreadState::Run::Running;
            return *state;
        }
        _arrivals.push_back(state.get());
        _hasArrivals.store(true, std::memory_order_release);
    }
    _arrived.notify_one();
    awaitTurn(*state);
    return *state;
}

void Scheduler::registerThread(ThreadState& t) {
    t.id = _nextId++;
    _threads.push_back(&t);
}

void Scheduler::takeArrivals() {
    for (ThreadState* t : _arrivals) {
        registerThread(*t);
        t->run = ThreadState::Run::Ready;
        makeReady(*t, drawTicket());
    }
    _arrivals.clear();
    _hasArrivals.store(false, std::memory_order_relaxed);
}

std::uint64_t Scheduler::drawTicket() {
    return _pair != nullptr ? _pair->nextTicket() : _nextTicket++;
}

std::uint64_t Scheduler::drawSequence() {
    return _pair != nullptr ? _pair->nextSequence() : _timerSeq++;
}

void Scheduler::makeReady(ThreadState& t, std::uint64_t ticket) {
    t.ticket = ticket;
    auto at = _ready.end();
    while (at != _ready.begin() && (*std::prev(at))->ticket > ticket) --at;
    _ready.insert(at, &t);
}

std::optional<Scheduler::TimerKey> Scheduler::earliestTimer() const {
    std::optional<TimerKey> earliest;
    if (!_timers.empty()) earliest = _timers.begin()->first;
    if (_pair != nullptr) {
        if (const auto delayed = _pair->nextDelayed(); delayed && (!earliest || *delayed < *earliest))
            earliest = delayed;
    }
    return earliest;
}

void Scheduler::collectDue(std::uint64_t firstTicket) {
    for (;;) {
        const auto due = earliestTimer();
        if (!due || due->first > _nowNs) return;
        const std::uint64_t ticket = firstTicket != Pair::kNoTicket ? firstTicket : drawTicket();
        firstTicket = Pair::kNoTicket;
        if (!_timers.empty() && _timers.begin()->first == *due) {
            ThreadState* t = _timers.begin()->second;
            removeTimer(*t);
            _wakeTicket = ticket;
            wake(*t, WakeReason::Timeout);
            _wakeTicket = Pair::kNoTicket;
        } else {
            _pair->deliverDelayed(*this, ticket);
        }
    }
}

void Scheduler::collectReady() {
    if (_hasArrivals.load(std::memory_order_acquire)) {
        std::lock_guard lock(_entryLock);
        takeArrivals();
    }
    if (_pair == nullptr) {
        collectDue(Pair::kNoTicket);
        return;
    }
    // What the other process sent meanwhile, then what is due here (the first with the ticket the other gave it
    // when it came due), then the other's due timer gets its place.
    _pair->takeMailbox(*this);
    collectDue(_pair->isAlone() ? Pair::kNoTicket : _pair->takeTimerTicket());
    if (!_pair->isAlone()) _pair->ticketPeerTimer(_nowNs);
}

bool Scheduler::anyBlocked() const {
    return std::any_of(_threads.begin(), _threads.end(),
                       [](const ThreadState* t) { return t->run == ThreadState::Run::Blocked; });
}

bool Scheduler::awaitArrivals() {
    std::unique_lock lock(_entryLock);
    _arrived.wait_for(lock, kArrivalGrace, [this] { return !_arrivals.empty(); });
    if (_arrivals.empty()) return false;
    takeArrivals();
    return true;
}

void Scheduler::handOverTurn() {
    _pair->handOver(*this, _ready.empty() ? Pair::kNoTicket : _ready.front()->ticket, earliestTimer(), anyBlocked());
}

ThreadState* Scheduler::pickNext() {
    for (;;) {
        collectReady();
        const bool paired = _pair != nullptr && !_pair->isAlone();
        const std::uint64_t peerTicket = paired ? _pair->peerTicket() : Pair::kNoTicket;
        if (!_ready.empty() && _ready.front()->ticket < peerTicket) {
            ThreadState* next = _ready.front();
            _ready.pop_front();
            return next;
        }
        if (peerTicket != Pair::kNoTicket) {
            handOverTurn();
            continue;
        }
        // Nothing is ready in either process: the earliest timer of both moves the clock.
        const auto local = earliestTimer();
        const auto remote = paired ? _pair->peerTimer() : std::nullopt;
        if (local && (!remote || *local < *remote)) {
            _nowNs = std::max(_nowNs, local->first);
            continue;
        }
        if (remote) {
            handOverTurn();
            continue;
        }
        if (!anyBlocked() && !(paired && _pair->peerHasBlocked())) return nullptr;
        // A thread from outside may be on its way in; nothing else can end the wait.
        if (awaitArrivals()) continue;
        if (!paired) reportDeadlock();
        _pair->reportDeadlock(*this, describe());
    }
}

void Scheduler::grant(ThreadState& next) {
    Carrier& carrier = *next.carrier;
    carrier.granted = &next;
    if (carrier.baton.exchange(1, std::memory_order_acq_rel) == 2) futexWake(carrier.baton);
}

void Scheduler::awaitBaton(Carrier& carrier) {
    for (;;) {
        std::uint32_t state = carrier.baton.load(std::memory_order_acquire);
        if (state == 1) {
            carrier.baton.store(0, std::memory_order_relaxed);
            return;
        }
        if (state == 0 && !carrier.baton.compare_exchange_strong(state, 2, std::memory_order_acquire)) continue;
        futexWait(carrier.baton, 2);
    }
}

void Scheduler::awaitTurn(ThreadState& self) {
    Carrier& carrier = *self.carrier;
    awaitBaton(carrier);
    if (carrier.granted != &self) switchContext(self, *carrier.granted);
}

void Scheduler::switchContext(ThreadState& self, ThreadState& to) {
    self.savedErrno = errno;
    std::memcpy(self.savedExceptions, exceptionState(), kExceptionStateSize);
    fibre::switchTo(self.context, to.context);
    tlsCurrent = &self;
    errno = self.savedErrno;
    std::memcpy(exceptionState(), self.savedExceptions, kExceptionStateSize);
    reapStacks();
}

void Scheduler::reapStacks() {
    if (!_ended.empty()) [[unlikely]]
        _ended.clear();
}

void Scheduler::continueIn(ThreadState& self, ThreadState& next) {
    ++_switches;
    next.run = ThreadState::Run::Running;
    if (next.carrier == self.carrier) {
        switchContext(self, next);
        return;
    }
    grant(next);
    awaitTurn(self);
}

void Scheduler::switchFrom(ThreadState& self) {
    ThreadState* next = pickNext();
    if (next == &self) {
        self.run = ThreadState::Run::Running;
        return;
    }
    continueIn(self, *next);
}

void Scheduler::addTimer(ThreadState& t, std::int64_t wakeAt) {
    t.wakeAt = wakeAt;
    t.timerSeq = drawSequence();
    _timers.emplace(std::pair{t.wakeAt, t.timerSeq}, &t);
}

void Scheduler::removeTimer(ThreadState& t) {
    if (t.wakeAt == Deadline::kNever) return;
    _timers.erase({t.wakeAt, t.timerSeq});
    t.wakeAt = Deadline::kNever;
}

WakeReason Scheduler::block(ThreadState& self, const Wait& wait) {
    if (wait.cancellable && self.cancelRequested) return WakeReason::Cancelled;
    self.run = ThreadState::Run::Blocked;
    self.waitKind = wait.kind;
    self.waitLabel = wait.label;
    self.waitDeadline = wait.deadline.ns;
    self.cancellable = wait.cancellable;
    self.waitList = wait.list;
    if (wait.list != nullptr) wait.list->_waiters.push_back(&self);
    if (!wait.deadline.isNever() && wait.deadline.ns <= Deadline::kNever - kWakeLatencyNs)
        addTimer(self, std::max(wait.deadline.ns, _nowNs) + kWakeLatencyNs);
    switchFrom(self);
    self.waitKind = "";
    self.waitLabel = nullptr;
    self.waitDeadline = Deadline::kNever;
    return self.reason;
}

void Scheduler::wake(ThreadState& t, WakeReason reason) {
    if (t.run != ThreadState::Run::Blocked) return;
    if (t.waitList != nullptr) {
        eraseFrom(t.waitList->_waiters, &t);
        t.waitList = nullptr;
    }
    removeTimer(t);
    t.reason = reason;
    t.run = ThreadState::Run::Ready;
    makeReady(t, _wakeTicket != Pair::kNoTicket ? _wakeTicket : drawTicket());
}

ThreadState* Scheduler::notifyOne(WaitList& list) {
    ThreadState* t = list.front();
    if (t != nullptr) wake(*t, WakeReason::Notified);
    return t;
}

void Scheduler::notifyAll(WaitList& list) {
    while (ThreadState* t = list.front()) wake(*t, WakeReason::Notified);
}

void Scheduler::yield(ThreadState& self) {
    collectReady();
    self.run = ThreadState::Run::Ready;
    makeReady(self, drawTicket());
    switchFrom(self);
}

void Scheduler::runBody(ThreadState& self) {
    try {
        self.body();
    } catch (const Cancelled&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Unhandled exception in thread %s: %s\n", self.name.c_str(), e.what());
        exitProcess(EXIT_FAILURE);
    } catch (...) {
        std::fprintf(stderr, "Unhandled exception in thread %s: unknown\n", self.name.c_str());
        exitProcess(EXIT_FAILURE);
    }
    self.body = nullptr;  // its captures go while the thread still holds the baton
}

void* Scheduler::threadEntry(void* arg) {
    std::shared_ptr<ThreadState> state = std::move(*static_cast<std::shared_ptr<ThreadState>*>(arg));
    delete static_cast<std::shared_ptr<ThreadState>*>(arg);
    turnGuard().state = state;
    tlsCurrent = state.get();
    pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
    instance().awaitTurn(*state);
    runBody(*state);
    return nullptr;  // the turn guard ends the turn
}

void Scheduler::fibreEntry(void* arg) {
    ThreadState& self = *static_cast<ThreadState*>(arg);
    fibre::started();
    tlsCurrent = &self;
    errno = 0;
    std::memset(exceptionState(), 0, kExceptionStateSize);
    Scheduler& s = instance();
    s.reapStacks();
    runBody(self);
    s.finish(self);
    std::abort();  // a fibre's end never returns
}

void Scheduler::endFibre(ThreadState& self, ThreadState& next) {
    _ended.push_back(std::move(self.stack));
    // From here on `self` may be joined and freed as soon as another context runs: only the OS thread's own state
    // is used.
    Carrier& carrier = *self.carrier;
    if (next.carrier == &carrier) fibre::exitTo(next.context);
    grant(next);
    awaitBaton(carrier);
    fibre::exitTo(carrier.granted->context);
}

void Scheduler::spawn(const std::shared_ptr<ThreadState>& t, std::size_t stackSize) {
    registerThread(*t);
    t->run = ThreadState::Run::Ready;
    makeReady(*t, drawTicket());
    // A thread that cannot be made leaves no trace in the queues.
    const auto refuse = [this, &t] {
        eraseFrom(_ready, t.get());
        _threads.erase(std::find(_threads.begin(), _threads.end(), t.get()));
        t->run = ThreadState::Run::Ended;
        t->ended = true;
        throw std::runtime_error("cannot create thread " + t->name);
    };

    if (_fibreCarrier != nullptr) {
        try {
            t->stack = fibre::Stack(std::max(stackSize, kDefaultStack));
        } catch (const std::runtime_error&) {
            refuse();
        }
        t->carrier = _fibreCarrier;
        fibre::prepare(t->context, t->stack, &Scheduler::fibreEntry, t.get());
        return;
    }

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize > kDefaultStack) pthread_attr_setstacksize(&attributes, stackSize);
    if (hasSimulationCpu()) pthread_attr_setaffinity_np(&attributes, sizeof(cpu_set_t), &simulationCpu());
    auto* arg = new std::shared_ptr<ThreadState>(t);
    const int error = pthread_create(&t->handle, &attributes, &Scheduler::threadEntry, arg);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete arg;
        refuse();
    }
    t->hasHandle = true;
}

void Scheduler::finish(ThreadState& self) {
    self.locals.destroyAll();
    self.ended = true;
    self.run = ThreadState::Run::Ended;
    notifyAll(self.joiners);
    _threads.erase(std::find(_threads.begin(), _threads.end(), &self));
    ThreadState* next = pickNext();
    if (next == nullptr) {
        // Nobody left: the next thread to call in takes the baton. One may have arrived meanwhile.
        std::lock_guard lock(_entryLock);
        takeArrivals();
        if (_ready.empty()) {
            _holder = nullptr;
            return;
        }
        next = _ready.front();
        _ready.pop_front();
    }
    ++_switches;
    next->run = ThreadState::Run::Running;
    if (self.stack.isMapped()) endFibre(self, *next);
    grant(*next);
}

void Scheduler::cancel(ThreadState& t) {
    t.cancelRequested = true;
    if (t.run == ThreadState::Run::Blocked && t.cancellable) wake(t, WakeReason::Cancelled);
}

void Scheduler::resume(ThreadState& t) {
    if (t.suspendCount == 0) return;
    if (--t.suspendCount == 0 && t.parked) wake(t, WakeReason::Notified);
}

void Scheduler::checkpoint(ThreadState& self) {
    if (self.cancelRequested) throw Cancelled{};
    while (self.suspendCount > 0) {
        self.parked = true;
        const WakeReason reason = block(self, {"suspended", nullptr, Deadline::never(), true});
        self.parked = false;
        if (reason == WakeReason::Cancelled) throw Cancelled{};
    }
}

std::string Scheduler::describe() const {
    std::string text;
    char line[160];
    for (const ThreadState* t : _threads) {
        text += "  ";
        text += t->name;
        text += ": ";
        switch (t->run) {
            case ThreadState::Run::Running:
                text += "running";
                break;
            case ThreadState::Run::New:
            case ThreadState::Run::Ready:
                text += "ready";
                break;
            case ThreadState::Run::Ended:
                text += "ended";
                break;
            case ThreadState::Run::Blocked:
                text += t->waitKind;
                if (t->waitLabel != nullptr && t->waitLabel[0] != '\0') {
                    text += " \"";
                    text += t->waitLabel;
                    text += '"';
                }
                if (t->waitDeadline != Deadline::kNever) {
                    std::snprintf(line, sizeof line, " until %.6f s", static_cast<double>(t->waitDeadline) * 1e-9);
                    text += line;
                }
                break;
        }
        text += '\n';
    }
    return text;
}

void Scheduler::joinPair(Pair& pair) {
    if (_threads.size() != 1) throw std::runtime_error("a process joins a pair before it starts a thread");
    _pair = &pair;
    pair.start(*this);
}

void Scheduler::moveToCpu(int cpu) {
    cpu_set_t& set = simulationCpu();
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pinCallingThread();
}

void Scheduler::reportDeadlock() const {
    std::fflush(stdout);
    std::fprintf(stderr, "Simulated time %.6f s: no thread can run again.\n%s", static_cast<double>(_nowNs) * 1e-9,
                 describe().c_str());
    std::fflush(stderr);
    std::_Exit(kDeadlockStatus);
}

}  // namespace platform
