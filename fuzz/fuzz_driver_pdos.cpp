// Any payload in any PDO that the unit drivers receive on the system's own link: the units are built on the demo's
// dictionary as the driver layer builds them, and every input frame goes to one of the link's RPDOs. No payload may
// crash a unit, read out of bounds or hang it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canopen/can/ican.h"
#include "canopen/node/cano_stack.h"
#include "canopen/node/canopen_drv.h"
#include "drivers/layer/layer_part.h"
#include "kernel/time/clock.h"

namespace {

using namespace canopen;

class QuietCan final : public CWorkingCanAdapter {
public:
    QuietCan() : CWorkingCanAdapter(CCanSettings{}) {}
    void open() override {}
    void start() override {}
    void stop() override {}
    bool send(const CanObj&, int) override { return true; }
    void statusText(std::string& text, int, bool) override { text.clear(); }
    void receive(const CanObj& frame) { deliver(frame); }
};

/// The link and its units, built once: no unit thread is started, so every frame is handled here.
struct Units {
    Units() {
        os::startClock();
        adapter = new QuietCan;
        NodeConfig config;
        config.syncMode = NodeConfig::kSyncConsumer;
        driver = std::make_unique<CCanopenDrv>(adapter, config, NodeIdentity{},
                                               KELVO_DEMO_DIR "/tovuicts/tovu_2zi5d.dic", 0, "fuzz", false);
        driver->construct();
        driver->stack().storeState(6);
        for (int slot = 0; slot <= static_cast<int>(driver::LayerSlot::NodeTable); ++slot)
            if (auto part = driver::makeLayerPart(static_cast<driver::LayerSlot>(slot), *driver)) {
                part->init();
                parts.push_back(std::move(part));
            }
        driver->getRpdoIndexes(rpdos);
        for (std::uint32_t index : rpdos) ids.push_back(driver->getRpdoInfo(index).cobId.id);
    }
    QuietCan* adapter;
    std::unique_ptr<CCanopenDrv> driver;
    std::vector<std::unique_ptr<driver::LayerPart>> parts;
    std::vector<std::uint32_t> rpdos;
    std::vector<std::uint32_t> ids;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Units units;
    if (units.ids.empty()) return 0;
    // Each frame: the RPDO's number among the link's RPDOs, a length byte (0..8), then the data.
    std::size_t pos = 0;
    while (pos + 2 <= size) {
        CanObj frame;
        frame.canid = units.ids[data[pos] % units.ids.size()];
        const std::size_t length = std::min<std::size_t>(data[pos + 1] % 9, CanData::kMaxLength);
        pos += 2;
        const std::size_t available = std::min(length, size - pos);
        frame.candata.len = static_cast<std::uint8_t>(available);
        std::copy_n(data + pos, available, frame.candata.data);
        pos += available;
        units.adapter->receive(frame);
    }
    return 0;
}
