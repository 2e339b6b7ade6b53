// Threads on POSIX threads: start, join, cancellation and suspension at waits, names and priority hints.
#include "platform/thread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <errno.h>
#include <exception>
#include <iostream>
#include <linux/futex.h>
#include <sched.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/misc.h"
#include "platform/posix/thread_state.h"
#include "platform/thread_local.h"

namespace platform {

namespace posix {
[[gnu::tls_model("initial-exec")]] constinit thread_local ThreadState* tCurrentState = nullptr;
}  // namespace posix

namespace {

using posix::tCurrentState;

std::atomic<std::uint64_t> nextThreadId{1};

// The state of a thread that was not started by `Thread` (a host's thread), freed when the thread ends.
struct AdoptedState {
    std::shared_ptr<ThreadState> state;
    ~AdoptedState() {
        if (tCurrentState == state.get()) tCurrentState = nullptr;
    }
};
thread_local AdoptedState tlsAdopted;
// The main thread's state is never freed: static destructors run after its thread-local objects are gone, and
// they may still lock and wait.
ThreadState* mainThreadState = nullptr;

// Linux has no per-thread priority under the normal scheduler; the nice value of the thread is the nearest hint.
// Positive platform priorities (more urgent) need privileges and are then refused, which is ignored.
void applyPriority(pid_t tid, int priority) {
    if (tid == 0) return;
    const int nice = std::clamp(-priority, -20, 19);
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

std::string adoptedName() {
    char buffer[16] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) == 0 && buffer[0] != '\0') return buffer;
    return "thread";
}

void reportEscapedException(const std::string& name, const char* what) {
    std::fprintf(stderr, "Unhandled exception in thread %s: %s\n", name.c_str(), what);
    exitProcess(EXIT_FAILURE);
}

void* threadEntry(void* arg) {
    std::unique_ptr<std::shared_ptr<ThreadState>> holder(static_cast<std::shared_ptr<ThreadState>*>(arg));
    ThreadState& self = **holder;
    tCurrentState = &self;
    self.tid.store(gettid(), std::memory_order_release);
    pthread_setname_np(pthread_self(), self.name.substr(0, 15).c_str());
    applyPriority(self.tid, self.priority);
    try {
        self.body();
    } catch (const Cancelled&) {
        // The normal end of a cancelled thread.
    } catch (const std::exception& e) {
        reportEscapedException(self.name, e.what());
    } catch (...) {
        reportEscapedException(self.name, "unknown exception");
    }
    self.body = nullptr;  // what the body captured is released on its own thread
    tCurrentState = nullptr;
    self.markEnded();
    return nullptr;
}

}  // namespace

ThreadState::ThreadState(std::string threadName)
    : name(std::move(threadName)), id(nextThreadId.fetch_add(1, std::memory_order_relaxed)) {
    pthread_mutex_init(&_mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&_cond, &attr);
    pthread_condattr_destroy(&attr);
    pthread_mutex_init(&joinMutex, nullptr);
    _wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ThreadState::~ThreadState() {
    if (_wakeFd >= 0) ::close(_wakeFd);
    pthread_mutex_destroy(&joinMutex);
    pthread_cond_destroy(&_cond);
    pthread_mutex_destroy(&_mutex);
}

void ThreadState::unpark() {
    if (_permit.exchange(kGiven, std::memory_order_release) == kParked)
        syscall(SYS_futex, &_permit, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool ThreadState::park(Deadline deadline, bool cancellable) {
    if (cancellable && cancelRequested.load(std::memory_order_acquire)) return true;
    if (_permit.fetch_sub(1, std::memory_order_acquire) == kGiven) return true;  // taken: kNone now
    // kParked until a permit comes. The futex sleeps only while the word still says so, and its deadline is
    // absolute on the monotonic clock.
    const timespec until = toTimespec(deadline);
    for (;;) {
        if (cancellable && cancelRequested.load(std::memory_order_acquire)) {
            _permit.exchange(kNone, std::memory_order_acquire);
            return true;
        }
        const long rc = syscall(SYS_futex, &_permit, FUTEX_WAIT_BITSET_PRIVATE, kParked,
                                deadline.isNever() ? nullptr : &until, nullptr, FUTEX_BITSET_MATCH_ANY);
        std::int32_t given = kGiven;
        if (_permit.compare_exchange_strong(given, kNone, std::memory_order_acquire)) return true;
        if (rc != 0 && errno == ETIMEDOUT) return _permit.exchange(kNone, std::memory_order_acquire) == kGiven;
    }
}

void ThreadState::requestCancel() {
    cancelRequested.store(true, std::memory_order_release);
    unpark();
    {
        PthreadLock lock(_mutex);  // a suspended thread waits on the condition
        pthread_cond_broadcast(&_cond);
    }
    posix::signalEventFd(_wakeFd);
}

void ThreadState::addSuspend() {
    PthreadLock lock(_mutex);
    ++_suspendCount;
}

void ThreadState::removeSuspend() {
    PthreadLock lock(_mutex);
    if (_suspendCount > 0 && --_suspendCount == 0) pthread_cond_broadcast(&_cond);
}

void ThreadState::checkpoint() {
    if (cancelRequested.load(std::memory_order_acquire)) throw Cancelled{};
    // Every wait passes here, and a thread is hardly ever suspended: the count is read without the lock, which only a
    // suspended thread needs for its wait. A suspension that comes later parks the thread at its next wait.
    if (_suspendCount.load(std::memory_order_acquire) == 0) [[likely]]
        return;
    {
        PthreadLock lock(_mutex);
        while (_suspendCount > 0 && !cancelRequested.load(std::memory_order_acquire))
            pthread_cond_wait(&_cond, &_mutex);
    }
    if (cancelRequested.load(std::memory_order_acquire)) throw Cancelled{};
}

void ThreadState::markEnded() {
    _ended.store(true, std::memory_order_release);
    PthreadLock lock(_mutex);
    pthread_cond_broadcast(&_cond);
}

bool ThreadState::waitEnded(Deadline deadline) {
    PthreadLock lock(_mutex);
    const timespec until = toTimespec(deadline);
    while (!isEnded()) {
        if (deadline.isNever()) {
            pthread_cond_wait(&_cond, &_mutex);
        } else if (pthread_cond_timedwait(&_cond, &_mutex, &until) == ETIMEDOUT) {
            return isEnded();
        }
    }
    return true;
}

ThreadState& posix::adoptCurrentThread() {
    if (tCurrentState == nullptr) {
        if (gettid() == getpid()) {
            if (mainThreadState == nullptr) mainThreadState = new ThreadState("main");
            tCurrentState = mainThreadState;
        } else {
            tlsAdopted.state = std::make_shared<ThreadState>(adoptedName());
            tCurrentState = tlsAdopted.state.get();
        }
        tCurrentState->tid.store(gettid(), std::memory_order_relaxed);
    }
    return *tCurrentState;
}

timespec toTimespec(Deadline deadline) {
    constexpr std::int64_t kNsPerSecond = 1'000'000'000;
    return {static_cast<time_t>(deadline.ns / kNsPerSecond), static_cast<long>(deadline.ns % kNsPerSecond)};
}

void rethrowIfCancelled() {
    const std::exception_ptr current = std::current_exception();
    if (!current) return;
    try {
        std::rethrow_exception(current);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
    }
}

Thread::Thread() = default;

Thread::~Thread() {
    if (!isStarted()) return;
    if (isCurrent()) {
        // A thread that destroys its own owner: nobody is left to join it.
        pthread_detach(_state->handle);
        _state->hasHandle = false;
        return;
    }
    cancel();
    join(-1);
}

void Thread::start(std::function<void()> body, const ThreadOptions& options) {
    if (isStarted()) {
        // A cancelled thread is unwinding and ends soon; a live one may not be started twice.
        if (!_state->isEnded() && !_state->cancelRequested.load())
            throw std::runtime_error("thread " + _state->name + " is already running");
        join(-1);
    }
    auto state = std::make_shared<ThreadState>(options.name);
    state->body = std::move(body);
    state->priority = options.priority;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    std::size_t defaultStack = 0;
    pthread_attr_getstacksize(&attr, &defaultStack);
    if (options.stackSize > defaultStack) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        pthread_attr_setstacksize(&attr, (options.stackSize + page - 1) / page * page);
    }
    // Published before the thread runs, so that its body may ask `isCurrent` of its owner.
    _state = state;
    state->hasHandle = true;
    auto* arg = new std::shared_ptr<ThreadState>(state);
    const int rc = pthread_create(&state->handle, &attr, threadEntry, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete arg;
        state->hasHandle = false;
        throw std::runtime_error("cannot create thread " + options.name);
    }
}

bool Thread::join(std::int64_t timeoutMs) {
    if (!_state) return true;
    if (isCurrent()) return false;
    if (!_state->waitEnded(Deadline::afterMs(timeoutMs))) return false;
    PthreadLock lock(_state->joinMutex);
    if (_state->hasHandle) {
        pthread_join(_state->handle, nullptr);
        _state->hasHandle = false;
    }
    return true;
}

void Thread::cancel() {
    if (_state) _state->requestCancel();
}

void Thread::suspend() {
    if (_state) _state->addSuspend();
}

void Thread::resume() {
    if (_state) _state->removeSuspend();
}

bool Thread::isStarted() const {
    return _state && _state->hasHandle;
}
bool Thread::isEnded() const {
    return _state && _state->isEnded();
}
bool Thread::isCurrent() const {
    return _state && currentStateIfAny() == _state.get();
}

void Thread::setPriority(int priority) {
    if (!_state) return;
    _state->priority = priority;
    applyPriority(_state->tid.load(std::memory_order_acquire), priority);
}

int Thread::priority() const {
    return _state ? _state->priority.load() : 0;
}

const std::string& Thread::name() const {
    static const std::string none;
    return _state ? _state->name : none;
}

const std::string& currentThreadName() {
    return currentState().name;
}

std::uint64_t currentThreadId() {
    return currentState().id;
}

void checkpoint() {
    currentState().checkpoint();
}

int setCurrentThreadPriority(int priority) {
    ThreadState& self = currentState();
    const int old = self.priority.exchange(priority);
    applyPriority(gettid(), priority);
    return old;
}

int currentThreadPriority() {
    return currentState().priority;
}

void yield() {
    sched_yield();
}

void exitProcess(int status) {
    console::restore();  // no exit handlers run after this, and a raw terminal would outlive the program
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(status);
}

}  // namespace platform

namespace platform::detail {

namespace {

// Set when the calling thread's values are gone: what its last destructors write finds none. These two are read at
// every use of a `ThreadLocal`, so they take the initial-exec model as the thread's state does.
[[gnu::tls_model("initial-exec")]] constinit thread_local bool tLocalValuesGone = false;

struct ThreadValues {
    LocalValues values;
    ~ThreadValues() {
        values.destroyAll();
        tLocalValuesGone = true;
    }
};

}  // namespace

LocalValues* currentLocalValues() {
    if (tLocalValuesGone) return nullptr;
    [[gnu::tls_model("initial-exec")]] thread_local ThreadValues own;
    return own.values.isEnding() ? nullptr : &own.values;
}

}  // namespace platform::detail
