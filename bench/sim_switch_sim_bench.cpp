// The cost of one task switch on simulated time: it bounds the speed of every simulated trip.
#include <cstdint>

#include <benchmark/benchmark.h>

#include "platform/simulation.h"
#include "platform/sync.h"
#include "platform/thread.h"

namespace {

using namespace platform;

/// The real time of one switch (the threads that do not run sleep, so real time is what counts) and the switches
/// per iteration.
void reportSwitches(benchmark::State& state, std::uint64_t before) {
    const auto switches = static_cast<double>(sim::switchCount() - before);
    state.counters["time/switch"] =
        benchmark::Counter(switches, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["switches/iteration"] = switches / static_cast<double>(state.iterations());
}

/// Two threads that hand the processor to each other with `yield`: every yield is one switch.
void BM_YieldSwitch(benchmark::State& state) {
    bool done = false;
    Thread partner;
    partner.start(
        [&] {
            while (!done) yield();
        },
        {"partner"});
    const std::uint64_t before = sim::switchCount();
    for (auto _ : state) yield();
    done = true;
    partner.join(-1);
    reportSwitches(state, before);
}
BENCHMARK(BM_YieldSwitch)->UseRealTime();

/// A producer and a consumer of a one-slot mailbox under a mutex and two conditions, as the kernel's queues work:
/// two switches per item.
void BM_CondVarPingPong(benchmark::State& state) {
    Mutex lock("mailbox");
    CondVar filled("filled"), emptied("emptied");
    bool full = false, done = false;
    Thread consumer;
    consumer.start(
        [&] {
            lock.lock();
            while (!done) {
                while (!full && !done) filled.wait(lock);
                full = false;
                emptied.notifyOne();
            }
            lock.unlock();
        },
        {"consumer"});
    const std::uint64_t before = sim::switchCount();
    lock.lock();
    for (auto _ : state) {
        full = true;
        filled.notifyOne();
        while (full) emptied.wait(lock);
    }
    done = true;
    filled.notifyOne();
    lock.unlock();
    consumer.join(-1);
    reportSwitches(state, before);
}
BENCHMARK(BM_CondVarPingPong)->UseRealTime();

/// A thread that sleeps 1 ms at a time alone: the cost of a clock jump with its switch to itself.
void BM_SleepJump(benchmark::State& state) {
    for (auto _ : state) sleepMs(1);
}
BENCHMARK(BM_SleepJump);

}  // namespace
