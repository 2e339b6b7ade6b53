// The units that are not built yet: these answer as a driver layer whose link has none of
// them. Each answer goes when its unit comes.
#include "drivers/layer/driver_facade.h"
#include "drivers/layer/layer_part.h"
#include "drivers/layer/unit_hooks.h"
#include "facades/drivers.h"

// No tail unit.

namespace driver {

namespace bhv {
void readSettings() {}
bool exists() {
    return false;
}
void switchOff() {}
void startConfigured() {}
void restoreLastType() {}
void saveConfig(int) {}
}  // namespace bhv
}  // namespace driver

// No tail unit.

namespace driver {
namespace bhv {
bool isBraking() {
    return false;
}
int commandState() {
    return 0;
}
bool addListener(sensors::ISensorListener*) {
    return false;
}
void removeListener(sensors::ISensorListener*) {}
void command(const condevs::PneumoCmd&) {}
void updateChargingPressure() {}
}  // namespace bhv
}  // namespace driver

// The layer's slots of the units not built yet stay empty.
#include "drivers/layer/driver_facade.h"
#include "drivers/layer/layer_part.h"
#include "drivers/layer/unit_hooks.h"
namespace driver {
std::unique_ptr<LayerPart> makeEksLink() {
    return nullptr;
}

}  // namespace driver

// The tail unit has no results to clear.
namespace driver {
namespace bhv {
void clearBeforeRunResults() {}
}  // namespace bhv
}  // namespace driver
