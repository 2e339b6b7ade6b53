// Automatic driving is not built yet: these answer as the facade does before a controller exists, and the settings
// answer their built-in values, as before they are read. Setters have nothing to change. The file goes when the
// controller comes.
#include "facades/controller.h"
#include "facades/rt.h"

namespace controller {

bool isAuto() {
    return false;
}
bool isShuntingMode() {
    return true;
}
bool isExtrimBraking() {
    return false;
}
bool needPretripTest() {
    return true;
}
bool isManual() {
    return true;
}
int getNeutralSectionState() {
    return 0;
}
bool isNeutralSectionNear() {
    return false;
}
bool isNeutralSectionPassing() {
    return false;
}

double getForwardTrainClearTime() {
    constexpr double kNoTrainAhead = 999.0;  // s
    return kNoTrainAhead;
}

bool isPoUdaleniju() {
    return false;
}
bool isYellowFlashMode() {
    return false;
}
bool isYellowMainTrackMode() {
    return false;
}
bool isBrkTestModeActive() {
    return false;
}
// The end of the route data, and no route is loaded.
double getBrkTestCoord() {
    return 0.0;
}

void onChangeCoord(double, double) {}
void switchOff(bool) {}
void setManualTraction(bool) {}
void onRouteChanged() {}
void resetNeutralSectionMonitor() {}
void setTrainDataState(int) {}

bool isPretripTestRunning() {
    return false;
}
void onPretripElectroBrakeScheme(int) {}
void onPretripBduState(int, std::uint8_t, std::uint8_t, std::uint8_t) {}

double getVLimCoef() {
    return 0.95;
}
double getIUst() {
    return 1000.0;
}
double getIUstStart() {
    return 950.0;
}
double getIUstDangerous() {
    return 1200.0;
}
double getUUst() {
    return 1000.0;
}
int getMaxFr() {
    return 3;
}
double getEL_BR_IarmMax() {
    return 970.0;
}
double driverForceLimit() {
    return 0.0;
}
int amountLocoSections() {
    return 2;
}
double velocityCoef() {
    return 0.0;
}
bool isCheckWheelspin() {
    return true;
}
bool isCheckUKK() {
    return true;
}
bool isCheckMashinistInterrupt() {
    return true;
}
bool isMachinistInterruptDirect() {
    return true;
}
bool isRealMode() {
    return true;
}
bool isDatabaseLog() {
    return false;
}
bool isFiltrVelocity() {
    return true;
}

// The rules of the braking settings hold without a controller: a slave always brakes pneumatically, and electric
// braking is the master's alone to decide under distributed traction.
bool isEnabledPneumatic() {
    return rt::isSlave();
}
bool isEnabledElectro() {
    return rt::isOff();
}
bool isEnabledCombo() {
    return true;
}
bool isEnabledPodkat() {
    return false;
}
bool isEnabledPmrs() {
    return true;
}
bool isEnabledBrkChk() {
    return true;
}
bool isEnabledManualElectro() {
    return true;
}
void set_enabled_electro(bool) {}
void set_enabled_pmrs(bool) {}

BrakeSettings brakeSettings() {
    return {};
}

bool isScheduleEnabled() {
    return false;
}
bool isScheduleAutoLoad() {
    return true;
}
bool isScheduleAutoEnable() {
    return true;
}
bool isScheduleNullification() {
    return true;
}
void setScheduleEnabled(bool) {}
void setScheduleAutoLoad(bool) {}
void setScheduleAutoEnable() {}

void writeSettings() {}

}  // namespace controller

// Without a controller: no settings to read, no task to create or stop, and the readiness check passes.
namespace controller {
void readSettings() {}
void readBrakeSettings() {}
bool isLogCOMout() {
    return false;
}
// Built in as on; only the settings switch the colours off.
bool isAnsiTerminalColours() {
    return true;
}
bool isLogFileOut() {
    return false;
}
void setLogFileOut(bool) {}
void init(IProcessListener*) {}
void start() {}
void destroy() {}
bool checkReadiness() {
    return true;
}
void switchOn() {}
int getLastReadyCartridge() {
    return 0;
}
int getCartridgeMark() {
    return 0;
}
void setAutoBan(bool) {}
void setReadyDeadline(double) {}
void setShuntingMode(bool) {}
void setDebugMode(int) {}
bool updateSpeedTarget() {
    return false;
}
SpeedTarget getSpeedTarget() {
    return {};
}
std::string getSpeedTargetCause() {
    return {};
}
std::string getStateName() {
    return {};
}
void startNSecMonitor() {}
void stopNSecMonitor() {}
}  // namespace controller

namespace controller_eks {
void create() {}
void start() {}
void setActive(bool) {}
void stop() {}
}  // namespace controller_eks

namespace informer {
void create(IProcessListener*) {}
void start() {}
void setActive(bool) {}
void destroy() {}
}  // namespace informer
