// The units that are not built yet: these answer as a driver layer whose link has none of
// them. Each answer goes when its unit comes.
#include <atomic>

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
bool isOnline() {
    return false;
}
double pressure() {
    return 0.0;
}
std::string stateMark() {
    return {};
}
std::string flagsText() {
    return {};
}
int cycleCounter() {
    return 0;
}
double chargeLevel() {
    return 0.0;
}
double chargeTolerance() {
    return 0.0;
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
namespace driver {}  // namespace driver

// No tail unit: nothing to read, and its braking setting as at start.
namespace driver::bhv {
bool isAnswerFresh() {
    return false;
}
bool isSecondAnswerFresh() {
    return false;
}
bool isActive() {
    return false;
}
bool hasStatusFlag() {
    return false;
}
bool thirdStatus() {
    return false;
}
bool isLastCtrlEnabled() {
    return true;
}
void startByType(int) {}
int deviceType() {
    return 0;
}
void setRunningPosition() {}
// The driver's service flags are kept without a device, as the driver keeps them between devices.
namespace {
struct ServiceFlags {
    std::atomic<bool> fixedChargePressure{false};
    std::atomic<bool> constStatusRequest{false};
    std::atomic<bool> autoRunningPosition{true};
    std::atomic<bool> emergencyEnabled{true};
};
ServiceFlags& serviceFlags() {
    static ServiceFlags flags;
    return flags;
}
}  // namespace
bool isFixedChargePressure() {
    return serviceFlags().fixedChargePressure;
}
void setFixedChargePressure(bool on) {
    serviceFlags().fixedChargePressure = on;
}
bool isConstStatusRequest() {
    return serviceFlags().constStatusRequest;
}
void setConstStatusRequest(bool on) {
    serviceFlags().constStatusRequest = on;
}
bool isAutoRunningPosition() {
    return serviceFlags().autoRunningPosition;
}
void setAutoRunningPosition(bool on) {
    serviceFlags().autoRunningPosition = on;
}
bool isEmergencyEnabled() {
    return serviceFlags().emergencyEnabled;
}
void setEmergencyEnabled(bool on) {
    serviceFlags().emergencyEnabled = on;
}
}  // namespace driver::bhv

// The tail unit has no results to clear.
namespace driver {
namespace bhv {
void clearBeforeRunResults() {}
}  // namespace bhv
}  // namespace driver
