#pragma once
/// The pace of the simulated equipment's periodic task: a tick every period of program time, as the real units send.
/// When the clock jumps ahead (it starts, or a loaded machine wakes the task late by more than a period), the pace
/// starts again from the present instead of catching up tick by tick: equipment never sends a burst of stale records.
/// A plain value of the task that owns it.
#include <algorithm>

#include "kernel/time/clock.h"

namespace rig {

class Pacer {
public:
    /// @param period  s; @param now  program time, s
    Pacer(double period, double now) : _period(period), _next(now + period), _last(now) {}

    /// The deadline of the next tick. @return program time, s
    double deadline() const { return _next; }

    /// A tick taken at `now`: schedules the next one. @return the program time the tick stands for, s: since the last
    /// tick, or one period after a jump
    double tick(double now) {
        const bool jumped = now - _next > _period || now < _last;
        const double covered = jumped ? _period : now - _last;
        _next = jumped ? now + _period : _next + _period;
        _last = now;
        return std::max(covered, 0.0);
    }

private:
    double _period;
    double _next;
    double _last;
};

/// The body of a periodic task of the equipment: `step(covered)` at each tick of the pace, with the program time the
/// tick stands for (s), until the task is terminated.
template <class Step>
[[noreturn]] void paceForever(double period, Step step) {
    Pacer pacer(period, os::time());
    for (;;) {
        os::delayUntil(pacer.deadline());
        step(pacer.tick(os::time()));
    }
}

}  // namespace rig
