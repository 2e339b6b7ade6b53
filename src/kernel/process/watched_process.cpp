/*
 * Counts its steps and throws once the count passes the limit.
 */
#include "kernel/process/watched_process.h"

#include <fmt/format.h>
#include <iostream>

#include "kernel/error.h"

WatchedProcess::WatchedProcess(int priority, std::string name)
    : DiscrProcess(priority, std::move(name), kPeriod, kStackSize, 0) {}

void WatchedProcess::code() {
    // `fetch_add` returns the old count: 4 gives 5 and passes, 5 gives 6 and throws.
    if (_counter.fetch_add(1, std::memory_order_relaxed) + 1 > kMaxCount) {
        std::cout << fmt::format("Thread watchdog {} triggered", name()) << std::endl;
        throw kernel::Error(name());
    }
}
