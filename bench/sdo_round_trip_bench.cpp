// The expedited SDO upload of the node's client over a real loopback socket: request out through the CAN over TCP
// adapter, the answer of a server at the gateway's end back through the adapter's receive thread.
#include <atomic>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "canopen/adapters/can_tcp_driver.h"
#include "canopen/sdo/cano_sdo.h"
#include "canopen/sdo/sdo_upload.h"
#include "kernel/time/clock.h"
#include "loopback_gateway.h"
#include "platform/net.h"
#include "platform/thread.h"

namespace {

using namespace canopen;

constexpr const char* kDictionary =
    "1004h\t*\tvar\tu32\tro\t3\tnode\n"
    "1200h\t*\tsdo\t*\t*\t*\tserver\n"
    "1200h\t1\tvar\tu32\tro\t603h\trx\n"
    "1200h\t2\tvar\tu32\tro\t583h\ttx\n"
    "1280h\t*\tsdo\t*\t*\t*\tclient\n"
    "1280h\t1\tvar\tu32\trw\t605h\ttx\n"
    "1280h\t2\tvar\tu32\trw\t585h\trx\n"
    "1280h\t3\tvar\tu8\trw\t5\tserver\n";

// The node: dictionary, SDO service and adapter, wired as the stack wires them.
class Node final : public ISdoStack, public IDllConsumer {
public:
    Node() : adapter(settings(), "127.0.0.1") { _dictionary.load(kDictionary); }
    CObjectDictionary& dictionary() override { return _dictionary; }
    bool send(const CanObj& frame, int flag) override { return adapter.send(frame, flag); }
    const std::string& name() const override { return _name; }
    int priority() const override { return 0; }
    void dll_on_candata(const CanObj& frame, const CCanSettings&) override { sdo.onCanFrame(frame); }

    static CCanSettings settings() {
        CCanSettings s;
        s.name = "bench";
        s.adapterType = "TCP";
        return s;
    }

private:
    CObjectDictionary _dictionary;
    std::string _name = "bench";

public:
    CanTcpDriver adapter;
    CCanoSdo sdo{*this};
};

// Node 5 at the gateway's end: every upload request gets the 4-byte expedited answer, packed by hand.
void serve(platform::net::TcpStream& stream, std::atomic<bool>& stop) {
    std::uint8_t frame[13];
    std::size_t have = 0;
    while (!stop.load()) {
        const platform::net::IoResult read = stream.receive(frame + have, sizeof frame - have, 100);
        if (read.status == platform::net::IoStatus::Timeout) continue;
        if (read.status != platform::net::IoStatus::Ok) return;
        have += read.bytes;
        if (have < sizeof frame) continue;
        have = 0;
        if (frame[0] != 0x05 || frame[1] != 0x06 || frame[5] != 0x40) continue;
        const std::uint8_t answer[13] = {0x85, 0x05, 0, 0, 8, 0x43, frame[6], frame[7], frame[8], 1, 2, 3, 4};
        stream.sendAll(answer, sizeof answer, 1000);
    }
}

void BM_ExpeditedUploadRoundTrip(benchmark::State& state) {
    os::startClock();
    platform::net::TcpListener listener;
    if (!bench::listenForAdapter(state, listener)) return;
    Node node;
    node.sdo.construct();
    node.adapter.registerDllConsumer(&node);
    node.adapter.start();
    platform::net::TcpStream gateway = listener.accept(5000);
    if (!gateway.isOpen()) {
        state.SkipWithError("the adapter did not connect");
        return;
    }
    std::atomic<bool> stop{false};
    platform::Thread server;
    server.start([&] { serve(gateway, stop); }, {"bench-server"});
    const SdoClientEntry entry = node.sdo.findClient(5);
    std::uint8_t value[4];
    for (auto _ : state) {
        CSDOu upload(node.sdo, entry.node, entry.txCobId, entry.rxCobId);
        if (upload.upload(0x1018, 4, value, 4, nullptr, sdo::TransferKind::AutoNormal, 1.0) != canopen_errors::Done) {
            state.SkipWithError("an upload failed");
            break;
        }
    }
    state.counters["uploads/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    stop.store(true);
    server.join(-1);
    node.adapter.stop();
    node.adapter.unregisterDllConsumer(&node);
}
BENCHMARK(BM_ExpeditedUploadRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
