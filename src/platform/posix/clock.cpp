// The monotonic counter, deadlines, sleeping, the calendar and random numbers of the real machine.
#include "platform/clock.h"

#include <algorithm>
#include <climits>
#include <errno.h>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include "platform/posix/thread_state.h"
#include "platform/thread.h"

namespace platform {
namespace {

// Reads the system clocks, turns millisecond limits into absolute deadlines in monotonic
// nanoseconds, and blocks the calling thread against them. A wait fixes its deadline once and
// measures what is left each time round, so an early wake-up does not lengthen it. sleepMs parks
// on the thread's own state, while waitForFd polls a descriptor beside that thread's wake
// descriptor; both throw Cancelled once cancellation is requested. The event descriptor helpers
// raise and clear the signal that waitForFd can watch as its interrupt.
constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

}  // namespace

double counterSeconds() {
    return static_cast<double>(monotonicNs()) * 1e-9;
}

Deadline Deadline::afterMs(std::int64_t ms) {
    if (ms < 0) return never();
    const std::int64_t now = monotonicNs();
    // Compares by division, because the product and sum below could overflow for a huge limit; one
    // that does not fit becomes a deadline that never passes.
    if (ms > (kNever - now) / kNsPerMs) return never();
    return {now + ms * kNsPerMs};
}

bool Deadline::hasPassed() const {
    return !isNever() && monotonicNs() >= ns;
}

void sleepMs(std::int64_t ms) {
    ThreadState& self = currentState();
    self.checkpoint();
    if (ms <= 0) return;
    const Deadline until = Deadline::afterMs(ms);
    while (self.park(until, true)) {
        if (self.cancelRequested.load(std::memory_order_acquire)) throw Cancelled{};
    }
    self.checkpoint();  // suspended while asleep: parks before going on
}

LocalTime localTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm parts{};
    localtime_r(&ts.tv_sec, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_wday, parts.tm_mday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec,  static_cast<int>(ts.tv_nsec / kNsPerMs)};
}

std::int64_t calendarSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
}

std::uint32_t randomBits() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint32_t>(generator());
}

namespace posix {

FdWait waitForFd(int fd, short events, Deadline deadline, int interruptFd) {
    ThreadState& self = currentState();
    self.checkpoint();
    pollfd fds[3] = {{fd, events, 0}, {self.wakeFd(), POLLIN, 0}, {interruptFd, POLLIN, 0}};
    const nfds_t count = interruptFd >= 0 ? 3 : 2;
    for (;;) {
        int timeoutMs = -1;
        if (!deadline.isNever()) {
            const std::int64_t left = deadline.ns - monotonicNs();
            // Rounds up to whole milliseconds: 1,500,000 ns left gives 2. Rounding down would turn
            // the last fraction into 0 and spin until the deadline. A wait capped at INT_MAX
            // simply goes round again.
            timeoutMs =
                left <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>((left + kNsPerMs - 1) / kNsPerMs, INT_MAX));
        }
        const int rc = poll(fds, count, timeoutMs);
        if (rc < 0 && errno != EINTR) {
            self.checkpoint();
            return FdWait::Ready;  // the read or write that follows reports the failure
        }
        if (self.cancelRequested.load(std::memory_order_acquire)) throw Cancelled{};
        // Tested before the descriptor itself, so an interrupt wins over data that is ready. The
        // event is left raised; clearing it is the caller's choice.
        if (rc > 0 && count == 3 && fds[2].revents != 0) return FdWait::Interrupted;
        if (rc > 0 && fds[0].revents != 0) {
            self.checkpoint();
            return FdWait::Ready;
        }
        if (deadline.hasPassed()) {
            self.checkpoint();
            return FdWait::Timeout;
        }
    }
}

void signalEventFd(int fd) {
    if (fd < 0) return;
    const std::uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void drainEventFd(int fd) {
    std::uint64_t value = 0;
    // One read takes the whole count back to zero, however many signals came. With nothing raised,
    // a non-blocking descriptor fails with EAGAIN, which ends the loop.
    while (::read(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

}  // namespace posix
}  // namespace platform
