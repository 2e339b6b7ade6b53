/*
 * Changes the program clock and puts it back from the step's watch, keeping one end for a changed
 * scale and one for a stop.
 */
#include "host/faults/clock_faults.h"

#include <fmt/format.h>

#include "kernel/time/clock.h"
#include "platform/simulation.h"

namespace host::faults {

bool ClockFaults::takes(const Fault& fault) const {
    return fault.kind == Kind::ClockScale || fault.kind == Kind::ClockStop;
}

void ClockFaults::inject(const Fault& f, const TraceSample& /*s*/, double now) {
    if (f.kind == Kind::ClockScale) {
        // Only the first of overlapping faults saves the scale: 2 laid over 1, then 0.5 over 2,
        // still goes back to 1, at the end the last fault set.
        if (!_scaleEnd) _scaleBefore = kelvo::os_timer_timescale();
        kelvo::os_timer_setscale(f.scale);
        _scaleEnd = now + f.duration;
        _trip.report.line(fmt::format("seen the program clock runs at {:g}", kelvo::os_timer_timescale()));
        return;
    }
    kelvo::os_timer_stop();
    // Timed in simulated seconds, as an end in program time would not come while that clock
    // stands.
    _stopEnd = platform::sim::now() + f.duration;
    _stoppedAt = now;
}

void ClockFaults::watch(const TraceSample& /*s*/) {
    if (_scaleEnd && _trip.cab.time() >= *_scaleEnd) {
        kelvo::os_timer_setscale(_scaleBefore);
        _scaleEnd.reset();
    }
    if (_stopEnd && platform::sim::now() >= *_stopEnd) {
        _trip.report.line(fmt::format("seen the program clock stood {:.1f} s", _trip.cab.time() - _stoppedAt));
        kelvo::os_timer_start();
        _stopEnd.reset();
    }
}

}  // namespace host::faults
