// The tail-unit configuration, and the driver layer's tail-unit functions that the rest of the system calls.
#include "drivers/bhv/bhv_config.h"

#include <atomic>
#include <memory>

#include "drivers/bhv/bhv_before_run.h"
#include "drivers/bhv/bhv_device.h"
#include "drivers/bhv/bhv_kkm_braking.h"
#include "drivers/bhv/bhv_simulator.h"
#include "facades/drivers.h"
#include "kernel/error.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"

namespace driver::bhv {
namespace {

constexpr const char* kSection = "BHV";
constexpr int kFirstChannel = 1;

// The type chosen in the configuration. The unit actually in service can differ until
// startConfigured runs; deviceType reports that one.
std::atomic<int> configuredType{NoUnit};
// Set by restoreLastType and cleared by startFromSettings and saveConfig; it tells startConfigured
// whether to take address and channel from the settings as well.
std::atomic<bool> restorePending{false};
// The SUTP unit's service switches: a brake step's reference is 5.0 atm, and every status request is a full one.
std::atomic<bool> fixedChargePressure{false};
std::atomic<bool> constStatusRequest{false};

CIniFile& settings() {
    return kernel::mainSettings();
}

}  // namespace

int bhvType() {
    return configuredType.load();
}

void setBhvType(int type) {
    configuredType.store(type);
}

void startFromSettings() {
    int type = settings().getInt(kSection, "LastType", NoUnit);
    const int address = settings().getInt(kSection, "Address", 0);
    // An address left at kNoAddress, as saveConfig writes it, starts no unit, and startByType then
    // stores NoUnit as the last type.
    if (address == BhvDevice::kNoAddress) type = NoUnit;
    startByType(type);
    if (const BhvDevice::Pointer device = BhvDevice::instance()) {
        int channel = settings().getInt(kSection, "Channel", 0);
        const auto [first, last] = device->getChannelRange();
        if (channel < first || channel > last) channel = kFirstChannel;  // a channel never set is no channel
        // Address and channel can be requested only now, because startByType has just put the
        // device in place. With NoUnit there is no device and the whole block is skipped.
        device->requestAddress(address);
        device->requestChannel(channel);
        setBhvBrakingEnabled(settings().getBool(kSection, "LastCtrlEn", true));
    }
    restorePending.store(false);
}

void startBhvEmulator() {
    logs::get(logs::Bhv) << logs::Warn << "Starting BHV emulator" << std::endl;
    auto simulator = std::make_shared<BhvSimulator>();
    // The simulator is started before it replaces the current device, so callers of instance do
    // not get one that has not been started.
    simulator->start();
    BhvDevice::replaceDevice(std::move(simulator));
}

// Applies the stored braking permission whether or not a unit exists, unlike startFromSettings,
// which does so only for a unit in service.
void readSettings() {
    setBhvBrakingEnabled(settings().getBool(kSection, "LastCtrlEn", true));
}

void startByType(int type) {
    switch (type) {
        case NoUnit:
            switchOff();
            break;
        case SutpUnit:
            startSutpBhv();
            break;
        case Simulator:
            startBhvEmulator();
            break;
        default:
            // Thrown before the settings are touched, so an unknown type is never stored as
            // LastType.
            throw kernel::Error("Unknown BHV type");
    }
    settings().setInt(kSection, "LastType", type);
    kernel::saveSettingsDelayed();
}

void switchOff() {
    BhvDevice::replaceDevice(nullptr);
}

// The test goes first because it works with the device: if the unit were removed under a running
// test, the test would find no device and count as failed.
void shutdown() {
    theBhvBeforeRun().stopTest();
    switchOff();
}

// Only reads the type and marks the restore as pending; no unit is started until startConfigured
// is called.
void restoreLastType() {
    configuredType.store(settings().getInt(kSection, "LastType", NoUnit));
    restorePending.store(true);
}

// After restoreLastType the unit comes back with its stored address and channel. After saveConfig
// only the type is used, and no address or channel is requested here.
void startConfigured() {
    if (restorePending.load())
        startFromSettings();
    else
        startByType(bhvType());
}

// Address and channel of the previous unit are discarded, since they need not fit the new one.
// LastType is not written here; startByType does that once the unit is started.
void saveConfig(int configuration) {
    configuredType.store(configuration);
    settings().setInt(kSection, "Address", BhvDevice::kNoAddress);
    settings().setInt(kSection, "Channel", kFirstChannel);
    restorePending.store(false);
}

void loadBeforeRunResult() {
    theBhvBeforeRun().loadResult();
}

void clearBeforeRunResults() {
    theBhvBeforeRun().resetResult();
}

// Judged by the device in service and not by configuredType, so any device that is not the
// simulator is reported as SutpUnit.
int deviceType() {
    const BhvDevice::Pointer device = BhvDevice::instance();
    if (!device) return NoUnit;
    return device->isSimulator() ? Simulator : SutpUnit;
}

bool exists() {
    return BhvDevice::exists();
}

bool isOnline() {
    // The pointer is fetched once and used for both the test and the call, so a replacement in
    // between cannot turn it null. The other queries here follow the same pattern.
    const BhvDevice::Pointer device = BhvDevice::instance();
    return device && device->isOnline();
}

// 0.0 also stands for no unit, so a caller that must tell the two apart has to ask exists or
// isOnline.
double pressure() {
    const BhvDevice::Pointer device = BhvDevice::instance();
    return device ? device->getPressure() : 0.0;
}

std::string stateMark() {
    const BhvDevice::Pointer device = BhvDevice::instance();
    return device ? device->valveLetter() : std::string();
}

std::string flagsText() {
    const BhvDevice::Pointer device = BhvDevice::instance();
    return device ? device->voltageBar() : std::string();
}

int cycleCounter() {
    const BhvDevice::Pointer device = BhvDevice::instance();
    return device ? device->getCycleCounter() : 0;
}

double chargeLevel() {
    const BhvDevice::Pointer device = BhvDevice::instance();
    return device ? device->chargePressure() : 0.0;
}

double chargeTolerance() {
    const BhvDevice::Pointer device = BhvDevice::instance();
    return device ? device->chargeOffset() : 0.0;
}

bool isAnswerFresh() {
    const BhvDevice::Pointer device = BhvDevice::instance();
    return device && device->isAnswering();
}

bool isSecondAnswerFresh() {
    return false;  // no unit has a second channel
}

// Gives the same answer as thirdStatus, since both return isBraking.
bool isActive() {
    return isBraking();
}

bool hasStatusFlag() {
    return isAnswerFresh();
}

bool thirdStatus() {
    return isBraking();
}

bool isLastCtrlEnabled() {
    return isBhvBrakingEnabled();
}

void setRunningPosition() {
    if (const BhvDevice::Pointer device = BhvDevice::instance()) device->setPoezdnoe();
}

bool isFixedChargePressure() {
    return fixedChargePressure.load();
}
void setFixedChargePressure(bool on) {
    fixedChargePressure.store(on);
}
bool isConstStatusRequest() {
    return constStatusRequest.load();
}
void setConstStatusRequest(bool on) {
    constStatusRequest.store(on);
}
bool isAutoRunningPosition() {
    return isAutoPoezdnoe();
}
void setAutoRunningPosition(bool on) {
    setAutoPoezdnoe(on);
}
bool isEmergencyEnabled() {
    return isBhvEmergencyEnabled();
}
void setEmergencyEnabled(bool on) {
    setBhvEmergencyEnabled(on);
}

bool isBraking() {
    const BhvDevice::Pointer device = BhvDevice::instance();
    return device && device->isBraking();
}

int commandState() {
    const BhvDevice::Pointer device = BhvDevice::instance();
    // Without a unit the command reads as Release, the same value as for a unit that is releasing.
    if (!device) return Release;
    // Needed only as the output argument of getCommand; the pressure is dropped and the command
    // code returned.
    double pressure = 0.0;
    return device->getCommand(pressure);
}

// Listeners are registered in the shared list rather than with a device, so no unit has to exist
// when one is added.
bool addListener(sensors::ISensorListener* listener) {
    return bhvListeners().add(listener);
}

void removeListener(sensors::ISensorListener* listener) {
    bhvListeners().remove(listener);
}

void command(const condevs::PneumoCmd& command) {
    forwardPbcToBhv(command);
}

// Does nothing when no unit is in service.
void updateChargingPressure() {
    if (const BhvDevice::Pointer device = BhvDevice::instance()) device->UpdateZaryadnoeDavlenie();
}

}  // namespace driver::bhv
