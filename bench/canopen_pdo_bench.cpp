// Received PDOs a second that a CANopen node of the system takes from a real loopback socket into its dictionary:
// through the adapter, the state filter, the dispatch and the RPDO's unpacking into four mapped objects. A saturated
// 250 kbit/s bus carries under 5,000 frames a second.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "canopen/adapters/can_tcp_driver.h"
#include "canopen/node/canopen_drv.h"
#include "kernel/time/clock.h"
#include "loopback_gateway.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/net.h"

namespace {

using namespace canopen;

// Node 3, operational by itself, with one RPDO on 0x203 mapped onto four u16 objects.
constexpr const char* kDictionary =
    "1004h\t*\tvar\tu32\tro\t3\tnode\n"
    "1005h\t*\tvar\tu32\trw\t80h\tsync\n"
    "1017h\t*\tvar\tu16\trw\t1000\theartbeat\n"
    "1020h\t*\trecord\t*\t*\t*\tnodes\n1020h\t0\tvar\tu8\trw\t0\tn\n"
    "1200h\t*\trecord\t*\t*\t*\tserver\n1200h\t1\tvar\tu32\trw\t603h\trx\n1200h\t2\tvar\tu32\trw\t583h\ttx\n"
    "2000h\t*\tvar\tu16\trw\t0\ta\n2001h\t*\tvar\tu16\trw\t0\tb\n2002h\t*\tvar\tu16\trw\t0\tc\n"
    "2003h\t*\tvar\tu16\trw\t0\tcount\n"
    "1400h\t*\trecord\t*\t*\t*\tstate\n1400h\t1\tvar\tu32\trw\t203h\tcob\n1400h\t2\tvar\tu8\trw\t254\ttype\n"
    "1600h\t*\trecord\t*\t*\t*\tmap\n1600h\t0\tvar\tu8\trw\t4\tn\n1600h\t1\tvar\tu32\trw\t20000010h\ta\n"
    "1600h\t2\tvar\tu32\trw\t20010010h\tb\n1600h\t3\tvar\tu32\trw\t20020010h\tc\n"
    "1600h\t4\tvar\tu32\trw\t20030010h\tcount\n";

/// Counts the writes of the last mapped object: one per PDO that reached the dictionary whole.
class Arrivals final : public IODListener {
public:
    void onEntryWritten(const ODRequest&) override { count.fetch_add(1, std::memory_order_release); }
    std::atomic<std::uint64_t> count{0};
};

std::vector<std::uint8_t> batch(std::size_t count, std::uint64_t first) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count * 13);
    for (std::size_t i = 0; i < count; ++i) {
        const auto n = static_cast<std::uint16_t>(first + i);
        const std::uint8_t frame[] = {
            0x03, 0x02, 0, 0, 8, 1, 2, 3, 4, 5, 6, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
        bytes.insert(bytes.end(), std::begin(frame), std::end(frame));
    }
    return bytes;
}

void BM_ReceivedPdosPerSecond(benchmark::State& state) {
    constexpr std::size_t kBatch = 10000;
    os::startClock();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "kelvo_pdo_bench.dic";
    platform::fs::writeFileAtomic(file.string(), kDictionary);
    platform::net::TcpListener listener;
    if (!bench::listenForAdapter(state, listener)) return;
    CCanSettings settings;
    settings.name = "bench";
    settings.adapterType = "TCP";
    NodeConfig config;
    config.autoOperational = true;
    CCanopenDrv node(ICan::create(settings).release(), config, NodeIdentity{}, file.string(), 0, "bench", false);
    node.construct();
    Arrivals arrivals;
    node.addEntryListener(0x2003, 0, &arrivals);
    node.start();
    platform::net::TcpStream gateway = listener.accept(5000);
    const double ready = platform::counterSeconds() + 5.0;
    while (node.getNmtState() != 6 && platform::counterSeconds() < ready) platform::sleepMs(1);
    if (!gateway.isOpen() || node.getNmtState() != 6) {
        state.SkipWithError("the node did not come up");
        return;
    }
    std::uint64_t expected = 0;
    bool lost = false;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<std::uint8_t> frames = batch(kBatch, expected);
        state.ResumeTiming();
        gateway.sendAll(frames.data(), frames.size(), 10000);
        expected += kBatch;
        if (!bench::arrived(arrivals.count, expected)) {
            lost = true;
            break;
        }
    }
    std::uint16_t last = 0;
    node.readEntry(0x2003, 0, &last, 2, nullptr, dict::DataType::U16);
    if (lost || last != static_cast<std::uint16_t>(expected - 1)) state.SkipWithError("PDOs were lost");
    state.counters["pdos/s"] =
        benchmark::Counter(static_cast<double>(arrivals.count.load()), benchmark::Counter::kIsRate);
    node.removeEntryListener(0x2003, 0, &arrivals);
    node.stop();
    std::filesystem::remove(file);
}
BENCHMARK(BM_ReceivedPdosPerSecond)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
