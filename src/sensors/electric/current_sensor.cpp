#include "sensors/electric/current_sensor.h"

#include <algorithm>
#include <cmath>

#include "sensors/base/motor_index.h"
#include "sensors/electric/traction_device_info.h"

namespace sensors {

double CurrentSensor::_relative(const Table& table, consts::TSection section, int motor) const {
    const int index = cabMotorIndex(section, motor, _world.cabSectionFlag(), _world.sectionCount());
    if (index < 0) return -1.0;
    os::Lock lock(_lock);
    return table[index];
}

double CurrentSensor::Iarm(consts::TSection section, int motor) const {
    return _relative(_iarm, section, motor);
}
double CurrentSensor::Ifld(consts::TSection section, int motor) const {
    return _relative(_ifld, section, motor);
}

double CurrentSensor::IarmOfMotor(unsigned char section, unsigned char motor) const {
    const int index = physicalMotorIndex(section, motor, _world.sectionCount());
    if (index < 0) return -1.0;
    os::Lock lock(_lock);
    return _iarm[index];
}
double CurrentSensor::IfldOfMotor(unsigned char section, unsigned char motor) const {
    const int index = physicalMotorIndex(section, motor, _world.sectionCount());
    if (index < 0) return -1.0;
    os::Lock lock(_lock);
    return _ifld[index];
}

double CurrentSensor::IarmOfIndex(int k) const {
    if (k < 1 || k > kMotorEntries) return -1.0;
    os::Lock lock(_lock);
    return _iarm[k - 1];
}

double CurrentSensor::IarmMax() const {
    const int n = motorsInUse(_world.sectionCount());
    os::Lock lock(_lock);
    return extremeOf(_iarm, n, true);
}
double CurrentSensor::IarmMin() const {
    const int n = motorsInUse(_world.sectionCount());
    os::Lock lock(_lock);
    return extremeOf(_iarm, n, false);
}
double CurrentSensor::IfldMax() const {
    const int n = motorsInUse(_world.sectionCount());
    os::Lock lock(_lock);
    return extremeOf(_ifld, n, true);
}
double CurrentSensor::IfldMin() const {
    const int n = motorsInUse(_world.sectionCount());
    os::Lock lock(_lock);
    return extremeOf(_ifld, n, false);
}

double CurrentSensor::IarmMean() const {
    const int n = motorsInUse(_world.sectionCount());
    os::Lock lock(_lock);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += _iarm[i];
    return sum / n;
}

double CurrentSensor::IMax() const {
    const int n = motorsInUse(_world.sectionCount());
    os::Lock lock(_lock);
    return std::max(extremeOf(_iarm, n, true), extremeOf(_ifld, n, true));
}

double CurrentSensor::Ilin() const {
    os::Lock lock(_lock);
    return _ilin;
}

void CurrentSensor::setIarm(double value, unsigned char section, unsigned char motor) {
    const int index = physicalMotorIndex(section, motor, _world.sectionCount());
    if (index < 0) return;
    os::Lock lock(_lock);
    _iarm[index] = value;
}
void CurrentSensor::setIfld(double value, unsigned char section, unsigned char motor) {
    const int index = physicalMotorIndex(section, motor, _world.sectionCount());
    if (index < 0) return;
    os::Lock lock(_lock);
    _ifld[index] = value;
}

void CurrentSensor::setFromDriver(const double values[4], unsigned char index) {
    if (index > kMotorEntries - 2) return;
    os::Lock lock(_lock);
    if (_emulation) return;
    _iarm[index] = values[0];
    _ifld[index] = values[1];
    _iarm[index + 1] = values[2];
    _ifld[index + 1] = values[3];
}

void CurrentSensor::_emuSet(Table& table, double value, consts::TSection section, int motor) {
    const int active = _world.activeSection();
    if (active != 1 && active != 2) return;
    const int index = relativeMotorIndex(section, motor, active == 2, motorsInUse(_world.sectionCount()));
    if (index < 0) return;
    os::Lock lock(_lock);
    if (_emulation) table[index] = value;
}

void CurrentSensor::emuSetIarm(double value, consts::TSection section, int motor) {
    _emuSet(_iarm, value, section, motor);
}
void CurrentSensor::emuSetIfld(double value, consts::TSection section, int motor) {
    _emuSet(_ifld, value, section, motor);
}
void CurrentSensor::emuSetIlin(double value) {
    os::Lock lock(_lock);
    if (_emulation) _ilin = value;
}

namespace {
using Scheme = ElectroBrakeScheme;
constexpr double kSchemeHighArmatureCurrent = 90.0;  // A
constexpr double kSchemeLowArmatureCurrent = 20.0;   // A
constexpr double kSchemeStandstill = 2.0 / 3.6;      // m/s
constexpr double kSchemeOffFieldCurrent = 40.0;      // A
constexpr double kRheostaticArmatureCurrent = 25.0;  // A
}  // namespace

double CurrentSensor::tractionForce() const {
    if (!_world.isTractionScheme()) return 0.0;
    return std::abs(_world.tractionForce(IarmMean(), _world.fieldWeakeningStage()));
}

double CurrentSensor::recupForceCalc() const {
    if (_world.isTractionScheme()) return -1.0;
    return std::abs(_world.electrobrakeForce(IarmMean(), Ifld(consts::OwnSection, 1)));
}

double CurrentSensor::recupForce() const {
    if (_world.isTractionScheme()) return 0.0;
    return recupForceCalc();
}

bool CurrentSensor::isLowCurrentForScheme() const {
    if (static_cast<Scheme>(_world.electroBrakeScheme()) != Scheme::RegenerativeRheostatic) return true;
    const double iarm = IarmMax();
    if (iarm > kSchemeHighArmatureCurrent) return false;
    if (iarm < kSchemeLowArmatureCurrent) return true;
    return _world.speedObjectSpeed() < kSchemeStandstill;
}

int CurrentSensor::electricSchemeCurrentState() const {
    switch (static_cast<Scheme>(_world.electroBrakeScheme())) {
        case Scheme::Off:
            return IfldMax() > kSchemeOffFieldCurrent ? 1 : 0;
        case Scheme::Rheostatic:
            return IarmMax() < kRheostaticArmatureCurrent ? 1 : 2;
        default:
            return 0;
    }
}

CurrentSensor& theCurrentSensor() {
    static CurrentSensor sensor;
    return sensor;
}

}  // namespace sensors
