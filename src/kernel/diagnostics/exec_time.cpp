/*
 * Times code by collecting the seconds between the starts and stops of a measure and handing their
 * sum to a counter once at the end. The counter changes its values together under its sequence
 * count, and a reader repeats its copy until no change fell into it. The list holds plain
 * pointers, so a counter joins it on construction and leaves it before its members die.
 */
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
    std::uint32_t even = _sequence.load();
    for (;;) {
        // With the count at 4, the winner makes it 5 and stores 6 when done. A loser that sees 5
        // yields and expects 4 again, which fails until the 6 is there, so two changes never
        // overlap.
        if (even % 2 == 0 && _sequence.compare_exchange_weak(even, even + 1)) break;
        platform::yield();
        even = _sequence.load() & ~1U;
    }
    change();
    _sequence.store(even + 2);
}

void ExecTmCntr::add(double seconds) {
    _update([&] {
        _last.store(seconds);
        _total.store(_total.load() + seconds);
        _calls.store(_calls.load() + 1);
        if (seconds < _minimum.load()) _minimum.store(seconds);
        if (seconds > _maximum.load()) _maximum.store(seconds);
    });
}

void ExecTmCntr::reset() {
    _update([&] {
        _last.store(0.0);
        _total.store(0.0);
        _calls.store(0);
        _minimum.store(kInfinity);
        _maximum.store(0.0);
    });
}

ExecTmCntr::Values ExecTmCntr::values() const {
    Values v;
    v.name = _name;
    for (;;) {
        const std::uint32_t before = _sequence.load();
        if (before % 2 == 0) {
            v.last = _last.load();
            v.calls = _calls.load();
            v.total = _total.load();
            v.minimum = _minimum.load();
            v.maximum = _maximum.load();
            // The same even count before and after the reads means no change came between them;
            // otherwise the copy is read again.
            if (_sequence.load() == before) return v;
        }
        platform::yield();
    }
}

ExecTmCntrLst& ExecTmCntrLst::instance() {
    // Never destroyed, so a counter with static lifetime can still remove itself while the program
    // ends.
    static auto* list = new ExecTmCntrLst;
    return *list;
}

void ExecTmCntrLst::add(ExecTmCntr* counter) {
    os::Lock lock(_lock);
    _counters.push_back(counter);
}

void ExecTmCntrLst::remove(ExecTmCntr* counter) {
    // Waits for a snapshot or reset under way, which may be using this counter.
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
    // Closes a piece still running. Pieces of 2 s and 3 s count as one call of 5 s; a held-back
    // measure that never started counts as a call of 0 s.
    stop();
    _counter.add(_accumulated);
    _finished = true;
}
