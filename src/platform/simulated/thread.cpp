// Threads on simulated time: the operations of `Thread` as requests to the scheduler.
#include "platform/thread.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "platform/simulated/scheduler.h"

namespace platform {

namespace {

const std::string kNoName;

Scheduler& scheduler() {
    return Scheduler::instance();
}

}  // namespace

// For use inside a catch block: it throws the exception being handled again to learn its type, and
// lets only `Cancelled` out. Any other is swallowed here and stays current in the caller's
// handler; with none in flight it returns at once, since a bare `throw` would then terminate the
// program.
void rethrowIfCancelled() {
    if (!std::current_exception()) return;
    try {
        throw;
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
    }
}

Thread::Thread() = default;

Thread::~Thread() {
    if (!_state) return;
    if (!_state->ended) cancel();
    join(-1);
}

void Thread::start(std::function<void()> body, const ThreadOptions& options) {
    Scheduler& s = scheduler();
    s.current();
    if (_state && !_state->ended) throw std::runtime_error("thread " + _state->name + " is already running");
    join(-1);  // releases an ended one
    auto state = std::make_shared<ThreadState>(options.name);
    state->priority = options.priority;
    state->body = std::move(body);
    s.spawn(state, options.stackSize);
    // Set only after `spawn` returns, so if that throws, this object still holds its former state.
    _state = std::move(state);
}

bool Thread::join(std::int64_t timeoutMs) {
    if (!_state) return true;
    Scheduler& s = scheduler();
    ThreadState& self = s.current();
    if (!_state->ended) {
        // A thread that joins itself would wait for its own end, so it gets false at once.
        if (&self == _state.get()) return false;
        // Not a cancellation point. The wake reason is ignored: `ended`, read again below, tells
        // an end from a timeout.
        s.block(self, {"join", _state->name.c_str(), Deadline::afterMs(timeoutMs), false, &_state->joiners});
        if (!_state->ended) return false;
    }
    if (_state->hasHandle) {
        // The OS thread has handed the baton on and only unwinds its own frames now.
        pthread_join(_state->handle, nullptr);
        // A handle may be joined only once; cleared, a second `join` skips this and returns true.
        _state->hasHandle = false;
    }
    return true;
}

void Thread::cancel() {
    if (_state && !_state->ended) scheduler().cancel(*_state);
}

void Thread::suspend() {
    // Only raises the count; the target runs on until it next reaches a checkpoint, where it
    // parks.
    if (_state && !_state->ended) ++_state->suspendCount;
}

void Thread::resume() {
    if (_state && !_state->ended) scheduler().resume(*_state);
}

bool Thread::isStarted() const {
    // An ended thread still counts as started until `join` has released its OS handle.
    return _state && (!_state->ended || _state->hasHandle);
}

bool Thread::isEnded() const {
    return _state && _state->ended;
}

bool Thread::isCurrent() const {
    return _state && &scheduler().current() == _state.get();
}

void Thread::setPriority(int priority) {
    if (_state) _state->priority = priority;
}

int Thread::priority() const {
    return _state ? _state->priority : 0;
}

const std::string& Thread::name() const {
    return _state ? _state->name : kNoName;
}

const std::string& currentThreadName() {
    return scheduler().current().name;
}

std::uint64_t currentThreadId() {
    return scheduler().current().id;
}

void checkpoint() {
    Scheduler& s = scheduler();
    s.checkpoint(s.current());
}

int setCurrentThreadPriority(int priority) {
    ThreadState& self = scheduler().current();
    const int old = self.priority;
    self.priority = priority;
    return old;
}

int currentThreadPriority() {
    return scheduler().current().priority;
}

void yield() {
    Scheduler& s = scheduler();
    s.yield(s.current());
}

namespace detail {

LocalValues* currentLocalValues() {
    LocalValues& values = Scheduler::instance().current().locals;
    return values.isEnding() ? nullptr : &values;
}

}  // namespace detail

// `_Exit` runs no static destructors or `atexit` handlers and need not flush stdio, so buffered
// output is written out first.
void exitProcess(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace platform
