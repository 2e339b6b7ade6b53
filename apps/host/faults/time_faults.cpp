#include "host/faults/time_faults.h"

#include <cmath>
#include <fmt/format.h>

#include "kernel/time/clock.h"

namespace host::faults {
namespace {

/// Program s after a jump of the time of day until the report tells what the screen's clock shows.
constexpr double kTimeSettle = 3.0;
constexpr double kSecondsPerDay = 86400.0;

/// "HH:MM" of s since midnight.
std::string hhmm(double seconds) {
    const int whole = static_cast<int>(seconds);
    return fmt::format("{:02}:{:02}", whole / 3600, whole / 60 % 60);
}

}  // namespace

void TimeFaults::inject(const Fault& f, const TraceSample& /*s*/, double now) {
    if (_trip.member && _trip.member->first) return;
    const double day = os::dayTime();
    double to = f.jump == Jump::Back      ? day - f.shift
                : f.jump == Jump::Forward ? day + f.shift
                                          : kSecondsPerDay - f.shift;
    to = std::fmod(std::fmod(to, kSecondsPerDay) + kSecondsPerDay, kSecondsPerDay);
    os::setDayTime(to);
    _jumped = Jumped{now + kTimeSettle, to, now};
}

/// The screen's clock one settle after the jump: it shows the new time's hours and minutes.
void TimeFaults::observe(const TraceSample& s) {
    const double t = s.t;
    if (!_jumped || t < _jumped->at) return;
    const double expected = std::fmod(_jumped->to + (t - _jumped->since), kSecondsPerDay);
    // The minute may have turned between the clock's reading and the screen's.
    const bool shown = _trip.shows(hhmm(expected)) || _trip.shows(hhmm(std::fmax(0.0, expected - kTimeSettle)));
    _trip.report.line(fmt::format("seen the time of day {} {}", hhmm(expected),
                                  shown ? std::string("on the screen")
                                        : fmt::format("not on the screen: |{}|, the system's clock at {}",
                                                      _trip.cab.screen()[0], hhmm(os::dayTime()))));
    _jumped.reset();
}

}  // namespace host::faults
