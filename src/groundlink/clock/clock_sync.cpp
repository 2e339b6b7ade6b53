/*
 * Compares each received date and time with the equipment clock and writes the received value
 * there when the day, the hour or the minutes disagree. A correction clears the in-line flag,
 * which opens the second half of the check: the program's time of day is set if it needs it, and
 * the time sender is told. While both flags hold and the equipment clock agrees, a check changes
 * nothing.
 */
#include "groundlink/clock/clock_sync.h"

#include <cstdlib>

#include "controller/functions.h"
#include "drivers/layer/driver_facade.h"
#include "facades/rt.h"
#include "kernel/time/clock.h"
#include "links/sync/time_sync.h"

namespace groundlink {

namespace {

constexpr std::uint32_t kMsPerHour = 3600000;
constexpr std::uint32_t kMsPerMinute = 60000;
constexpr std::uint32_t kMsPerSecond = 1000;
/// An equipment clock that reports this year or an earlier one has never been set.
constexpr int kUnsetClockYear = 1970;
/// Minutes by which two clocks of the same hour may differ and still count as in line.
constexpr int kInLineMinutes = 1;

/// Same hour, and the minutes at most one apart: 10:00 against 10:59 is 59 minutes off, not in line.
bool sameHourAndMinute(std::uint32_t a, std::uint32_t b) {
    const auto hour = [](std::uint32_t ms) { return static_cast<int>(ms / kMsPerHour); };
    const auto minute = [](std::uint32_t ms) { return static_cast<int>((ms % kMsPerHour) / kMsPerMinute); };
    // 10:59 and 11:00 are a minute apart but fail on the hour, so they count as out of line.
    return hour(a) == hour(b) && std::abs(minute(a) - minute(b)) <= kInLineMinutes;
}

int yearOf(std::uint32_t dayNumber) {
    int year = 0;
    int month = 0;
    int day = 0;
    os::dayNumberToDate(dayNumber, year, month, day);
    return year;
}

ClockSync::Clocks& systemClocks() {
    static ClockSync::Clocks clocks;
    return clocks;
}

}  // namespace

bool ClockSync::Clocks::isSlaveSynchronised() {
    return rt::isSlave() && links::CRTTimeRcv::isSynchronized();
}
datetime::CSDateTime ClockSync::Clocks::deviceTime() {
    return driver::getDeviceTime();
}
void ClockSync::Clocks::setDeviceTime(std::uint32_t dayNumber, std::uint32_t ms) {
    driver::setDeviceTime(dayNumber, ms);
}
datetime::CSDateTime ClockSync::Clocks::currentDateTime() {
    return os::currentDateTime();
}
void ClockSync::Clocks::setDayTime(double seconds) {
    os::setDayTime(seconds);
}
void ClockSync::Clocks::timeChanged() {
    controller::syncTime();
}

ClockSync::ClockSync() : ClockSync(systemClocks()) {}

ClockSync::ClockSync(Clocks& clocks) : _clocks(clocks) {}

void ClockSync::check(std::uint32_t dayNumber, std::uint32_t ms) {
    if (_clocks.isSlaveSynchronised()) {
        // Both flags are raised without touching a clock, so their readers see a finished
        // synchronisation.
        _inLine = _timeSet = true;
        return;
    }
    datetime::CSDateTime device = _clocks.deviceTime();
    // An equipment clock that was never set has no usable date, so the program's clock is compared
    // in its place.
    if (yearOf(device.day) <= kUnsetClockYear) device = _clocks.currentDateTime();
    if (device.day != dayNumber || !sameHourAndMinute(device.milliseconds, ms)) {
        _clocks.setDeviceTime(dayNumber, ms);
        _inLine = false;
    }
    if (_inLine && _timeSet) return;

    // Until _timeSet is true, the time of day is set even if it already agrees.
    if (!(sameHourAndMinute(_clocks.currentDateTime().milliseconds, ms) && _timeSet)) {
        const std::uint32_t hours = ms / kMsPerHour;
        const std::uint32_t minutes = (ms % kMsPerHour) / kMsPerMinute;
        const std::uint32_t seconds = (ms % kMsPerMinute) / kMsPerSecond;
        // 37230500 ms splits into 10 h, 20 min, 30 s and 500 ms, which gives 37230.5 s.
        _clocks.setDayTime(hours * 3600.0 + minutes * 60.0 + seconds + (ms % kMsPerSecond) * 0.001);
    }
    _clocks.timeChanged();
    _inLine = _timeSet = true;
}

}  // namespace groundlink
