#pragma once
/// The machine's clocks, its calendar and its random numbers. The kernel's program clock is built on `counterSeconds`.
#include <cstdint>

namespace platform {

/// Seconds of the high-resolution monotonic counter from an arbitrary origin. On simulated time: simulated seconds
/// from 0, and each reading costs a little simulated time (so that a polling loop moves on).
double counterSeconds();

/// A point of the monotonic counter after which a wait gives up.
struct Deadline {
    std::int64_t ns;  ///< counter nanoseconds; `never` for no limit

    static constexpr std::int64_t kNever = INT64_MAX;
    static Deadline never() { return {kNever}; }
    /// @param ms  real milliseconds from now; negative gives `never`
    static Deadline afterMs(std::int64_t ms);
    bool isNever() const { return ns == kNever; }
    bool hasPassed() const;
};

/// Sleeps the calling thread. A wait: it may throw `Cancelled`. Nothing happens for ms <= 0 (but the checkpoint).
void sleepMs(std::int64_t ms);

/// The machine's local calendar time. On simulated time: a fixed date (2026-01-01 08:00:00) plus the simulated seconds.
struct LocalTime {
    int year;       ///< e.g. 2026
    int month;      ///< 1..12
    int dayOfWeek;  ///< 0 Sunday .. 6 Saturday
    int day;        ///< 1..31
    int hour;
    int minute;
    int second;
    int millisecond;
};
LocalTime localTime();
/// Seconds since 1970-01-01 00:00 UTC of the calendar clock.
std::int64_t calendarSeconds();

/// Uniformly distributed random bits; a fixed seed on simulated time.
std::uint32_t randomBits();

}  // namespace platform
