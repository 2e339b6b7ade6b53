#include "sensors/electric/voltage_sensor.h"

#include "sensors/base/motor_index.h"

namespace sensors {

double VoltageSensor::Ucat() const {
    os::Lock lock(_lock);
    return _ucat;
}

double VoltageSensor::Ueng(consts::TSection section, int motor) const {
    const int index = cabMotorIndex(section, motor, _world.cabSectionFlag(), _world.sectionCount());
    if (index < 0) return -1.0;
    os::Lock lock(_lock);
    return _ueng[index];
}

double VoltageSensor::UengOfMotor(unsigned char section, unsigned char motor) const {
    const int index = section * kMotorsPerSection + motor - 5;
    if (index < 0 || index >= motorsInUse(_world.sectionCount())) return -1.0;
    os::Lock lock(_lock);
    return _ueng[index];
}

double VoltageSensor::UengMin() const {
    const int n = motorsInUse(_world.sectionCount());
    os::Lock lock(_lock);
    return extremeOf(_ueng, n, false);
}
double VoltageSensor::UengMax() const {
    const int n = motorsInUse(_world.sectionCount());
    os::Lock lock(_lock);
    return extremeOf(_ueng, n, true);
}

void VoltageSensor::setUengFromDriver(const double values[4], unsigned char index) {
    if (index > kMotorEntries - 4) return;
    os::Lock lock(_lock);
    if (_emulation) return;
    for (int i = 0; i < 4; ++i) _ueng[index + i] = values[i];
}

void VoltageSensor::setUcatFromDriver(const double* value) {
    os::Lock lock(_lock);
    if (!_emulation) _ucat = *value;
}

void VoltageSensor::emuSetUcat(double value) {
    {
        os::Lock lock(_lock);
        if (!_emulation) return;
        _ucat = value;
    }
    _informListeners(SensorEvent::ContactLineVoltageSet);
}

void VoltageSensor::emuSetUeng(double value, int section, int motor) {
    const int position = section * kMotorsPerSection + motor;
    if (position < 1 || position > motorsInUse(_world.sectionCount())) return;
    if (motor < 1 || motor > kMotorEntries) return;  // the entry is the motor's, whatever the section
    os::Lock lock(_lock);
    if (_emulation) _ueng[motor - 1] = value;
}

VoltageSensor& theVoltageSensor() {
    static VoltageSensor sensor;
    return sensor;
}

}  // namespace sensors
