#include "kernel/diagnostics/exec_time.h"

#include <algorithm>
#include <limits>

#include "kernel/sync/lock.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace

ExecTmCntr::ExecTmCntr(std::string name) : _name(std::move(name)), _minimum(kInfinity) {
    ExecTmCntrLst::instance().add(this);
}

ExecTmCntr::~ExecTmCntr() {
    ExecTmCntrLst::instance().remove(this);
}

template <class Change>
void ExecTmCntr::_update(Change change) {
    // The measuring thread and a reset from the menu may meet: the one that makes the count odd goes first.
    std::uint32_t even = _sequence.load(std::memory_order_relaxed);
    for (;;) {
        if (even % 2 == 0 && _sequence.compare_exchange_weak(even, even + 1, std::memory_order_acquire)) break;
        platform::yield();
        even = _sequence.load(std::memory_order_relaxed) & ~1U;
    }
    change();
    _sequence.store(even + 2, std::memory_order_release);
}

void ExecTmCntr::add(double seconds) {
    _update([&] {
        _last.store(seconds, std::memory_order_relaxed);
        _total.store(_total.load(std::memory_order_relaxed) + seconds, std::memory_order_relaxed);
        _calls.store(_calls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (seconds < _minimum.load(std::memory_order_relaxed)) _minimum.store(seconds, std::memory_order_relaxed);
        if (seconds > _maximum.load(std::memory_order_relaxed)) _maximum.store(seconds, std::memory_order_relaxed);
    });
}

void ExecTmCntr::reset() {
    _update([&] {
        _last.store(0.0, std::memory_order_relaxed);
        _total.store(0.0, std::memory_order_relaxed);
        _calls.store(0, std::memory_order_relaxed);
        _minimum.store(kInfinity, std::memory_order_relaxed);
        _maximum.store(0.0, std::memory_order_relaxed);
    });
}

ExecTmCntr::Values ExecTmCntr::values() const {
    Values v;
    v.name = _name;
    for (;;) {
        const std::uint32_t before = _sequence.load(std::memory_order_acquire);
        if (before % 2 == 0) {
            v.last = _last.load(std::memory_order_relaxed);
            v.calls = _calls.load(std::memory_order_relaxed);
            v.total = _total.load(std::memory_order_relaxed);
            v.minimum = _minimum.load(std::memory_order_relaxed);
            v.maximum = _maximum.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (_sequence.load(std::memory_order_relaxed) == before) return v;
        }
        platform::yield();
    }
}

ExecTmCntrLst& ExecTmCntrLst::instance() {
    static auto* list = new ExecTmCntrLst;
    return *list;
}

void ExecTmCntrLst::add(ExecTmCntr* counter) {
    os::Lock lock(_lock);
    _counters.push_back(counter);
}

void ExecTmCntrLst::remove(ExecTmCntr* counter) {
    os::Lock lock(_lock);
    if (auto it = std::find(_counters.begin(), _counters.end(), counter); it != _counters.end()) _counters.erase(it);
}

void ExecTmCntrLst::snapshot(std::vector<ExecTmCntr::Values>& out) {
    os::Lock lock(_lock);
    out.clear();
    for (const ExecTmCntr* counter : _counters) out.push_back(counter->values());
}

void ExecTmCntrLst::resetAll() {
    os::Lock lock(_lock);
    for (ExecTmCntr* counter : _counters) counter->reset();
}

ExecTmMeasure::ExecTmMeasure(ExecTmCntr& counter, bool holdStart) : _counter(counter), _start(-kInfinity) {
    if (!holdStart) start();
}

ExecTmMeasure::~ExecTmMeasure() {
    if (!_finished) finish();
}

void ExecTmMeasure::start() {
    if (!_stopped) return;
    _stopped = false;
    _start = platform::counterSeconds();
}

void ExecTmMeasure::stop() {
    if (_stopped) return;
    _stopped = true;
    _accumulated += platform::counterSeconds() - _start;
}

void ExecTmMeasure::finish() {
    stop();
    _counter.add(_accumulated);
    _finished = true;
}
