#pragma once
/// The listeners of the EKS device's notifications: the EKS controller registers once when it starts, and the
/// broadcaster passes each notification on to every registered listener in order of registration. The list has
/// its own lock, not held while a listener runs.
#include "facades/sensors.h"

namespace sensors {

class IEksListener {
public:
    virtual void fullBraking() = 0;
    virtual void notify1() = 0;
    virtual void notify2(int value) = 0;
    virtual void notify3(bool value) = 0;

protected:
    ~IEksListener() = default;
};

/// Registers a listener (once: a second registration of the same one is ignored).
void registerEksListener(IEksListener* listener);
/// The broadcaster.
IEksListener& eksBroadcaster();

namespace eks {
alsn::Light light();  ///< the cab-signal light
double v();           ///< m/s, the speed sensor's speed
double klubVLim();    ///< m/s, the KLUB speed limit that the EKS controller imposes: 60 km/h
}  // namespace eks

}  // namespace sensors
