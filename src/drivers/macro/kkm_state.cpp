/*
 * Combines the driver's brake valve and the BDU's reported state into one resulting position, and
 * sends pneumatic commands out through the macro transmitter. `setBduState` and `onSensorEvent`
 * bring in the two inputs, and both end in `_recompute` under `_lock`. `operate` and `setPzar`
 * work the other way and do not touch the resulting position. `start` subscribes to the valve
 * sensor, `publish` registers the object as the BDU's device, and `stop` undoes both.
 */
#include "drivers/macro/kkm_state.h"

#include <atomic>

#include "drivers/macro/cmd_transmitter.h"
#include "facades/brake.h"
#include "kernel/sync/lock.h"
#include "kernel/util/to_int.h"
#include "sensors/pneumatic/kkm_sensor.h"

namespace driver {
namespace {

using condevs::PneumoBrkState;
using condevs::PneumoCmd;
namespace kkm = sensors::kkm;

std::atomic<KkmState*> theState{nullptr};

// A linear scale with an offset: 1 atm, taken as 100000 Pa, is 12024 + 4810 = 16834.
constexpr double kCodeAtZero = 12024.0;
constexpr double kCodePerAtm = 4810.0;
constexpr double kAtmPerPa = 0.00001;

int send(std::uint8_t code, std::uint16_t a) {
    cmdTransmitter* transmitter = cmdTransmitter::instance();
    // Without a transmitter the result is the same as before the layer is ready. Commands from
    // here are never forced.
    return transmitter ? transmitter->send(1, code, a, 0, 0, false) : cmdTransmitter::kNotReady;
}

/// The brake valve's position that the BDU's state stands for; running while the control devices are not connected.
kkm::Position bduPosition(PneumoBrkState state) {
    if (!condevs::isconnected()) return kkm::Running;
    switch (state) {
        case PneumoBrkState::Braking:
            return kkm::Service;
        case PneumoBrkState::Lap:
            return kkm::LapWithFeed;
        case PneumoBrkState::Release:
            return kkm::Release;
        case PneumoBrkState::Running:
            return kkm::Running;
        default:
            return kkm::NoData;
    }
}

}  // namespace

// No pressure (0 or less, or not a number) is the code of 0 atm; the code saturates at the field's top.
std::uint16_t pressureCode(double pressure) {
    // Written as a negated comparison so that not-a-number also lands here; `pressure <= 0.0`
    // would let it through.
    if (!(pressure > 0.0)) return static_cast<std::uint16_t>(kCodeAtZero);
    // 500000 Pa gives 5 * 4810 + 12024 = 36074. The 16-bit top, 65535, is reached at about 11.1
    // atm.
    return util::toInt<std::uint16_t>(pressure * kAtmPerPa * kCodePerAtm + kCodeAtZero);
}

KkmState::~KkmState() {
    stop();
}

void KkmState::start() {
    // Keeps a repeated start from adding the listener twice.
    if (_listening) return;
    sensors::theKkmSensor().addListener(this);
    _listening = true;
}

void KkmState::publish() {
    setInstance(this);
    condevs::pneumoBdu::setDevice(this);
}

void KkmState::stop() {
    KkmState* self = this;
    // The BDU's device is cleared only if this object was still the published one, so the
    // registration of a later object survives.
    if (theState.compare_exchange_strong(self, nullptr)) condevs::pneumoBdu::setDevice(nullptr);
    if (_listening) sensors::theKkmSensor().removeListener(this);
    _listening = false;
}

KkmState* KkmState::instance() {
    return theState.load();
}

void KkmState::setInstance(KkmState* state) {
    theState.store(state);
}

void KkmState::setBduState(PneumoBrkState state, std::uint8_t flag1, std::uint8_t flag2, std::uint8_t flag3) {
    State report;
    {
        os::Lock lock(_lock);
        _bduState = state;
        _flags[0] = flag1;
        _flags[1] = flag2;
        _flags[2] = flag3;
        _recompute();
        // Copied under the lock, so the state and flags of one report stay together.
        report = State{_bduState, _flags[0], _flags[1], _flags[2]};
    }
    // Called after the lock is released, so the brake code may query this object, whose getters
    // take the same lock. The second argument is true only with flags 1 and 2 both 0; flag 3 does
    // not count. During emulation the state is stored but not passed on.
    if (!TrainEmu::isActive()) brake::onBduState(report, report.flag1 == 0 && report.flag2 == 0);
}

PneumoBrkState KkmState::state() {
    os::Lock lock(_lock);
    return _bduState;
}

KkmState::State KkmState::stateEX() {
    os::Lock lock(_lock);
    return State{_bduState, _flags[0], _flags[1], _flags[2]};
}

kkm::Position KkmState::resultingPos() {
    os::Lock lock(_lock);
    return _resultPos;
}

int KkmState::resultingPosSource() {
    os::Lock lock(_lock);
    return _resultSource;
}

PneumoCmd KkmState::getCurrentCommand() {
    os::Lock lock(_lock);
    return _lastCommand;
}

// A pressure of 0 or less (or none at all) is a command without a pressure.
void KkmState::operate(const PneumoCmd& command) {
    {
        os::Lock lock(_lock);
        // Stored before sending, so `getCurrentCommand` returns the command even if the
        // transmitter refuses it.
        _lastCommand = command;
    }
    const bool withPressure = command.value > 0.0;
    switch (command.kind) {
        case PneumoCmd::Step:
        case PneumoCmd::QuietStep:
            // A step with a pressure is code 5, the one for which the transmitter may set value B;
            // without one it is code 1 with the code of 0 atm, 12024.
            withPressure ? send(5, pressureCode(command.value)) : send(1, pressureCode(0.0));
            break;
        case PneumoCmd::Release:
        case PneumoCmd::QuietRelease:
            // A release to 100000 Pa is code 6 with 16834; without a pressure it is code 3 with a
            // plain 0.
            withPressure ? send(6, pressureCode(command.value)) : send(3, 0);
            break;
        case PneumoCmd::Lap:
            send(2, 0);
            break;
        case PneumoCmd::Running:
            send(4, 0);
            break;
        default:
            break;  // kinds 3 and 4 carry a text only
    }
}

void KkmState::setPzar(double pressure) {
    if (cmdTransmitter* transmitter = cmdTransmitter::instance())
        transmitter->sendDirect(1, 7, pressureCode(pressure), 0, 0);
}

void KkmState::onSensorEvent(int code) {
    if (code != static_cast<int>(sensors::SensorEvent::BrakeValveMoved)) return;
    os::Lock lock(_lock);
    // The event carries no position; `_recompute` reads it from the sensor.
    _recompute();
}

// The driver's valve decides, except where the BDU holds a stronger or a releasing position that the valve leaves
// to it.
void KkmState::_recompute() {
    // The caller must hold `_lock`, since the BDU state is read and the result written here.
    const kkm::Position k = sensors::theKkmSensor().position();
    const kkm::Position b = bduPosition(_bduState);
    // Source 1 is the driver's valve, source 2 the BDU.
    auto set = [this](kkm::Position position, int source) {
        _resultPos = position;
        _resultSource = source;
    };
    switch (k) {
        case kkm::NoData:
        case kkm::Running:
            // The valve asks for nothing, so the BDU's position holds, even `NoData`. A BDU in lap
            // gives `LapWithFeed` from source 2.
            if (b == kkm::Running)
                set(kkm::Running, 1);
            else
                set(b, 2);
            break;
        case kkm::Release:
            set(kkm::Release, b == kkm::Release ? 2 : 1);
            break;
        case kkm::Lap:
        case kkm::LapWithFeed:
        case kkm::ServiceSlowRelease:
            // Only BDU braking overrides a lap: with the BDU releasing, a valve in `Lap` stays
            // `Lap`, source 1.
            if (b == kkm::Service)
                set(kkm::Service, 2);
            else
                set(k, 1);
            break;
        case kkm::Service:
        case kkm::Emergency:
            set(k, 1);
            break;
        default:
            // A valve position not listed above keeps the previous result and source.
            break;
    }
}

}  // namespace driver
