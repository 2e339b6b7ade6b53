#pragma once
/// The contact-line voltage and the traction-motor voltages. The locomotive control system's drivers write them;
/// the controller, the links, the recorder and the screens read them. "SensorMx" guards them. The battery voltage
/// is not measured.
#include <array>

#include "sensors/base/sensor.h"

namespace sensors {

class VoltageSensor : public Sensor {
public:
    explicit VoltageSensor(Neighbours& world = neighbours()) : Sensor(world) {}

    double Ucat() const;  ///< V
    /// V, of motor 1..4 of the own (0) or other (1) section; -1.0 for a bad motor or section.
    double Ueng(consts::TSection section, int motor) const;
    /// V, at entry section * 4 + motor - 5 of physical sections; -1.0 when that is negative or not in use.
    double UengOfMotor(unsigned char section, unsigned char motor) const;
    double UengMin() const;
    double UengMax() const;
    double Ubat() const { return -1.0; }
    double UbatOf(int) const { return -1.0; }
    /// Values that the ground link sends; they are not measured.
    virtual double auxValue1() const { return 0.0; }
    virtual double auxValue2() const { return 0.0; }

    /// Four motor voltages from entry `index` (0..12) on; ignored in emulation.
    virtual void setUengFromDriver(const double values[4], unsigned char index);
    /// Ignored in emulation; no event.
    virtual void setUcatFromDriver(const double* value);
    /// In emulation only: stores the voltage and tells the listeners (`ContactLineVoltageSet`) at every call.
    void emuSetUcat(double value);
    /// In emulation only, for 1 <= section * 4 + motor <= the motors in use and motor 1..16: stores the voltage at
    /// entry motor - 1 (the section enters only the range test).
    void emuSetUeng(double value, int section, int motor);
    void emuSetUbat(double, int) {}
    void emuSetUbatAll(double) {}

private:
    double _ucat = 0.0;
    std::array<double, 16> _ueng{};
};

VoltageSensor& theVoltageSensor();

}  // namespace sensors
