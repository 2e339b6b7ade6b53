#pragma once
/// The equalising-reservoir, main-reservoir, brake-line and brake-cylinder pressures (Pa). The pressure unit's
/// driver writes them; each record also feeds the fast-fall detection and the tightness meter. "SensorMx" guards
/// the values and the detector; the fall events are raised, and the meter is fed, after it is released: both ask the
/// controller, whose pre-trip test reads these pressures under its own lock. The pressure unit's driver is the one
/// writer, so the records reach the meter in order. There is one brake line and one brake cylinder: the section only
/// has to be valid.
#include "sensors/base/sensor.h"
#include "sensors/pneumatic/drop_detector.h"
#include "sensors/pneumatic/solidity_meter.h"

namespace sensors {

class PressureSensor : public Sensor {
public:
    explicit PressureSensor(Neighbours& world = neighbours(), TMSolidityMeter& meter = theSolidityMeter())
        : Sensor(world), _meter(meter) {}

    double Pers() const;
    double Pmrs() const;
    /// Throws for a section other than 0 or 1.
    double Plin(consts::TSection section) const;
    double Pcyl(consts::TSection section) const;
    bool isPlinDropping() const;
    bool isPmrsDropping() const;

    /// A record of the pressure unit: brake cylinder, equalising reservoir, brake line, main reservoir. Ignored
    /// in emulation.
    void setFromDriver(const double values[4]);
    // In emulation only; no event, no detection, no tightness measurement. The section is checked always.
    void emuSetPers(double value);
    void emuSetPmrs(double value);
    void emuSetPlin(double value, consts::TSection section);
    void emuSetPcyl(double value, consts::TSection section);

private:
    TMSolidityMeter& _meter;
    double _pers = 0.0;
    double _pmrs = 0.0;
    double _plin = 0.0;
    double _pcyl = 0.0;
    DropDetector _drops;
};

PressureSensor& thePressureSensor();

}  // namespace sensors
