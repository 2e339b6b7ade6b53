// The layer's slots of the macro-command transmitter, the brake device of the real locomotive and the two small
// receivers beside them.
#include <memory>

#include "drivers/layer/layer_part.h"
#include "drivers/macro/cmd_transmitter.h"
#include "drivers/macro/debug_receivers.h"
#include "drivers/macro/kkm_state.h"

namespace driver {

std::unique_ptr<LayerPart> makeCmdTransmitter(canopen::ICanopen& link) {
    return std::make_unique<cmdTransmitter>(link);
}
std::unique_ptr<LayerPart> makeKkmState() {
    return std::make_unique<KkmState>();
}
std::unique_ptr<LayerPart> makeDebugCommand(canopen::ICanopen& link) {
    return std::make_unique<DebugCmdReceiver>(link);
}
std::unique_ptr<LayerPart> makeVoraPlayback(canopen::ICanopen& link) {
    return std::make_unique<CVORAPlayback>(link);
}

}  // namespace driver
