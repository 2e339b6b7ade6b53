#pragma once
/// The program clock: seconds as a double, from the machine's monotonic counter multiplied by a scale, so that the
/// whole system can run faster or slower than real time. The host starts, stops and scales it; every thread reads it.
/// Beside it stands the time of day, program time plus an offset that the host sets.
///
/// Readers never block and never allocate: the host's calls publish the clock record under a sequence counter, and a
/// reader retries the few loads when it saw a change under way.
#include <cstdint>

#include "platform/clock.h"
#include "platform/sync.h"

namespace os {

constexpr double kSecondsPerDay = 86400.0;

/// Program seconds: 0.0 while the clock has never been started, frozen while it is stopped. Program time begins
/// above 600 s, so that 0 can mean "no time" everywhere.
double time();
void startClock();
void stopClock();
/// Program seconds per real second. A scale that is not a positive number is ignored (the old one stays).
void setTimeScale(double scale);
double timeScale();

/// os::time() - t, s. The two names serve different callers.
double timeSince(double t);
double elapsed(double t);

/// Sleeps for program seconds (seconds x 1000 / scale real milliseconds, truncated; less than one, exactly);
/// nothing for 0 or less. A wait: a cancelled task unwinds from it. A change of scale re-arms it at the new scale.
void delay(double seconds);
/// Sleeps until program time t; returns at once when it has passed.
void delayUntil(double t);

/// Real milliseconds of a wait of the given program seconds: seconds x 1000 / scale, truncated; -1 (no limit) for a
/// negative value.
std::int64_t waitMilliseconds(double seconds);
/// The platform deadline of a wait of the given program seconds from now; a negative value never passes.
platform::Deadline waitDeadline(double seconds);

/// A wait of program seconds as the platform waits it: a deadline of the machine's counter, reckoned at the scale in
/// force when it began. A change of scale while it waits must re-arm it: a wait begun at 0.5 and left to its real
/// length after a change to 20 would last forty times the program seconds it asked for (long enough for a watchdog
/// to take a waiting loop for a hung one).
struct ScaledWait {
    platform::Deadline deadline;
    double scale;                ///< program seconds per real second when the deadline was reckoned
    std::uint64_t scaleChanges;  ///< `scaleChanges()` then
};
/// A wait of the given program seconds (0 or more) from now, at the scale in force.
ScaledWait scaledWait(double seconds);
/// What is left of the wait's program seconds, from now on at the scale now in force.
ScaledWait rescaled(const ScaledWait& wait);
/// How many times the scale has changed: a wait whose count is behind must be re-armed. Costs no clock reading.
std::uint64_t scaleChanges();

/// Hears of each change of the clock's scale, in the thread that changes it, after the change: the waits under way
/// wake up to re-arm.
class ScaleListener {
public:
    virtual void onScaleChange() = 0;

protected:
    ~ScaleListener() = default;
};
void addScaleListener(ScaleListener* listener);
/// What a listener does to wake the threads that wait on a condition: it notifies with the waiters' lock held, so a
/// waiter that looked at the scale before the change but had not yet begun its wait is in it by then, and wakes. No
/// waiter holds the lock for long: a suspended one parks only after its wait has let the lock go.
void wakeUnderLock(platform::Mutex& lock, platform::CondVar& condition);
/// Once it returns, the listener is not called again.
void removeScaleListener(ScaleListener* listener);

/// Whether a number is 0 or more (false below 0 and for NaN).
bool isNonNegative(double value);

/// Sets the time of day, s since midnight: from this call (or, before the first start, from the start) `dayTime`
/// equals the given value and runs on with the program clock.
void setDayTime(double seconds);
/// Seconds of the day. Values above 86400 wrap; 86400 itself is returned as it is.
double dayTime();
/// The time of day in milliseconds since midnight, hours taken modulo 24; 86400000 when it is not a valid time.
std::uint32_t splitDayTime();
/// a - b brought into [-43200, 43200) s by whole days: the difference of two times of day.
double wrapDayTime(double a, double b);

/// The machine's local date and time.
platform::LocalTime getLocalTime();

}  // namespace os
