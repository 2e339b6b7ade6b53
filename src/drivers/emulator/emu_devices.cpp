/*
 * Emulated traction, regenerative-brake and pneumatic-brake equipment that closes its control loop
 * through the sensors. Each emulator step advances a device by dt and then takes its acceleration.
 * The two electric devices ramp the measured currents towards their set-points and write them
 * back, so the next step starts from what the sensors then report. Their commands go through the
 * emulator's setCmd and return as setTarget. The pneumatic device keeps its own pressures as a
 * small state machine, takes its commands through operate and reports each newly entered state to
 * the brake controller outside its lock.
 */
#include "drivers/emulator/emu_devices.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "drivers/emulator/train_emulator.h"
#include "facades/brake.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "integrator/motion/motion.h"
#include "kernel/error.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/to_int.h"
#include "sensors/sensors.h"

namespace TrainEmu {
namespace {

constexpr int kMotorsPerSection = 4;
constexpr double kWireMax = 65535.0;  // A: the widest set-point field

// Halves go up for either sign: 2.5 gives 3 and -2.5 gives -2.
int rounded(double value) {
    return util::toInt<int>(std::floor(value + 0.5));
}

double heldToWire(int value) {
    return std::clamp(static_cast<double>(value), 0.0, kWireMax);
}

/// Moves a current from `present` towards `target` by at most rise·dt up or fall·dt down; `floor` is where the fall
/// starts (the lowest of the motors).
double ramp(double present, double floorValue, double target, double rise, double fall, double dt) {
    if (present < target) return std::min(present + rise * dt, target);
    // A fall starts at the lowest motor, so a spread between motors closes in one step: highest
    // 100 A, lowest 96 A, target 50 A, 100 A/s and 0.1 s give 86 A. The max stops the fall at the
    // target, as the min above stops the rise.
    if (present > target) return std::max(floorValue - fall * dt, target);
    return target;
}

int sections() {
    // At least one section is assumed, so the motors are still written while the controller gives
    // a count of 0.
    return std::max(1, controller::amountLocoSections());
}

/// Writes every motor of every section: f(section, motor) gives the value.
template <class Setter, class Value>
void forEachMotor(Setter set, Value value) {
    const int n = sections();
    for (int s = 1; s <= n; ++s)
        for (int m = 1; m <= kMotorsPerSection; ++m)
            set(value(s, m), static_cast<unsigned char>(s), static_cast<unsigned char>(m));
}

}  // namespace

double EmuDevice::acceleration(double mass) {
    // The negated comparison also rejects a mass that is not a number.
    if (!isActive() || !(mass > 0.0)) return 0.0;
    return force() / mass;
}

// --- traction ---

EmuTraction2ZI5D::Answer EmuTraction2ZI5D::command(double current, int stage) {
    trainEmulator().setCmd(CTrainEmulator::kTractionCommand, 4, rounded(current), stage, 0);
    // The answer comes from the present speed, current and voltage, not from the set-point just
    // sent, which only later steps approach.
    return answerBytes();
}

void EmuTraction2ZI5D::setTarget(int current, int stage) {
    os::Lock lock(_lock);
    // This value does not last by itself: _regulate may lower it at the voltage limit, and step
    // clears it when current and control value are both small or the scheme goes. Only another
    // call raises it again.
    _target.store(heldToWire(current));
    _stage.store(static_cast<std::uint16_t>(std::clamp(stage, 0, 65535)));
}

EmuTraction2ZI5D::Answer EmuTraction2ZI5D::answerBytes() {
    constexpr double kZone = 15.0 / 3.6;              // m/s: each of zones 0-2 spans 15 km/h
    constexpr double kRatioPerSpeed = 180.0 / kZone;  // 43.2 per m/s
    constexpr double kTopRatioPerSpeed = 64.8;        // per m/s in zone 3
    constexpr double kTopZoneVoltage = 1000.0;        // V
    constexpr double kFullRatio = 180.0;
    Answer answer{};
    if (!(sensors::current::IarmMean() > kLeastCurrent)) return answer;
    const double v = sensors::dps::v();
    // Zone 3 with the full ratio holds from 45 km/h once the motor voltage has reached 1000 V.
    // Below that voltage the ratio grows from 0 again: 15 m/s gives (15 - 12.5) * 64.8 = 162, and
    // 180 is reached near 55 km/h.
    int zone = 3;
    double ratio = kFullRatio;
    if (v < kZone) {
        zone = 0;
        ratio = v * kRatioPerSpeed;
    } else if (v < 2 * kZone) {
        zone = 1;
        // Each zone counts its ratio from its own lower bound: 5 m/s is 0.83 m/s into zone 1, a
        // ratio of about 36.
        ratio = (v - kZone) * kRatioPerSpeed;
    } else if (v < 3 * kZone) {
        zone = 2;
        ratio = (v - 2 * kZone) * kRatioPerSpeed;
    } else if (sensors::voltage::Ueng(consts::OwnSection, 1) < kTopZoneVoltage) {
        ratio = std::min((v - 3 * kZone) * kTopRatioPerSpeed, kFullRatio);
    }
    answer[1] = static_cast<std::uint8_t>(zone);
    answer[2] = util::toInt<std::uint8_t>(std::min(ratio, kFullRatio));
    answer[3] = static_cast<std::uint8_t>(kFullRatio);
    return answer;
}

void EmuTraction2ZI5D::_regulate() {
    const double oldForce = _force.load();
    const double v = sensors::dps::v();
    double current = 0.0;
    double voltage = _ueng.load();
    double force = oldForce;
    integrator::tractionState(sensors::current::IarmMean(), condevs::traction::GetFMax(), v, condevs::traction::GetOp(),
                              &current, &voltage, &force);
    if (voltage > kVoltageLimit) {
        // At the voltage limit the current set-point falls back to what the regulator and the controller allow,
        // and the force may not grow.
        constexpr double kStartSpeed = 10.0 / 3.6;  // m/s
        const double allowed = v > kStartSpeed ? controller::getIUst() : controller::getIUstStart();
        // The stored set-point is itself one of the candidates, so at the limit it can only go
        // down: 400 A stored, 350 A control value and 300 A allowed leave 300 A.
        _target.store(std::min({_target.load(), _ubau.load(), allowed}));
        voltage = kVoltageLimit;
        if (oldForce < force) force = oldForce;
    }
    _ueng.store(voltage);
    _force.store(force);
}

void EmuTraction2ZI5D::step(double dt) {
    if (condevs::traction::isTractionScheme()) {
        _ubau.store(condevs::traction::GetUBau());
        const double iarmMax = sensors::current::IarmMax();
        // Both values must be small before everything is cleared; a control value of 10 A or more
        // starts regulation even from zero current. The cleared set-point lets the ramp below take
        // the remaining current down to 0.
        if (iarmMax < kLeastCurrent && _ubau.load() < kLeastCurrent) {
            _ubau.store(0.0);
            _ueng.store(0.0);
            _target.store(0.0);
            _force.store(0.0);
        } else {
            _regulate();
            _active.store(true);
        }
        // This runs after _regulate, so a set-point lowered at the voltage limit already counts in
        // this step.
        const double current = ramp(iarmMax, sensors::current::IarmMin(), _target.load(), kRiseRate, kFallRate, dt);
        forEachMotor(sensors::current::setIarm, [&](int, int) { return current; });
        forEachMotor(sensors::current::setIfld, [](int s, int m) { return 5.0 + m + 2.0 * s; });
        // The maximum is read again because the motors have just been written. The line current is
        // the sum over all motors: 100 A with two sections gives 800 A.
        sensors::current::emuSetIlin(sensors::current::IarmMax() * sections() * kMotorsPerSection);
        sensors::voltage::emuSetUeng(_ueng.load(), consts::OwnSection, 1);
    } else if (_active.load()) {
        // Clearing _active below makes this branch run once per loss of the scheme, so later steps
        // leave the sensors alone. The rest current lies above kLeastCurrent: if it is still
        // measured when the scheme returns, regulation starts at once.
        forEachMotor(sensors::current::setIarm, [](int, int) { return kRestCurrent; });
        forEachMotor(sensors::current::setIfld, [](int s, int m) { return 0.0 + m + 2.0 * s; });
        sensors::current::emuSetIlin(0.0);
        sensors::voltage::emuSetUeng(0.0, consts::OwnSection, 1);
        _active.store(false);
        _ubau.store(0.0);
        _ueng.store(0.0);
        _target.store(0.0);
        _force.store(0.0);
    }
}

double EmuTraction2ZI5D::force() {
    return isActive() ? _force.load() : 0.0;
}

// --- regenerative brake ---

void EmuRecuperation::command(double armature, double field) {
    trainEmulator().setCmd(CTrainEmulator::kRecuperationCommand, 4, rounded(armature), rounded(field), 0);
}

void EmuRecuperation::setTarget(int armature, int field) {
    // The lock only orders concurrent callers. The step loads the two atomics without it, so one
    // step may pair a new armature set-point with the old field one.
    os::Lock lock(_lock);
    _targetIarm.store(heldToWire(armature));
    _targetIfld.store(heldToWire(field));
}

void EmuRecuperation::step(double dt) {
    constexpr int kAssembled = 3;
    if (driver::vora::electroBrakeScheme() == kAssembled) {
        if (!_active.load()) {
            _active.store(true);
            _t0 = os::time();
        }
        // The device is already active during the wait, so force() counts from the first step of
        // the scheme, using whatever currents are measured; this step writes none.
        if (!(os::elapsed(_t0) > kAssemblyTime)) return;
        const double iarm = std::max(0.0, ramp(sensors::current::IarmMax(), sensors::current::IarmMin(),
                                               _targetIarm.load(), kArmatureRise, kFallRate, dt));
        const double ifldMax = sensors::current::IfldMax();
        // The highest field current serves as both start values, so a fall begins there and not at
        // the lowest motor, which the offsets written below keep smaller: 3 to 6 A are added in
        // section 1.
        const double ifld = std::max(0.0, ramp(ifldMax, ifldMax, _targetIfld.load(), kFieldRise, kFallRate, dt));
        forEachMotor(sensors::current::setIarm, [&](int, int) { return iarm; });
        forEachMotor(sensors::current::setIfld, [&](int s, int m) { return ifld + m + 2.0 * s; });
    } else if (_active.load()) {
        forEachMotor(sensors::current::setIarm, [](int, int) { return kRestArmature; });
        forEachMotor(sensors::current::setIfld, [](int s, int m) { return kRestField + m + 2.0 * s; });
        sensors::current::emuSetIlin(0.0);
        sensors::voltage::emuSetUeng(0.0, consts::OwnSection, 1);
        // An inactive device takes a new _t0 when the scheme is assembled again, so the full wait
        // is repeated. The set-points stay stored and apply after it unless a new command replaces
        // them.
        _active.store(false);
        _t0 = 0.0;
    }
}

double EmuRecuperation::force() {
    if (!isActive()) return 0.0;
    return -integrator::electrobrakeForce(sensors::current::IarmMean(), sensors::current::Ifld());
}

// --- pneumatic brake ---

void EmuPneumoBrake::_setTarget(double value) {
    _target = value;
    // Zero means no target pressure: braking or release then runs on to its pressure bound, 0 or
    // kReleaseLimit, until another command comes.
    _targetSet = value != 0.0;
}

// Changes only the mode and the records; the pressures move in step. The command is stored and the
// device made active even when the mode stays as it was.
void EmuPneumoBrake::operate(const condevs::PneumoCmd& command) {
    using K = condevs::PneumoCmd;
    std::optional<State> report;
    {
        os::Lock lock(_lock);
        _entered = false;
        switch (command.kind) {
            case K::Step:
            case K::QuietStep:
                // A repeated target is ignored: after a step to 450000 Pa has ended in lap, the
                // same command again leaves the lap alone.
                if (command.value != _target) {
                    _setTarget(command.value);
                    _enterBraking();
                }
                break;
            case K::Release:
            case K::QuietRelease:
                if (command.value != _target) {
                    _setTarget(command.value);
                    _enterRelease();
                }
                break;
            case K::Lap:
                _enterLap();
                break;
            case K::Running:
                _enterRunning();
                break;
            default:
                break;
        }
        if (_entered) report = _report();
        _lastCommand = command;
        _active.store(true);
    }
    // The brake controller takes its own lock: it is told after this device's lock is released.
    if (report && TrainEmu::isActive()) brake::onBduState(*report, true);
}

void EmuPneumoBrake::_enterBraking() {
    // A new target during braking only moves the end point; the application time runs on and
    // nothing is reported.
    if (_mode == Mode::Braking) return;
    // Braking deeper from lap continues the same application, so _brakeStart is kept and the force
    // still counts from the first step. From any other mode a new application begins at the
    // present line pressure.
    if (_mode != Mode::Lap) {
        _brakeStart = os::time();
        _reached = _plin;
    }
    _releaseStart = 0.0;
    _runningStart = 0.0;
    _mode = Mode::Braking;
    _entered = true;
}

void EmuPneumoBrake::_enterLap() {
    _entered = true;
    _reached = _plin;
    _mode = Mode::Lap;
}

void EmuPneumoBrake::_enterRelease() {
    _entered = true;
    _mode = Mode::Release;
    // _reached is left alone, so the force during release still starts from the pressure drop of
    // the last application.
    _releaseStart = os::time();
}

void EmuPneumoBrake::_enterRunning() {
    _entered = true;
    _mode = Mode::Running;
    // _releaseStart is kept, so the release time goes on counting when a release passes into
    // running.
    _runningStart = os::time();
}

condevs::IPneumoBrk::State EmuPneumoBrake::_report() {
    using P = sensors::kkm::Position;
    switch (_mode) {
        case Mode::Braking:
            _reported = {condevs::PneumoBrkState::Braking, 0, 0, 0};
            _position = P::Service;
            _source = 2;
            break;
        case Mode::Lap:
            _reported = {condevs::PneumoBrkState::Lap, 0, 0, 0};
            _position = P::LapWithFeed;
            _source = 2;
            break;
        case Mode::Release:
            _reported = {condevs::PneumoBrkState::Release, 0, 0, 0};
            _position = P::Release;
            _source = 2;
            break;
        case Mode::Running:
            _reported = {condevs::PneumoBrkState::Running, 0, 0, 0};
            _position = P::Running;
            _source = 1;
            break;
        default:
            // Idle would end here, so a mode must be entered before _report is called; both
            // operate and step do so.
            throw kernel::Error("Unknown emu brake pos");
    }
    return _reported;
}

// Called with _lock held. The step publishes the charged pressures right after it, and from then
// on returns early until operate makes the device active again.
void EmuPneumoBrake::_reset() {
    _brakeStart = 0.0;
    _mode = Mode::Idle;
    _active.store(false);
    _pers = _plin = kCharged;
}

void EmuPneumoBrake::step(double dt) {
    std::optional<State> report;
    {
        os::Lock lock(_lock);
        // Comes before the activity check, so the sensors show a charged line even if no brake
        // command has ever arrived.
        if (_firstStep) {
            sensors::pressure::emuSetPers(kCharged);
            sensors::pressure::emuSetPlin(kCharged, consts::OwnSection);
            _target = kCharged;
            _firstStep = false;
        }
        if (!_active.load()) return;
        switch (_mode) {
            case Mode::Braking:
                // The target is tested before the pressure falls, so the line may end below it by
                // less than one step's fall. With 0.125 s steps of 2500 Pa and a target of 481000
                // Pa, the sixteenth step reaches 480000 Pa and the seventeenth enters lap there.
                if (_targetSet && _plin <= _target) {
                    _enterLap();
                    report = _report();
                } else {
                    _pers = std::max(0.0, _pers - kRate * dt);
                    _plin = std::max(0.0, _plin - kRate * dt);
                    _reached = _plin;
                }
                break;
            case Mode::Lap:
                // Nothing needs writing: the sensors keep the pressures published by earlier
                // steps.
                return;
            case Mode::Release:
                if (_targetSet && _plin >= _target) {
                    _enterRunning();
                    report = _report();
                } else {
                    _pers = std::min(kReleaseLimit, _pers + kRate * dt);
                    _plin = std::min(kReleaseLimit, _plin + kRate * dt);
                }
                break;
            case Mode::Running: {
                const double e = os::timeSince(_runningStart);
                const double v = sensors::dps::v();
                // Nothing ends in the first 60 s. After that a moving train ends the mode at once,
                // while a standing one is held until 90 s.
                if (e > kHoldMoving && (e >= kHoldMax || v >= kStandstill)) {
                    _reset();
                    sensors::pressure::emuSetPcyl(0.0, consts::OwnSection);
                    sensors::pressure::emuSetPcyl(0.0, consts::OtherSection);
                } else {
                    const double held = v < kStandstill ? kHoldPressure : 0.0;
                    sensors::pressure::emuSetPcyl(held, consts::OwnSection);
                    sensors::pressure::emuSetPcyl(held, consts::OtherSection);
                }
                break;
            }
            case Mode::Idle:
                break;
        }
        sensors::pressure::emuSetPers(_pers);
        sensors::pressure::emuSetPlin(_plin, consts::OwnSection);
    }
    if (report && TrainEmu::isActive()) brake::onBduState(*report, true);
}

double EmuPneumoBrake::force() {
    if (!isActive()) return 0.0;
    double sinceApplication = 0.0;
    double release = 1.0;
    double drop = 0.0;
    {
        os::Lock lock(_lock);
        sinceApplication = os::timeSince(_brakeStart);
        // Positive 1 stands for no release; otherwise the seconds since the release are passed as
        // a negative number, -3 after three seconds.
        if (_mode == Mode::Release || _mode == Mode::Running) release = -os::timeSince(_releaseStart);
        // The drop uses the lowest pressure of the application, not the present one: 480000 Pa
        // reached gives 40000 Pa, also while the line refills.
        drop = kCharged - _reached;
    }
    const double braking = -integrator::forcePneumoBrake(drop, sensors::dps::v(), sinceApplication, release, true);
    // The cylinder pressure, in Pa, is added as newtons: it is what holds the train at a standstill.
    return braking - sensors::pressure::Pcyl(consts::OwnSection);
}

condevs::PneumoBrkState EmuPneumoBrake::state() {
    os::Lock lock(_lock);
    // This is the last reported state, not the live mode: after _reset the mode is Idle while this
    // still says Running.
    return _reported.state;
}
condevs::IPneumoBrk::State EmuPneumoBrake::stateEX() {
    os::Lock lock(_lock);
    return _reported;
}
sensors::kkm::Position EmuPneumoBrake::resultingPos() {
    os::Lock lock(_lock);
    return _position;
}
int EmuPneumoBrake::resultingPosSource() {
    os::Lock lock(_lock);
    return _source;
}
condevs::PneumoCmd EmuPneumoBrake::getCurrentCommand() {
    os::Lock lock(_lock);
    return _lastCommand;
}
EmuPneumoBrake::Mode EmuPneumoBrake::mode() {
    os::Lock lock(_lock);
    return _mode;
}
double EmuPneumoBrake::linePressure() {
    os::Lock lock(_lock);
    return _plin;
}

}  // namespace TrainEmu
