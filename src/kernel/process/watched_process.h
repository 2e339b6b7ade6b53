#pragma once
/// A watchdog: counts up every 3 s on its own thread, and its owner resets the count on each sign of life of the work
/// it watches. On the sixth step after the last reset (15 to 18 s later) it reports "Thread watchdog <name> triggered"
/// and fails as a process step fails, which ends the program. The counter is written by both threads, atomically.
#include <atomic>
#include <cstdint>

#include "kernel/process/process.h"

class WatchedProcess : public DiscrProcess {
public:
    static constexpr double kPeriod = 3.0;                // s
    static constexpr std::int32_t kMaxCount = 5;          // steps without a reset
    static constexpr std::uint32_t kStackSize = 0x10000;  // bytes

    WatchedProcess(int priority, std::string name);

    void resetWatchdog() { _counter.store(0, std::memory_order_relaxed); }
    void launch() { start(); }
    std::int32_t counter() const { return _counter.load(std::memory_order_relaxed); }

protected:
    void code() override;

private:
    std::atomic<std::int32_t> _counter{0};
};
