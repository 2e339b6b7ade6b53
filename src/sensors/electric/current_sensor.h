#pragma once
/// The armature and field currents of every traction motor and the line current. The locomotive control system's
/// drivers write them; traction and braking control, the controller, the links, the recorder and the screens read
/// them. "SensorMx" guards the tables. No writer raises an event.
#include <array>

#include "sensors/base/sensor.h"

namespace sensors {

class CurrentSensor : public Sensor {
public:
    explicit CurrentSensor(Neighbours& world = neighbours()) : Sensor(world) {}

    /// A, of motor 1..4 of the own (0) or other (1) section; -1.0 for a bad motor or section.
    double Iarm(consts::TSection section, int motor) const;
    double Ifld(consts::TSection section, int motor) const;
    /// A, of motor 1..4 of physical section 1..N; -1.0 outside.
    double IarmOfMotor(unsigned char section, unsigned char motor) const;
    double IfldOfMotor(unsigned char section, unsigned char motor) const;
    /// A, of entry 1..16; -1.0 outside.
    double IarmOfIndex(int k) const;
    // Over the motors in use, A.
    double IarmMax() const;
    double IarmMin() const;
    double IfldMax() const;
    double IfldMin() const;
    double IarmMean() const;
    double IMax() const;  ///< the larger of `IarmMax` and `IfldMax`
    double Ilin() const;  ///< A

    /// Store at motor 1..4 of physical section 1..N, in emulation too; ignored outside.
    void setIarm(double value, unsigned char section, unsigned char motor);
    void setIfld(double value, unsigned char section, unsigned char motor);
    /// The two motors of one converter from entry `index` (0..14) on: armature, field, armature, field (A).
    /// Ignored in emulation.
    void setFromDriver(const double values[4], unsigned char index);
    /// In emulation only; the section is mapped through the active section (nothing while it is unknown).
    void emuSetIarm(double value, consts::TSection section, int motor);
    void emuSetIfld(double value, consts::TSection section, int motor);
    void emuSetIlin(double value);

    // Quantities computed from the currents.
    /// N: with the power circuit assembled for traction, the traction force of the mean armature current at the
    /// present field-weakening stage; else 0.
    double tractionForce() const;
    /// N: the electric-brake force of the mean armature current and the field current of motor 1 of the own
    /// section; -1.0 while the circuit is assembled for traction.
    double recupForceCalc() const;
    /// N: as `recupForceCalc`, but 0 while the circuit is assembled for traction.
    double recupForce() const;
    /// Low enough for the electric-brake scheme: always unless regenerative-rheostatic; then below 20 A, or up to
    /// 90 A while the locomotive control system measures below 2 km/h.
    bool isLowCurrentForScheme() const;
    /// With the scheme off 1 while a field current exceeds 40 A; rheostatic 1 below 25 A armature current, else
    /// 2; otherwise 0.
    int electricSchemeCurrentState() const;

private:
    using Table = std::array<double, 16>;
    double _relative(const Table& table, consts::TSection section, int motor) const;
    void _emuSet(Table& table, double value, consts::TSection section, int motor);

    Table _iarm{};
    Table _ifld{};
    double _ilin = 0.0;
};

CurrentSensor& theCurrentSensor();

}  // namespace sensors
