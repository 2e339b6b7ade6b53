#include "sensors/signal/alsn_sensor.h"

#include "kernel/time/clock.h"

namespace sensors {

namespace {
constexpr double kPassedSignalTime = 4.0;  // s of running at the present speed beyond the signal
}

alsn::Light AlsnSensor::light() const {
    os::Lock lock(_lock);
    return _light;
}
alsn::Light AlsnSensor::previousLight() const {
    os::Lock lock(_lock);
    return _previous;
}
void AlsnSensor::forgetPrevious() {
    os::Lock lock(_lock);
    _previous = _light;
}
void AlsnSensor::setPreviousYellow() {
    os::Lock lock(_lock);
    _previous = alsn::Yellow;
}

bool AlsnSensor::_change(alsn::Light l, bool fromDevice, double now) {
    const alsn::Light old = _light;
    if (l == old) {
        if (fromDevice) _lastChange = now;
        // Once the train has run well beyond the signal that was ahead at the change, the light before it no
        // longer tells anything.
        if (_world.x() > _signalX + kPassedSignalTime * _world.v()) _previous = _light;
        return false;
    }
    if (l == alsn::NoCode && !(now - _lastChange > kHoldTime)) return false;
    _lastChange = now;
    _light = l;
    _previous = old == alsn::White ? alsn::Green : old;
    _signalX = _world.nearestSignalAhead(_world.x());
    return true;
}

void AlsnSensor::setLight(alsn::Light l) {
    const double now = os::time();
    bool changed = false;
    {
        os::Lock lock(_lock);
        if (_emulation) return;
        changed = _change(l, true, now);
    }
    if (changed) _informListeners(SensorEvent::CabSignalChanged);
}

void AlsnSensor::emuSetLight(alsn::Light l) {
    const double now = os::time();
    os::Lock lock(_lock);
    if (!_emulation) return;
    if (_change(l, false, now)) _informListeners(SensorEvent::CabSignalChanged);
}

AlsnSensor& theAlsnSensor() {
    static AlsnSensor sensor;
    return sensor;
}

}  // namespace sensors
