/*
 * Decides whether automatic driving may start and keeps the flags that go with it. A start asks
 * `checkReadiness` first and then `checkSetpointsAndSwitchOn`, which does not repeat the readiness
 * check. The step hooks finish what other calls began: `checkDeadline` acts on the time armed by
 * `setDeadline`, `checkExtrimBrakingEnd` on the event set by `setExtrimBraking`. All plant data
 * and commands pass through the neighbours object, and the pre-trip verdict comes from the BRD.
 */
#include "controller/core/controller_core.h"

#include <algorithm>
#include <cmath>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "controller/core/service_switches.h"
#include "controller/pretrip/brd.h"
#include "facades/controller.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"

namespace controller {

namespace {

constexpr std::string_view kSection = "controller";
constexpr std::string_view kReadyCartridgeKey = "last_vodadurar_ready_cartridge";

constexpr double kLowSetpoint = 300.0;             // A
constexpr double kSwitchOffForceLimit = 1.0e6;     // N
constexpr double kSwitchOffCurrentLimit = 1200.0;  // A

enum FrameMode : int { FrameShunting = 0, FrameDriving = 8 };

}  // namespace

// Every defined section gives the same number, so the stored identity tells only whether a
// cartridge was present, not which one.
int cartridgeId(Neighbours& world) {
    return world.isSectionDefined() ? kCartridgeId : 0;
}

int getLastReadyCartridge() {
    return kernel::mainSettings().getInt(kSection, kReadyCartridgeKey, 0);
}

void setLastReadyCartridge(int id) {
    // An unchanged identity causes neither a write nor a save.
    if (id == getLastReadyCartridge()) return;
    kernel::mainSettings().setInt(kSection, kReadyCartridgeKey, id);
    kernel::saveSettingsDelayed();
}

bool isNeutralSectionNear(Neighbours& world) {
    constexpr double kNear = 500.0;  // m
    const double x = world.x();
    // The search starts behind the train so that a section it has already reached can still be
    // found: with a 400 m train at 10600 it starts at 9800, before a section from 10000 to 10200.
    // That section counts as near for x between 9500 and 10700.
    const storage::nsections::elem section = world.nearestNeutralSection(x - 2.0 * world.trainLength());
    return section.found && section.begin != 0.0 && x > section.begin - kNear && x < section.end + kNear;
}

double forwardClearTime(double p, double signal, double speed) {
    constexpr double kNever = 999.0;     // s
    constexpr double kClearance = 50.0;  // m, past the signal
    constexpr double kMargin = 3.0;      // s
    // Written as a negation so that a NaN speed is caught as well as zero and negative ones.
    if (!(speed > 0.0)) return kNever;
    // With the tail at 1000, the signal at 1150 and 10 m/s this gives (150 + 50) / 10 + 3 = 23 s.
    // A tail at 1300 gives -7, which is raised to 0 below.
    const double t = (signal - p + kClearance) / speed + kMargin;
    if (!std::isfinite(t)) return kNever;
    return std::max(t, 0.0);
}

ControllerCore::ControllerCore(Neighbours& world) : ControllerCore(world, theBRD()) {}
ControllerCore::ControllerCore(Neighbours& world, BRD& brd) : _world(world), _brd(brd) {}

bool ControllerCore::checkReadiness() {
    const ReadinessAnswer answer = readiness();
    if (answer.ready()) return true;
    // This refusal carries no caption or text, so the test reports it itself instead of a popup.
    if (answer.refusal == Refusal::PretripTest)
        _brd.reportNotPassed();
    else
        _world.message(answer.caption, answer.text, 4, 1, 1, 0);
    return false;
}

// The order of the checks decides which refusal the driver sees when several apply; conditions
// after the first failure are not asked.
ReadinessAnswer ControllerCore::readiness() {
    const auto refuse = [](Refusal refusal, std::string_view caption, std::string_view text) {
        return ReadinessAnswer{refusal, std::string(caption), std::string(text)};
    };
    constexpr std::string_view kBanned = " Автоведение запрещено!"_cp;
    constexpr std::string_view kProhibited = " Запрет автоведения!"_cp;

    if (!_world.isSectionDefined()) return refuse(Refusal::NoCartridge, kBanned, " установите картридж"_cp);
    if (!_world.isRouteLoaded()) return refuse(Refusal::NoRoute, kBanned, " не выбран маршрут"_cp);
    if (needPretripTest()) return refuse(Refusal::PretripTest, {}, {});
    if (!_world.isConnected()) return refuse(Refusal::CircuitsOff, kBanned, " включите & цепи управления"_cp);
    if (isShuntingMode()) return refuse(Refusal::ShuntingMode, kBanned, " отключите & маневровый режим"_cp);
    if (serviceSwitches().pneumoBrakeFault && _world.isPneumoBrakeFailure())
        return refuse(Refusal::PneumoBrakeFailure, kBanned, " сбой пневматич. & тормоза"_cp);
    if (!_world.isBduOk() && serviceSwitches().bduFault)
        return refuse(Refusal::BduFault, kProhibited, "неисправность БДУ"_cp);
    if (!_world.isAutoRegulationOn())
        return refuse(Refusal::NoAutoRegulation, kProhibited, " включите Автомат. & регулирование"_cp);
    if (_world.isSI()) return refuse(Refusal::SiSignal, kProhibited, " устраните & сигнал СИ"_cp);
    if (_world.isRtSlave()) {
        // A slave standing still is asked for the controller position, not for maximum traction.
        if (_world.v() == 0.0) {
            if (_world.controllerPosition() == 1)
                return refuse(Refusal::ControllerNotInP, kProhibited, " установите & контроллер в П"_cp);
        } else if (!_world.isMaxTraction()) {
            return refuse(Refusal::NoMaxTractionMoving, kProhibited, " задайте макс. тягу"_cp);
        }
    } else if (!_world.isMaxTraction()) {
        return refuse(Refusal::NoMaxTraction, kProhibited, " задайте максимум тяги"_cp);
    }
    if (!_world.isZeroSpeed())
        return refuse(Refusal::SpeedHandleNotZero, kProhibited, " установите рукоятку& скорости в 0"_cp);
    if (_world.tdOffMask() != 0) return refuse(Refusal::MotorSwitchedOff, kProhibited, " устраните сигнал ТД"_cp);
    return {};
}

void ControllerCore::setAuto(bool on) {
    os::Lock lock(_autoLock);
    _auto = on;
    // Cleared under the same lock as the flag above, so no thread can read the old manual flag
    // between the two writes.
    if (on) _manualTraction = false;
}

bool ControllerCore::isAutoFlag() const {
    os::Lock lock(_autoLock);
    return _auto;
}

void ControllerCore::checkSetpointsAndSwitchOn() {
    if (!_world.isWeightAbove500t()) {
        // The lowest of the three decides: 450, 280 and 500 A warn because of 280, while exactly
        // 300 A does not.
        if (std::min({getIUstDangerous(), getIUstStart(), getIUst()}) < kLowSetpoint)
            _world.message(" Проверьте"_cp, " уставки токов"_cp, 4, 1, 0, 0);
        if (getEL_BR_IarmMax() < kLowSetpoint) _world.message(" Проверьте"_cp, " уставки токов эл.т."_cp, 4, 1, 0, 0);
    }
    setAuto(true);
}

void ControllerCore::switchOff(bool keepTraction) {
    setAuto(false);
    // The flag is already down when the speed 0 task goes out.
    if (!keepTraction) _world.tractionOperate(0.0, kSwitchOffForceLimit, 0, kSwitchOffCurrentLimit);
}

bool ControllerCore::needPretripTest() {
    return serviceSwitches().pretripTest && !_brd.isTestPassed();
}

bool ControllerCore::isShuntingMode() const {
    os::Lock lock(_shuntingLock);
    return _shunting;
}

void ControllerCore::setShuntingMode(bool on) {
    // Held across the calls to the neighbours too, so that two threads switching at once cannot
    // leave the flag and the frame mode in disagreement.
    os::Lock lock(_shuntingLock);
    _shunting = on;
    if (on) {
        _world.setFrameMode(FrameShunting);
        return;
    }
    _world.setFrameMode(FrameDriving);
    _world.raiseModemRequest();
    if (_world.isRtMaster()) _world.onShuntingModeOff();
}

void ControllerCore::updateReadyCartridge(bool reset) {
    // The test is asked outside the core's locks: it calls back into them under its own.
    if (reset) {
        _brd.clearAllResults();
        os::Lock lock(_autoLock);
        setLastReadyCartridge(0);
        return;
    }
    // A test not passed leaves the stored identity as it was; only a reset clears it.
    if (!_brd.isTestPassed()) return;
    os::Lock lock(_autoLock);
    setLastReadyCartridge(cartridgeId(_world));
}

void ControllerCore::setDeadline(double t) {
    os::Lock lock(_deadlineLock);
    // The disarmed value must be stored without the grace added, because `checkDeadline`
    // recognises it by exact equality. A time of 100 s becomes a deadline of 160 s.
    _deadline = t == kDisarmed ? kDisarmed : t + kCartridgeGrace;
}

double ControllerCore::deadline() const {
    os::Lock lock(_deadlineLock);
    return _deadline;
}

void ControllerCore::checkDeadline() {
    {
        os::Lock lock(_deadlineLock);
        if (_deadline == kDisarmed || os::time() < _deadline) return;
        // Disarmed under the lock that covered the test, so one expiry is handled once even with
        // several callers. The lock is released before the calls below, which take others.
        _deadline = kDisarmed;
    }
    updateReadyCartridge(true);
    setShuntingMode(true);
}

void ControllerCore::setExtrimBraking(bool on) {
    if (!on) {
        _extrimBraking.reset();
        return;
    }
    {
        os::Lock lock(_autoLock);
        // Test and set share one lock, so of two simultaneous requests only one goes on to the
        // popup.
        if (_extrimBraking.test()) return;
        _extrimBraking.set();
    }
    _world.message("Внимание!"_cp, "Торможение до останова"_cp, 4, 1, 1, 0);
}

int ControllerCore::isExtrimBraking() const {
    return _extrimBraking.test() ? 1 : 0;
}

void ControllerCore::checkExtrimBrakingEnd() {
    if (isExtrimBraking() == 0 || !isSecuredAtStandstill()) return;
    setExtrimBraking(false);
    _world.pneumoCommand(condevs::PneumoCmd::Lap, 0.0, brake::SourceEmergency);
}

bool ControllerCore::isSecuredAtStandstill() {
    if (_world.isStopped()) {
        const double pers = _world.pers();
        // With `pzar` at 5.0 and a first step of 0.6, a reading of 4.4 or less counts as secured.
        // A reading of zero or below does so whatever `pzar` is.
        if (pers <= 0.0 || pers <= _world.pzar() - brakeSettings().firstStep) return true;
    }
    // Reached also while the train moves: shunting mode alone is enough.
    return isShuntingMode();
}

void ControllerCore::setManualTraction(bool on) {
    os::Lock lock(_autoLock);
    // Leaves the automatic-driving flag alone; the exclusion works only the other way, in
    // `setAuto`.
    _manualTraction = on;
}

bool ControllerCore::isManualTraction() const {
    os::Lock lock(_autoLock);
    return _manualTraction;
}

}  // namespace controller
