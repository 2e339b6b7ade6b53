#pragma once
/// The simulated locomotive's own physics: a train as one mass on a line with gradients, driven by the traction
/// motors' current and held back by running resistance, regenerative braking and the air brake; and the air brake
/// itself, equalising reservoir, brake line and brake cylinders, driven by the brake unit's commands. Deliberately
/// not the system's train model: the rig must not share a fault with what it checks.
///
/// Plain values, stepped by the rig's task under the rig's lock.
#include <optional>
#include <vector>

namespace rig {

constexpr double kAtm = 100000.0;  // Pa, the unit of the locomotive's gauges

/// A gradient in force from a coordinate on: per mille, positive uphill.
struct Gradient {
    double from = 0.0;  ///< m
    double permille = 0.0;
};

struct TrainParameters {
    double mass = 4.0e6;               ///< kg, locomotive and cars
    int motors = 8;                    ///< traction motors of the locomotive
    double forcePerAmpere = 80.0;      ///< N of tractive effort per ampere of one motor's armature current
    double maxPower = 6.4e6;           ///< W at the rails: above the matching speed the force falls as 1/v
    double brakeForcePerPascal = 4.0;  ///< N of train brake force per Pa of brake-cylinder pressure
    std::vector<Gradient> gradients;   ///< by rising coordinate; level before the first
};

/// The train's motion along its own coordinate.
class TrainPhysics {
public:
    /// @param x  m, where the train stands, on the coordinate of the gradients
    explicit TrainPhysics(TrainParameters parameters, double x = 0.0) : _parameters(std::move(parameters)), _x(x) {}

    /// One step. @param dt s; @param tractionCurrent, regenerativeCurrent A per motor; @param cylinderPressure Pa
    void step(double dt, double tractionCurrent, double regenerativeCurrent, double cylinderPressure);

    /// Pins the speed, as a roller test bench does; a negative value lets the train run free again. @param v m/s
    void holdSpeed(double v) { _held = v; }

    double x() const { return _x; }                             ///< m, on the coordinate of the gradients
    double v() const { return _v; }                             ///< m/s
    double tractionForce() const { return _traction; }          ///< N, last step
    double brakeForce() const { return _brake; }                ///< N, regenerative and air together, last step
    double regenerativeForce() const { return _regenerative; }  ///< N, the motors' share of brakeForce, last step
    double gradientAt(double x) const;                          ///< per mille
    const TrainParameters& parameters() const { return _parameters; }

private:
    TrainParameters _parameters;
    double _x = 0.0;
    double _v = 0.0;
    double _held = -1.0;
    double _traction = 0.0;
    double _brake = 0.0;
    double _regenerative = 0.0;
};

/// The air brake of the train as the brake unit drives it: the equalising reservoir moves to the target that the
/// last command set, the brake line follows it, and the cylinders fill by the line's reduction from the charge
/// pressure (2.5 to 1, up to their maximum). An over-charge after a release goes slowly back to the charge pressure
/// once the unit is in the running position, as the brake valve eliminates it.
class AirBrake {
public:
    enum class UnitState { Braking = 1, Lap = 2, Release = 3, Running = 4 };

    /// Macro-command codes of the brake unit.
    enum Code { StepWithoutPressure = 1, Lap = 2, ReleaseFull = 3, Running = 4, StepTo = 5, ReleaseTo = 6, Charge = 7 };

    /// A command as the brake unit takes it. @param pressure Pa, for the codes that carry one
    void command(int code, double pressure);
    void step(double dt);
    /// The line's pressure at the tail while a tail brake unit vents it there, Pa; none while its valve is closed.
    /// The line is one pipe: the feed at the head cannot hold it more than the pipe's fall above the tail.
    void setTailVent(std::optional<double> tailLine) { _tailVent = tailLine; }
    static constexpr double kPipeFall = 0.1 * kAtm;  ///< Pa from the head to the tail of a charged line

    double reservoir() const { return _reservoir; }  ///< Pa
    double line() const { return _line; }            ///< Pa
    double cylinder() const { return _cylinder; }    ///< Pa
    double mainReservoir() const { return kMainReservoir; }
    /// The brake unit's state as it reports it: braking, then lap once the reservoir stands; release, then running.
    UnitState unitState() const { return _state; }
    int lastCode() const { return _lastCode; }

    static constexpr double kMainReservoir = 9.0 * kAtm;
    static constexpr double kStep = 0.5 * kAtm;  ///< reduction of a step that names no pressure

private:
    double _charge = 5.0 * kAtm;
    double _target = 5.0 * kAtm;
    double _reservoir = 5.0 * kAtm;
    double _line = 5.0 * kAtm;
    double _cylinder = 0.0;
    UnitState _state = UnitState::Running;
    int _lastCode = 0;
    std::optional<double> _tailVent;
};

}  // namespace rig
