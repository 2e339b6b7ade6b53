#pragma once
// The gateway's end of a CAN over TCP link on a real loopback socket, for the benchmarks of the adapter and of what
// stands on it.
#include <atomic>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "canopen/adapters/can_tcp_driver.h"
#include "platform/clock.h"
#include "platform/net.h"

namespace bench {

constexpr double kArrivalWait = 10.0;  // s of real time for a batch to arrive before it counts as lost

/// Listens on a free loopback port and points CAN channel 0 at it. @return false, with the benchmark skipped, where
/// there is no loopback socket
inline bool listenForAdapter(benchmark::State& state, platform::net::TcpListener& listener) {
    if (!listener.listen("127.0.0.1", 0)) {
        state.SkipWithError("no loopback socket");
        return false;
    }
    canopen::setCanTcpPort(0, listener.port());
    return true;
}

/// Spins until `count` reaches `expected`. @return false when it has not after `kArrivalWait`
inline bool arrived(const std::atomic<std::uint64_t>& count, std::uint64_t expected) {
    const double giveUp = platform::counterSeconds() + kArrivalWait;
    while (count.load(std::memory_order_acquire) < expected) {
        if (platform::counterSeconds() > giveUp) return false;
        platform::sleepMs(0);
    }
    return true;
}

}  // namespace bench
