#include "sensors/inputs/misc_sensor.h"

#include "kernel/time/clock.h"

namespace sensors {

namespace {
constexpr double kEmergencyDelay = 1.0;                    // s
constexpr double kBrakeActuationDelay = 0.5;               // s
constexpr double kFieldControlSpeed = 54.0 * (1.0 / 3.6);  // m/s: above it the emulated field control is on
constexpr int kSautResetEvents = 3;

struct PlainInputRule {
    MiscSensor::InEmulation inEmulation;
    bool ignoredInEmulation;
};
constexpr PlainInputRule kPlainInputRules[] = {
#define KELVO_INPUT_RULE(name, emulated, ignored) {MiscSensor::InEmulation::emulated, ignored},
    KELVO_PLAIN_INPUTS(KELVO_INPUT_RULE)
#undef KELVO_INPUT_RULE
};
static_assert(std::size(kPlainInputRules) == static_cast<std::size_t>(MiscSensor::PlainInput::Count));
}  // namespace

bool MiscSensor::is(PlainInput input) const {
    const auto index = static_cast<std::size_t>(input);
    if (index >= _plain.size()) return false;
    if (isEmulation()) {
        switch (kPlainInputRules[index].inEmulation) {
            case InEmulation::False:
                return false;
            case InEmulation::True:
                return true;
            case InEmulation::StoredOrAboveFieldSpeed:
                if (_world.v() > kFieldControlSpeed) return true;
                break;
            case InEmulation::Stored:
                break;
        }
    }
    return _plain[index].get();
}

void MiscSensor::set(PlainInput input, bool on) {
    const auto index = static_cast<std::size_t>(input);
    if (index >= _plain.size()) return;
    if (kPlainInputRules[index].ignoredInEmulation && isEmulation()) return;
    _plain[index].set(on);
}

void MiscSensor::emuSet(PlainInput input, bool on) {
    const auto index = static_cast<std::size_t>(input);
    if (index < _plain.size() && isEmulation()) _plain[index].set(on);
}

bool MiscSensor::isMachinistIntervention() const {
    if (!_world.isCheckMashinistInterrupt()) return false;
    const bool stored = _machinistIntervention.get();
    return _world.isMachinistInterruptDirect() ? stored : !stored;
}

bool MiscSensor::_filter(CSyncValue<bool>& input, double& start, bool on, double delay) {
    const double now = os::time();
    os::Lock lock(_filterLock);
    if (!on) {
        input.set(false);
        start = 0.0;
        return false;
    }
    if (start == 0.0) {
        start = now;
        return false;
    }
    if (!(now - start > delay)) return false;
    input.set(true);
    return true;
}

void MiscSensor::setExtrimBraking(bool on) {
    if (_filter(_extrimBraking, _extrimStart, on, kEmergencyDelay)) _informListeners(SensorEvent::EmergencyBraking);
}

void MiscSensor::setEPK(bool on) {
    if (!_filter(_epk, _epkStart, on, kEmergencyDelay)) return;
    _informListeners(SensorEvent::EmergencyBraking);
    _informListeners(SensorEvent::EpkSet);
}

void MiscSensor::setBrakeActuation(bool on) {
    // Once set, a lasting true raises nothing more: one event per activation.
    if (on && _brakeActuation.get()) return;
    if (_filter(_brakeActuation, _brakeActuationStart, on, kBrakeActuationDelay))
        _informListeners(SensorEvent::BrakesActuated);
}

void MiscSensor::setSautSignal(bool on) {
    SensorEvent event;
    {
        os::Lock lock(_filterLock);
        if (on) {
            _sautSignal.set(true);
            _sautResets = 1;
            event = SensorEvent::SautSignalSet;
        } else if (_sautResets == 0) {
            _sautSignal.set(false);
            return;
        } else if (_sautResets <= kSautResetEvents) {
            ++_sautResets;
            event = SensorEvent::SautSignalReset;
        } else {
            _sautResets = 0;
            return;
        }
    }
    _informListeners(event);
}

void MiscSensor::setMachinistIntervention(bool on) {
    bool raised = false;
    {
        os::Lock lock(_filterLock);
        if (on && !_machinistIntervention.get()) raised = true;
        _machinistIntervention.set(on);
    }
    if (raised) _informListeners(SensorEvent::DriverIntervention);
}

void MiscSensor::setBduSignal(bool on) {
    _bduSignal.set(on);
}

void MiscSensor::_impulse(bool on, bool fromDevice) {
    bool start = false;
    {
        os::Lock lock(_filterLock);
        _correctionImpuls.set(on);
        start = on && !_lastImpulse;
        _lastImpulse = on;
    }
    if (start && !(fromDevice && _world.isRtSlave())) _world.startImpulseCorrection();
}

void MiscSensor::setCorrectionImpuls(bool on) {
    _impulse(on, true);
}

void MiscSensor::emuSetCorrectionImpuls(bool on) {
    if (isEmulation()) _impulse(on, false);
}

void MiscSensor::setWheelspin(bool on) {
    _wheelspin.set(on);
    _world.setWheelspin(on);
}

MiscSensor& theMiscSensor() {
    static MiscSensor sensor;
    return sensor;
}

}  // namespace sensors
