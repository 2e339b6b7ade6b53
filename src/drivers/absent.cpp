// The unit drivers are not built yet: these answer as a driver layer with no unit configured and the train emulator
// switched off. The file goes when the driver layer comes.
#include "facades/drivers.h"

namespace TrainEmu {
bool isActive() {
    return false;
}
void setX(double) {}
}  // namespace TrainEmu

namespace driver {

int getActiveSection() {
    return 0;
}
void setScheduleDepartureFlag(std::uint8_t) {}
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

// No driver layer: no bus and no unit to build, an emulator at rest, the screen image blank, no tail unit, no CAN
// node and no cartridge unit.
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
void initDrivers() {}
void startDrivers() {}
void setCanTcpPort(int index, std::uint16_t) {
    if (index < 0 || index > 3) throw "Unknown tcpcan interface index";
}
void createScreenMutex() {}
CabScreen getScreenBuffer() {
    CabScreen screen;
    screen.text.fill(' ');
    screen.attributes.fill(' ');
    return screen;
}
bool hasCanNode() {
    return false;
}
bool waitSync(double) {
    return false;
}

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
// No unit raises events.
void registerListener(IDriverListener*) {}
void removeListener(IDriverListener*) {}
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
