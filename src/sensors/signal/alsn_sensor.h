#pragma once
/// The light of the cab signal and the light before it. The KLUB-U driver writes it, repeating the light it sees;
/// a fall to no code counts only once the device has reported no code for more than 3 s without a break. The
/// controller's cab-signal strategy, distributed traction, the recorder and the screens read it. "SensorMx" guards
/// it; `CabSignalChanged` is raised after the lock by the device setter and under it by the emulated setter.
#include "sensors/base/sensor.h"

namespace sensors {

class AlsnSensor : public Sensor {
public:
    explicit AlsnSensor(Neighbours& world = neighbours()) : Sensor(world) {}

    alsn::Light light() const;
    alsn::Light previousLight() const;
    void forgetPrevious();
    void setPreviousYellow();
    /// The device's light; ignored in emulation.
    void setLight(alsn::Light l);
    /// In emulation only; a repeated light does not refresh the time of the last change.
    void emuSetLight(alsn::Light l);

private:
    /// @return true when a change was accepted
    bool _change(alsn::Light l, bool fromDevice, double now);

    static constexpr double kHoldTime = 3.0;  // s: how long no code must last to count
    alsn::Light _light = alsn::NoCode;
    alsn::Light _previous = alsn::Green;
    double _signalX = 0.0;  ///< m, the nearest signal ahead at the last accepted change
    /// Program time of the last accepted light, or of the device's last repetition of the present one, s.
    double _lastChange = 0.0;
};

AlsnSensor& theAlsnSensor();

}  // namespace sensors
