// Frames a second that the CAN over TCP adapter takes from a real loopback socket and hands to a consumer. A saturated
// 250 kbit/s bus carries under 5,000; the stack above needs the adapter far faster than that.
#include <atomic>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "canopen/adapters/can_tcp_driver.h"
#include "kernel/time/clock.h"
#include "loopback_gateway.h"
#include "platform/net.h"

namespace {

using namespace canopen;

class Counter final : public IDllConsumer {
public:
    void dll_on_candata(const CanObj& frame, const CCanSettings&) override {
        bytes.fetch_add(frame.candata.len, std::memory_order_relaxed);
        frames.fetch_add(1, std::memory_order_release);
    }
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> bytes{0};
};

// One batch of 8-byte PDO frames as a gateway sends them, packed by hand.
std::vector<std::uint8_t> batch(std::size_t count) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count * 13);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t frame[] = {0x81, 0x01, 0, 0, 8, 1, 2, 3, 4, 5, 6, 7, static_cast<std::uint8_t>(i)};
        bytes.insert(bytes.end(), std::begin(frame), std::end(frame));
    }
    return bytes;
}

void BM_ReceivedFramesPerSecond(benchmark::State& state) {
    constexpr std::size_t kBatch = 10000;
    os::startClock();
    platform::net::TcpListener listener;
    if (!bench::listenForAdapter(state, listener)) return;
    CCanSettings settings;
    settings.name = "bench";
    CanTcpDriver adapter(settings, "127.0.0.1");
    Counter counter;
    adapter.registerDllConsumer(&counter);
    adapter.start();
    platform::net::TcpStream gateway = listener.accept(5000);
    if (!gateway.isOpen()) {
        state.SkipWithError("the adapter did not connect");
        return;
    }
    const std::vector<std::uint8_t> frames = batch(kBatch);
    std::uint64_t expected = 0;
    for (auto _ : state) {
        gateway.sendAll(frames.data(), frames.size(), 10000);
        expected += kBatch;
        if (!bench::arrived(counter.frames, expected)) {
            state.SkipWithError("frames were lost");
            break;
        }
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(counter.frames.load()), benchmark::Counter::kIsRate);
    adapter.stop();
}
BENCHMARK(BM_ReceivedFramesPerSecond)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
