/*
 * Gives the train's coordinate, speed and acceleration, taken from the speed object or, under
 * emulation, from the values that emuUpdate stores. The coordinate is a base, the measured
 * distance or _emuX, plus _offset; setX moves the train by changing the offset alone. setEmulation
 * changes the base and carries the coordinate across. Motion values are guarded by _lock and wheel
 * speeds by _wheelLock, and listeners are called after the method has released its lock.
 */
#include "sensors/dps/dps_sensor.h"

#include <iostream>
#include <limits>

#include "kernel/logs/log_stream.h"
#include "sensors/base/motor_index.h"

namespace sensors {

namespace {
constexpr double kPi = 3.14159265358;            // the value the wheel set-up has always used
constexpr double kKlubMovingSpeed = 1.0 / 36.0;  // m/s, 0.1 km/h
constexpr double kSpeedCorrectionFactor = 0.045;
constexpr int kWheelEntries = kMotorEntries;
}  // namespace

DpsSensor::DpsSensor(Neighbours& world) : Sensor(world), _externalLastX(-std::numeric_limits<double>::infinity()) {}

void DpsSensor::init(double rim, int cogs) {
    os::Lock lock(_lock);
    if (rim > 0.0 && cogs > 0) {
        _rim = rim;
        _cogs = cogs;
        // The rim value is used as a diameter: 1.0 with 50 cogs gives 3.14159 / 50, about 0.0628
        // per pulse. Invalid input leaves the earlier values in place.
        _distancePerPulse = kPi * rim / cogs;
        return;
    }
    std::cout << "dps::init:cogs = " << cogs << "\n"
              << "dps::init:rim = " << rim << "\n"
              << "dps::init:invalid rim or cogs" << std::endl;
}

double DpsSensor::rim() const {
    os::Lock lock(_lock);
    return _rim;
}
int DpsSensor::cogs() const {
    os::Lock lock(_lock);
    return _cogs;
}
double DpsSensor::distancePerPulse() const {
    os::Lock lock(_lock);
    return _distancePerPulse;
}

// Callers hold _lock. Without a speed object the coordinate is the offset alone, also under
// emulation.
double DpsSensor::_x() const {
    if (!_world.hasSpeedObject()) return _offset;
    if (_emulation) return _emuX + _offset;
    return _world.speedObjectDistance() + _offset;
}

double DpsSensor::x() const {
    os::Lock lock(_lock);
    return _x();
}

void DpsSensor::setX(double x, bool inform) {
    {
        os::Lock lock(_lock);
        // With distance 500 and offset 100 the train is at 600; setX(650) adds 50, and the offset
        // 150 gives 650.
        _offset += x - _x();
    }
    if (inform) _informListeners(SensorEvent::CoordinateSet);
}

double DpsSensor::vSensor() const {
    const double coef = _world.velocityCoef();
    {
        os::Lock lock(_lock);
        if (_emulation) return (1.0 + kSpeedCorrectionFactor * coef) * _emuV;
    }
    if (!_world.hasSpeedObject()) return 0.0;
    double v = _world.speedObjectSpeed();
    std::uint16_t klubKmh = 0;
    // A speed below 0.1 km/h is raised to 0.1 km/h when the KLUB-U reports at least 1 km/h, so a
    // train that has begun to move does not read as standing.
    if (v < kKlubMovingSpeed && _world.klubSpeedKmh(klubKmh) && klubKmh > 0) v = kKlubMovingSpeed;
    os::Lock lock(_lock);
    // A coefficient of 2 gives 1 + 0.045 * 2 = 1.09, so 10 m/s becomes 10.9 m/s.
    return (1.0 + kSpeedCorrectionFactor * coef) * v;
}

double DpsSensor::a() const {
    os::Lock lock(_lock);
    if (_emulation) return _emuA;
    if (!_world.hasSpeedObject()) return 0.0;
    return _world.speedObjectAcceleration();
}

double DpsSensor::v_direct() const {
    return 0.0;
}
double DpsSensor::v_mean() const {
    return 0.0;
}
double DpsSensor::v_aprox() const {
    return 0.0;
}
double DpsSensor::a_direct() const {
    return 0.0;
}
double DpsSensor::a_mean() const {
    return 0.0;
}
double DpsSensor::a_aprox() const {
    return 0.0;
}

void DpsSensor::setEmulation(bool on) {
    bool moved = false;
    {
        os::Lock lock(_lock);
        if (on && !_emulation) {
            // The emulated coordinate is kept relative to the offset, so the train stays where it is.
            _emuX = _x() - _offset;
            _emuV = 0.0;
            _emuA = 0.0;
            _externalInUse = false;
        } else if (!on && _emulation) {
            const double x = _x();
            _emulation = false;
            // The flag must be cleared between the two _x() calls, so that the second uses the
            // measured distance. Emulated 200 with offset 50 is 250; at distance 300 the second
            // call gives 350, the offset becomes -50, and the coordinate stays 250.
            _offset += x - _x();
            _externalInUse = false;
            if (_externalSwitch) _externalJumpAllowed = true;
            moved = true;
        }
        _emulation = on;
    }
    if (moved) _informListeners(SensorEvent::CoordinateSet);
}

bool DpsSensor::switchEmulation(bool on) {
    setEmulation(on);
    // Takes effect only if emulation is now on; if it was on before, this stops the emulated train
    // where it stands.
    emuUpdate(x(), 0.0, 0.0, false);
    return isEmulation();
}

void DpsSensor::emuUpdate(double x, double v, double a, bool force) {
    os::Lock lock(_lock);
    // Forced values are stored even with emulation off, but switching it on replaces them.
    if (!force && !_emulation) return;
    _emuX = x - _offset;
    _emuV = v;
    _emuA = a;
}

void DpsSensor::setWheelSpeeds(const double values[4], unsigned char first) {
    // Four values must fit into 16 entries, so the last valid start is 12, filling 12 to 15.
    // Measured speeds are dropped during emulation.
    if (isEmulation() || first > kWheelEntries - 4) return;
    os::Lock lock(_wheelLock);
    for (int i = 0; i < 4; ++i) _wheelSpeeds[first + i] = values[i];
}

double DpsSensor::valueOfMotor(unsigned char section, unsigned char motor) const {
    // Motor 3 of section 2 is entry 2 * 4 + 3 - 5 = 6, which valueOfIndex reads as index 7.
    const int index = physicalMotorIndex(section, motor, _world.sectionCount());
    if (index < 0) return -1.0;
    os::Lock lock(_wheelLock);
    return _wheelSpeeds[index];
}

double DpsSensor::valueOfIndex(int index) const {
    if (index < 1 || index > kWheelEntries) return -1.0;
    os::Lock lock(_wheelLock);
    return _wheelSpeeds[index - 1];
}

void DpsSensor::setExternalXEn(bool on) {
    os::Lock lock(_lock);
    // Repeating the present setting leaves the in-use flag alone; only a change clears it.
    if (on != _externalSwitch) {
        logs::get(logs::Stor) << logs::Debug << "setExternalXEn " << (on ? "on" : "off") << std::endl;
        _externalInUse = false;
    }
    _externalSwitch = on;
}

bool DpsSensor::isExternalXUsed() const {
    os::Lock lock(_lock);
    return _externalInUse;
}

void DpsSensor::allowExternalJump() {
    os::Lock lock(_lock);
    _externalJumpAllowed = true;
}

void DpsSensor::resetExternalWatch() {
    os::Lock lock(_lock);
    _externalLossWarning = true;
    _externalLastX = -std::numeric_limits<double>::infinity();
}

DpsSensor& theDpsSensor() {
    static DpsSensor sensor;
    return sensor;
}

namespace dps {
double drivingSpeed(bool rtOff, bool usePartnerSpeed, double own, double partner) {
    // With own speed 10 and partner speed 12 the result is 12; with partner speed 9, or with
    // either flag against it, it is 10.
    if (!rtOff && usePartnerSpeed && partner > own) return partner;
    return own;
}
}  // namespace dps

}  // namespace sensors
