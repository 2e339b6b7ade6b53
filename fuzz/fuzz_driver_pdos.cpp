// Any payload in any PDO that the unit drivers receive on the system's own link, the KLUB-U link and the EKS link:
// the units are built on the demo's dictionaries as the driver layer builds them, and every input frame goes to one
// of the links' RPDOs. No payload may crash a unit, read out of bounds or hang it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "canopen/can/ican.h"
#include "canopen/node/cano_stack.h"
#include "canopen/node/canopen_drv.h"
#include "drivers/eks/eks.h"
#include "drivers/klub/klub_in.h"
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

/// One link on a quiet adapter, with the identifiers of its RPDOs.
struct Link {
    explicit Link(const char* dictionary) {
        adapter = new QuietCan;
        NodeConfig config;
        config.syncMode = NodeConfig::kSyncConsumer;
        driver = std::make_unique<CCanopenDrv>(adapter, config, NodeIdentity{},
                                               std::string(KELVO_DEMO_DIR "/tovuicts/") + dictionary, 0, "fuzz", false);
        driver->construct();
        driver->stack().storeState(6);
    }
    void collect(std::vector<std::pair<QuietCan*, std::uint32_t>>& ids) {
        std::vector<std::uint32_t> rpdos;
        driver->getRpdoIndexes(rpdos);
        for (std::uint32_t index : rpdos) ids.emplace_back(adapter, driver->getRpdoInfo(index).cobId.id);
    }
    QuietCan* adapter;
    std::unique_ptr<CCanopenDrv> driver;
};

/// The links and their units, built once. Only the KLUB-U unit's time-out process runs; every frame is handled here.
struct Units {
    Units() {
        os::startClock();
        for (int slot = 0; slot <= static_cast<int>(driver::LayerSlot::NodeTable); ++slot)
            if (auto part = driver::makeLayerPart(static_cast<driver::LayerSlot>(slot), *main.driver)) {
                part->init();
                parts.push_back(std::move(part));
            }
        klubUnit = std::make_unique<driver::KLUBuIn>(*klub.driver);
        klubUnit->init();
        eksUnit = std::make_unique<driver::EksIn>(*eks.driver);
        eksUnit->init();
        main.collect(ids);
        klub.collect(ids);
        eks.collect(ids);
    }
    Link main{"tovu_2zi5d.dic"};
    Link klub{"klub_u.dic"};
    Link eks{"eks.dic"};
    std::vector<std::unique_ptr<driver::LayerPart>> parts;
    std::unique_ptr<driver::KLUBuIn> klubUnit;
    std::unique_ptr<driver::EksIn> eksUnit;
    std::vector<std::pair<QuietCan*, std::uint32_t>> ids;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Never destroyed, as the driver layer's units are not: their instance locks may be gone at exit.
    static Units& units = *new Units;
    if (units.ids.empty()) return 0;
    // Each frame: the RPDO's number among the links' RPDOs, a length byte (0..8), then the data.
    std::size_t pos = 0;
    while (pos + 2 <= size) {
        CanObj frame;
        const auto& [adapter, id] = units.ids[data[pos] % units.ids.size()];
        frame.canid = id;
        const std::size_t length = std::min<std::size_t>(data[pos + 1] % 9, CanData::kMaxLength);
        pos += 2;
        const std::size_t available = std::min(length, size - pos);
        frame.candata.len = static_cast<std::uint8_t>(available);
        std::copy_n(data + pos, available, frame.candata.data);
        pos += available;
        adapter->receive(frame);
    }
    return 0;
}
