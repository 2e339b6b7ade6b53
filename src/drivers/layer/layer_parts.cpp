// The parts of the layer that this folder builds: the cartridge unit's data set, monitor and identity reader, the
// cab unit, and the node table of the main link.
#include <memory>

#include "canopen/node/node_info.h"
#include "drivers/cartridge/avto_pdo_set.h"
#include "drivers/cartridge/cu200_monitor.h"
#include "drivers/cu600/cu600_unit.h"
#include "drivers/layer/layer_part.h"
#include "drivers/layer/stop_task.h"

namespace driver {
namespace {

class NodeTable final : public LayerPart {
public:
    explicit NodeTable(canopen::ICanopen& link) : _table(&link, 0) {}
    ~NodeTable() override { stop(); }
    void init() override { _table.init(); }
    void publish() override { canopen::CNodeInfo::setInstance(&_table); }
    void enable() override { _table.start(); }
    void stop() override {
        if (canopen::CNodeInfo::instance() == &_table) canopen::CNodeInfo::setInstance(nullptr);
        stopProcess(_table);
    }

private:
    canopen::CNodeInfo _table;
};

}  // namespace

std::unique_ptr<LayerPart> makeAvtoPdoSet(canopen::ICanopen& link) {
    return std::make_unique<CAvtoPdoSet>(link);
}
std::unique_ptr<LayerPart> makeCartridgeMonitor(canopen::ICanopen& link) {
    return std::make_unique<cuTovu200>(link);
}
std::unique_ptr<LayerPart> makeCabUnit(canopen::ICanopen& link) {
    return std::make_unique<Cu600Unit>(link);
}
std::unique_ptr<LayerPart> makeCu200DataReader(canopen::ICanopen& link) {
    return std::make_unique<CCu200DataReader>(link);
}
std::unique_ptr<LayerPart> makeNodeTable(canopen::ICanopen& link) {
    return std::make_unique<NodeTable>(link);
}

}  // namespace driver
