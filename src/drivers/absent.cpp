// The units and the train emulator that are not built yet: these answer as a driver layer whose link has none of
// them, with the train emulator switched off. Each answer goes when its unit comes.
#include "drivers/layer/driver_facade.h"
#include "drivers/layer/layer_part.h"
#include "drivers/layer/unit_hooks.h"
#include "facades/drivers.h"

namespace TrainEmu {
bool isActive() {
    return false;
}
void setX(double) {}
}  // namespace TrainEmu

namespace driver {

bool klubSpeedKmh(std::uint16_t&) {
    return false;
}

namespace vora {
std::array<std::uint8_t, 6> answerData() {
    return {};
}

bool hasSpeed() {
    return false;
}
double speed() {
    return 0.0;
}
double distance() {
    return 0.0;
}
double acceleration() {
    return 0.0;
}

int controllerPosition() {
    return 0;
}
int electroBrakeScheme() {
    return 0;
}
bool isAutoRegulationOn() {
    return false;
}
std::uint8_t tdOffMask() {
    return 0;
}
double armatureCurrentLimit() {
    return 0.0;
}
bool isFieldWeakening() {
    return false;
}
bool isFieldCurrentLimited() {
    return false;
}
std::uint8_t vipOffMask() {
    return 0;
}
bool isBuAuto() {
    return false;
}
bool isZeroSpeedSet() {
    return false;
}
bool isMaxTractionSet() {
    return false;
}
int stateValue() {
    return 0;
}
int exchangeState() {
    return 0;
}
int lastExchError() {
    return 0;
}
int curExchError() {
    return 0;
}
int requestState() {
    return 0;
}
}  // namespace vora

}  // namespace driver

// No emulator at rest and no tail unit.
namespace TrainEmu {
bool activate(bool on) {
    return on;
}
void init() {}
void followOwnTrain() {}
void shutdown() {}
double getX() {
    return 0.0;
}
double getV() {
    return 0.0;
}
void setV(double) {}
double getUcat() {
    return 0.0;
}
void setUcat(double) {}
void getPartsForces(double& traction, double& others) {
    traction = 0.0;
    others = 0.0;
}
}  // namespace TrainEmu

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
bool isKlubGpsUpdating() {
    return false;
}
}  // namespace driver

// No emulator and no units: no brake device, nothing connected, no request can be opened, no tail unit.
namespace TrainEmu {
condevs::IPneumoBrk* pneumoBrk() {
    return nullptr;
}
void setConnectFlag(bool) {}
}  // namespace TrainEmu

namespace driver {
bool isConnected() {
    return false;
}
namespace vora {
// No unit takes automatic control.
int setTraction(double, std::uint8_t) {
    return 3;
}
int recupSchemeState() {
    return 0;
}
int setCurrentRecuperation(double, double, double, bool) {
    return 3;
}
int startRequest() {
    return 3;
}
void stopRequest() {}
bool isRequestOpen() {
    return false;
}
}  // namespace vora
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
std::unique_ptr<LayerPart> makeVoraCmdExch(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeVoraCurrents(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeVoraVoltages(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeVoraSpeedReceiver(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeVoraSpeed() {
    return nullptr;
}
std::unique_ptr<LayerPart> makeVoraState(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeVoraSignals(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeVoraScreen(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeVoraPlayback(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeVoraForces(canopen::ICanopen&) {
    return nullptr;
}
std::unique_ptr<LayerPart> makeVoraDataMonitor() {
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
namespace vora {
int direction() {
    return 0;
}
bool isMaxCurrentSet() {
    return false;
}
int setCurrentTraction(double, int, double, int) {
    return 3;
}
void setTestMode(bool) {}
}  // namespace vora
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
