// The clocks, the calendar and the random numbers of simulated time.
#include "platform/clock.h"

#include <chrono>

#include "platform/simulated/scheduler.h"
#include "platform/simulation.h"
#include "platform/thread.h"

namespace platform {

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
/// The calendar of simulated time starts at 2026-01-01 08:00:00; its local time is universal time.
constexpr std::int64_t kStartCalendarSeconds = 1'767'225'600 + 8 * 3600;

}  // namespace

double counterSeconds() {
    Scheduler& s = Scheduler::instance();
    s.current();
    return static_cast<double>(s.readClock()) * 1e-9;
}

// A negative `ms` means no limit, while 0 gives a deadline that `hasPassed` already reports as
// passed, since it compares with `>=`.
Deadline Deadline::afterMs(std::int64_t ms) {
    if (ms < 0) return never();
    Scheduler& s = Scheduler::instance();
    s.current();
    const std::int64_t now = s.nowNs();
    // Compares by dividing the range that is left instead of multiplying `ms`, so the test cannot
    // overflow; a wait too long to represent becomes `never()`.
    if (ms > (kNever - now) / kNsPerMs) return never();
    return {now + ms * kNsPerMs};
}

bool Deadline::hasPassed() const {
    if (isNever()) return false;
    Scheduler& s = Scheduler::instance();
    s.current();
    return s.nowNs() >= ns;
}

void sleepMs(std::int64_t ms) {
    Scheduler& s = Scheduler::instance();
    ThreadState& self = s.current();
    s.checkpoint(self);
    // Zero or less is still a checkpoint but does not block. A negative value must stop here,
    // because `Deadline::afterMs` would turn it into an endless sleep.
    if (ms <= 0) return;
    if (s.block(self, {"sleep", nullptr, Deadline::afterMs(ms), true}) == WakeReason::Cancelled) throw Cancelled{};
    s.checkpoint(self);  // suspended while asleep: parks before going on
}

LocalTime localTime() {
    Scheduler& s = Scheduler::instance();
    s.current();
    // At 1.5 s of simulated time this is the start plus 1500 ms. `msOfDay` is then 28,801,500,
    // which splits into 8 h, 0 min, 1 s and 500 ms, on day 20454 since 1970, a Thursday (weekday
    // 4, with Sunday as 0).
    const std::int64_t ms = kStartCalendarSeconds * 1000 + s.nowNs() / kNsPerMs;
    const std::chrono::sys_days day{std::chrono::days{ms / 86'400'000}};
    const std::chrono::year_month_day date{day};
    const std::chrono::weekday weekday{day};
    const std::int64_t msOfDay = ms % 86'400'000;
    return {static_cast<int>(date.year()),          static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(weekday.c_encoding()), static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(msOfDay / 3'600'000),  static_cast<int>(msOfDay / 60'000 % 60),
            static_cast<int>(msOfDay / 1000 % 60),  static_cast<int>(msOfDay % 1000)};
}

std::int64_t calendarSeconds() {
    Scheduler& s = Scheduler::instance();
    s.current();
    // Whole seconds, rounded down, from the same start as `localTime`, so the two agree.
    return kStartCalendarSeconds + s.nowNs() / kNsPerSecond;
}

std::uint32_t randomBits() {
    Scheduler::instance().current();
    // splitmix64 from a fixed seed: one sequence for the whole process, drawn in the scheduler's order.
    static std::uint64_t state = 0x4b656c766f53696dULL;
    // The state advances by a fixed step and wraps modulo 2^64. An extra draw anywhere shifts the
    // values that all later callers get.
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

namespace sim {

double now() {
    Scheduler& s = Scheduler::instance();
    s.current();
    return static_cast<double>(s.nowNs()) * 1e-9;
}

std::uint64_t switchCount() {
    // Reads the counter without asking for the current thread first, unlike `now` and
    // `describeThreads`.
    return Scheduler::instance().switchCount();
}

bool usesFibres() {
    return Scheduler::instance().usesFibres();
}

std::string describeThreads() {
    Scheduler& s = Scheduler::instance();
    s.current();
    return s.describe();
}

}  // namespace sim
}  // namespace platform
