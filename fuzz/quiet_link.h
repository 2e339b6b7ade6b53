#pragma once
/// A CANopen link of the system's own node on an adapter that sends nothing and hands the fuzz target's frames to the
/// node as if the bus had brought them, built on one of the demo's dictionaries. Only the thread that builds it and
/// feeds it uses it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "canopen/can/ican.h"
#include "canopen/node/cano_stack.h"
#include "canopen/node/canopen_drv.h"

namespace fuzz {

class QuietCan final : public canopen::CWorkingCanAdapter {
public:
    QuietCan() : CWorkingCanAdapter(canopen::CCanSettings{}) {}
    void open() override {}
    void start() override {}
    void stop() override {}
    bool send(const canopen::CanObj&, int) override { return true; }
    void statusText(std::string& text, int, bool) override { text.clear(); }
    void receive(const canopen::CanObj& frame) { deliver(frame); }
};

struct QuietLink {
    /// @param dictionary  path of the object dictionary; the node starts operational
    explicit QuietLink(const char* dictionary) {
        adapter = new QuietCan;  // the driver owns it
        canopen::NodeConfig config;
        config.syncMode = canopen::NodeConfig::kSyncConsumer;
        driver = std::make_unique<canopen::CCanopenDrv>(adapter, config, canopen::NodeIdentity{}, dictionary, 0, "fuzz",
                                                        false);
        driver->construct();
        driver->stack().storeState(6);
    }
    QuietCan* adapter;
    std::unique_ptr<canopen::CCanopenDrv> driver;
};

/// Cuts a fuzz input into CAN frames and hands each on with its kind: a byte whose value modulo `kinds` is the
/// kind, a length byte (0..8 modulo 9), then that many data bytes, fewer where the input ends.
template <class Take>
void forEachFrame(const std::uint8_t* data, std::size_t size, std::size_t kinds, Take take) {
    std::size_t pos = 0;
    while (pos + 2 <= size) {
        canopen::CanObj frame;
        const std::size_t kind = data[pos] % kinds;
        const std::size_t length = std::min<std::size_t>(data[pos + 1] % 9, canopen::CanData::kMaxLength);
        pos += 2;
        const std::size_t available = std::min(length, size - pos);
        frame.candata.len = static_cast<std::uint8_t>(available);
        std::copy_n(data + pos, available, frame.candata.data);
        pos += available;
        take(kind, frame);
    }
}

}  // namespace fuzz
