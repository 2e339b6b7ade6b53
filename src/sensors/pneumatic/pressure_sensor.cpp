/*
 * Holds the latest four pressures and handles an accepted driver record in two stages. Under the
 * lock the values are stored and the fall detector is run; after the release the changes of its
 * flags go out as events and the main-reservoir pressure goes to the meter. The emulation setters
 * change just their one value, and the mode flag decides which kind of writer gets through.
 */
#include "sensors/pneumatic/pressure_sensor.h"

#include <vector>

#include "kernel/error.h"
#include "kernel/time/clock.h"

namespace sensors {

namespace {
// Called before the lock is taken, so a wrong section throws with nothing changed.
void checkSection(consts::TSection section, const char* text) {
    if (section != consts::OwnSection && section != consts::OtherSection) throw kernel::Error(text);
}
constexpr const char* kPlinSection = "PressureSensor::Plin: incorrect section";
constexpr const char* kPcylSection = "PressureSensor::Pcyl: incorrect section";
}  // namespace

double PressureSensor::Pers() const {
    os::Lock lock(_lock);
    return _pers;
}
double PressureSensor::Pmrs() const {
    os::Lock lock(_lock);
    return _pmrs;
}
double PressureSensor::Plin(consts::TSection section) const {
    checkSection(section, kPlinSection);
    os::Lock lock(_lock);
    return _plin;
}
double PressureSensor::Pcyl(consts::TSection section) const {
    checkSection(section, kPcylSection);
    os::Lock lock(_lock);
    return _pcyl;
}
bool PressureSensor::isPlinDropping() const {
    os::Lock lock(_lock);
    return _drops.isLineFalling();
}
bool PressureSensor::isPmrsDropping() const {
    os::Lock lock(_lock);
    return _drops.isReservoirFalling();
}

void PressureSensor::setFromDriver(const double values[4]) {
    // Read before the lock, so that waiting for it does not shift the time of the sample.
    const double now = os::time();
    std::vector<SensorEvent> events;
    double reservoir = 0.0;
    {
        os::Lock lock(_lock);
        if (_emulation) return;
        // The flags before the new sample, to be compared with those after it: a fall that lasts
        // over many records gives one start event and one end event.
        const bool wasLineFalling = _drops.isLineFalling();
        const bool wasReservoirFalling = _drops.isReservoirFalling();
        _pcyl = values[0];
        _pers = values[1];
        _plin = values[2];
        _pmrs = values[3];
        _drops.add(_plin, _pmrs, now);
        if (_drops.isLineFalling() != wasLineFalling)
            events.push_back(_drops.isLineFalling() ? SensorEvent::BrakeLineFallStarted
                                                    : SensorEvent::BrakeLineFallEnded);
        if (_drops.isReservoirFalling() != wasReservoirFalling)
            events.push_back(_drops.isReservoirFalling() ? SensorEvent::MainReservoirFallStarted
                                                         : SensorEvent::MainReservoirFallEnded);
        // Copied under the lock, so that the meter gets the pressure of this record even if _pmrs
        // is written again after the release.
        reservoir = _pmrs;
    }
    // Outside the lock: the listeners and the meter ask the controller, whose pre-trip test reads these pressures
    // under its own lock from other threads.
    for (const SensorEvent event : events) _informListeners(event);
    _meter.update(reservoir);
}

void PressureSensor::emuSetPers(double value) {
    os::Lock lock(_lock);
    if (_emulation) _pers = value;
}
void PressureSensor::emuSetPmrs(double value) {
    os::Lock lock(_lock);
    if (_emulation) _pmrs = value;
}
void PressureSensor::emuSetPlin(double value, consts::TSection section) {
    checkSection(section, kPlinSection);
    os::Lock lock(_lock);
    if (_emulation) _plin = value;
}
void PressureSensor::emuSetPcyl(double value, consts::TSection section) {
    checkSection(section, kPcylSection);
    os::Lock lock(_lock);
    if (_emulation) _pcyl = value;
}

PressureSensor& thePressureSensor() {
    static PressureSensor sensor;
    return sensor;
}

}  // namespace sensors
