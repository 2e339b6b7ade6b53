#include "rig/train_physics.h"

#include <algorithm>
#include <cmath>

namespace rig {

namespace {

constexpr double kG = 9.81;             // m/s²
constexpr double kKmh = 1.0 / 3.6;      // m/s per km/h
constexpr double kRotatingMass = 1.06;  // wheels and motors add to the mass that must be accelerated
// Running resistance of a loaded freight train, N per kN of weight, with v in km/h.
constexpr double kResistanceA = 1.0;
constexpr double kResistanceB = 0.01;
constexpr double kResistanceC = 0.00015;

constexpr double kReservoirFall = 0.25 * kAtm;  // Pa/s: a service reduction
constexpr double kReservoirRise = 0.5 * kAtm;   // Pa/s
constexpr double kLineFall = 0.2 * kAtm;        // Pa/s: the line lags the reservoir over the train's length
constexpr double kLineRise = 0.12 * kAtm;
constexpr double kCylinderRise = 0.3 * kAtm;
constexpr double kCylinderFall = 0.15 * kAtm;
constexpr double kCylinderMax = 4.0 * kAtm;
constexpr double kCylinderRatio = 2.5;          // cylinder Pa per Pa of line reduction
constexpr double kStanding = 0.5 * kAtm / 100;  // Pa: the reservoir counts as at its target within this
// The over-charge of a release is taken back to the charge pressure this slowly in the running position, so that it
// never applies the brakes: 0.4 atm in 80 s.
constexpr double kOverchargeFall = 0.005 * kAtm;  // Pa/s

double approach(double value, double target, double rise, double fall, double dt) {
    return value < target ? std::min(target, value + rise * dt) : std::max(target, value - fall * dt);
}

}  // namespace

double TrainPhysics::gradientAt(double x) const {
    double permille = 0.0;
    for (const Gradient& g : _parameters.gradients)
        if (x >= g.from) permille = g.permille;
    return permille;
}

void TrainPhysics::step(double dt, double tractionCurrent, double regenerativeCurrent, double cylinderPressure) {
    const TrainParameters& p = _parameters;
    const double speedForPower = std::max(_v, 1.0);
    _traction = std::min(p.motors * p.forcePerAmpere * std::max(tractionCurrent, 0.0), p.maxPower / speedForPower);
    _regenerative = p.motors * p.forcePerAmpere * std::max(regenerativeCurrent, 0.0);
    const double air = p.brakeForcePerPascal * std::max(cylinderPressure, 0.0);
    _brake = _regenerative + air;

    if (_held >= 0.0) {
        _v = _held;
        _x += _v * dt;
        return;
    }
    const double kmh = _v / kKmh;
    const double weight = p.mass * kG;
    const double resistance = weight / 1000.0 * (kResistanceA + kResistanceB * kmh + kResistanceC * kmh * kmh);
    const double grade = weight * gradientAt(_x) / 1000.0;
    // Resistance and brakes only hold a standing train; they never push it backwards.
    const double holding = resistance + _brake;
    double net = _traction - grade;
    if (_v > 0.0 || std::abs(net) > holding)
        net -= std::copysign(holding, _v > 0.0 ? 1.0 : net);
    else
        net = 0.0;
    const double v = std::max(0.0, _v + net / (p.mass * kRotatingMass) * dt);
    _x += (_v + v) * 0.5 * dt;
    _v = v;
}

void AirBrake::command(int code, double pressure) {
    _lastCode = code;
    switch (code) {
        case StepWithoutPressure:
            _target = std::max(0.0, std::min(_target, _reservoir) - kStep);
            _state = UnitState::Braking;
            break;
        case StepTo:
            _target = std::clamp(pressure, 0.0, _charge);
            _state = UnitState::Braking;
            break;
        case Lap:
            _target = _reservoir;
            _state = UnitState::Lap;
            break;
        case ReleaseFull:
        case Running:
            _target = _charge;
            _state = code == Running ? UnitState::Running : UnitState::Release;
            break;
        case ReleaseTo:  // may overcharge the line above the charge pressure, as far as the main reservoir allows
            _target = std::clamp(pressure, 0.0, kMainReservoir);
            _state = UnitState::Release;
            break;
        case Charge:  // the running position holds the line at the charge pressure
            if (pressure > 0.0) _charge = pressure;
            if (_state == UnitState::Running) _target = _charge;
            break;
        default:
            break;
    }
}

void AirBrake::step(double dt) {
    if (_state == UnitState::Running && _target > _charge) _target = std::max(_charge, _target - kOverchargeFall * dt);
    _reservoir = approach(_reservoir, _target, kReservoirRise, kReservoirFall, dt);
    const double lineTarget = _tailVent ? std::min(_reservoir, *_tailVent + kPipeFall) : _reservoir;
    _line = approach(_line, lineTarget, kLineRise, kLineFall, dt);
    const double fill = std::clamp(kCylinderRatio * (_charge - _line), 0.0, kCylinderMax);
    _cylinder = approach(_cylinder, fill, kCylinderRise, kCylinderFall, dt);
    const bool standing = std::abs(_reservoir - _target) <= kStanding;
    if (standing && _state == UnitState::Braking) _state = UnitState::Lap;
    if (standing && _state == UnitState::Release) _state = UnitState::Running;
}

}  // namespace rig
