// The units that are not built yet: these answer as a driver layer whose link has none of
// them. Each answer goes when its unit comes.
#include "drivers/layer/driver_facade.h"
#include "drivers/layer/layer_part.h"
#include "drivers/layer/unit_hooks.h"
#include "facades/drivers.h"

namespace driver {

bool klubSpeedKmh(std::uint16_t&) {
    return false;
}

}  // namespace driver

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
}  // namespace bhv
}  // namespace driver

// No relay-group unit and no tail unit.

namespace driver {
// Outside emulation no relay group is connected.
bool isConnected() {
    return TrainEmu::isActive() && TrainEmu::isConnectFlag();
}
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
std::unique_ptr<LayerPart> makeBduInput(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeBduOutput(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeBavPressure(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeVoraPlayback(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeCmdTransmitter(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeBrakeUnitData(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeKkmState() {
    return nullptr;
}
std::unique_ptr<LayerPart> makeEnergyMeter(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeDebugCommand(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeCardReader(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeEksLink() {
    return nullptr;
}
std::unique_ptr<LayerPart> makeKlubLink() {
    return nullptr;
}
std::unique_ptr<LayerPart> makeKlubRetransmitter(canopen::ICanopen&) {
    return nullptr;
}

// No BDU output module: no relay to switch, no outputs to read back, no test to run.
void relayOn() {}
void relayOff() {}
std::uint16_t getBduOutputs() {
    return 0;
}
void bduOutToggle() {}
void bduOutRollingTest(int) {}

}  // namespace driver

// The locomotive control system has reported nothing and takes no command; no test
// flag has a unit to set; the BDU key counts as sound and the tail unit has no results to clear.
namespace driver {
namespace brd {
void setTestMode(bool) {}
}  // namespace brd
namespace equipMon {
bool isBduOk() {
    return true;
}
}  // namespace equipMon
namespace bhv {
void clearBeforeRunResults() {}
}  // namespace bhv
}  // namespace driver
