#pragma once
/// The speed and distance sensor: the one place where the system gets the train's coordinate, speed and
/// acceleration. Normally it reads the locomotive control system's speed object and adds an offset to its distance;
/// `setX` moves the coordinate by moving the offset. In emulation the train emulator feeds coordinate, speed and
/// acceleration instead. Switching emulation on or off leaves the coordinate where it was.
///
/// Any thread calls it. "SensorMx" guards every field but the wheel speeds, which have their own lock; no operation
/// holds both. The sensor's lock is taken before the speed object's lock, never after it.
#include <array>
#include <cstdint>

#include "sensors/base/sensor.h"

namespace sensors {

/// The train's coordinate and speed at one moment.
struct DpsSample {
    double x = 0.0;     ///< m
    double v = 0.0;     ///< m/s
    double time = 0.0;  ///< program time, s
};

class DpsSensor : public Sensor {
public:
    explicit DpsSensor(Neighbours& world = neighbours());
    ~DpsSensor() override = default;

    /// Stores the wheel: a rim diameter (m) above 0 and a cog count above 0; otherwise reports the values on the
    /// standard output and keeps the old ones.
    void init(double rim, int cogs);
    double rim() const;
    int cogs() const;
    double distancePerPulse() const;  ///< m

    /// m: the measured distance (or the emulated coordinate) plus the offset; the offset alone without a speed
    /// object.
    double x() const;
    /// Moves the coordinate to x (m) by changing the offset; with `inform` the listeners get `CoordinateSet`.
    void setX(double x, bool inform);

    /// m/s, scaled by the speed correction; 0 without a speed object (outside emulation). A train that the KLUB-U
    /// sees moving never reads exactly 0.
    double vSensor() const;
    /// m/s²; 0 without a speed object (outside emulation).
    double a() const;

    // Values that no unit feeds; they read 0.
    double v_direct() const;
    double v_mean() const;
    double v_aprox() const;
    double a_direct() const;
    double a_mean() const;
    double a_aprox() const;

    /// Switching on keeps the coordinate and takes the emulated speed and acceleration as 0; switching off keeps
    /// the coordinate by moving the offset and tells the listeners (`CoordinateSet`).
    void setEmulation(bool on) override;
    /// The emulation switch of the sensors functions: `setEmulation`, then the emulated train stands where it is.
    /// @return the emulation flag
    bool switchEmulation(bool on);
    /// Stores the emulated state (x in m, v in m/s, a in m/s²) in emulation, or always with `force`.
    virtual void emuUpdate(double x, double v, double a, bool force);

    /// Four wheel speeds of the locomotive control system from entry `first` (0..12) on; ignored in emulation.
    void setWheelSpeeds(const double values[4], unsigned char first);
    /// The wheel speed of motor 1..4 of section 1..N; -1.0 outside.
    double valueOfMotor(unsigned char section, unsigned char motor) const;
    /// The wheel speed of entry 1..16; -1.0 outside.
    double valueOfIndex(int index) const;

    // The external coordinate source. No unit delivers external coordinates, so it is never in use.
    void setExternalXEn(bool on);
    bool isExternalXUsed() const;
    void allowExternalJump();
    /// Warns again on the loss of the external source and forgets its last coordinate.
    void resetExternalWatch();

private:
    /// The coordinate, called with `_lock` held.
    double _x() const;

    double _rim = 0.0;
    int _cogs = 0;
    double _distancePerPulse = 0.0;
    double _offset = 0.0;

    // The external-coordinate group.
    bool _externalInUse = false;
    bool _externalJumpAllowed = true;
    bool _externalSwitch = false;
    bool _externalLossWarning = true;
    double _externalLastX;

    double _emuX = 0.0;  ///< relative to the offset, m
    double _emuV = 0.0;
    double _emuA = 0.0;

    mutable os::CMutex _wheelLock;
    std::array<double, 16> _wheelSpeeds{};
};

/// The speed and distance sensor of the system.
DpsSensor& theDpsSensor();

namespace dps {
/// The driving speed: under distributed traction with the partner's speed switched on, the larger of the own and
/// the partner's speed; the own speed wins a tie and an unordered comparison. @param own, partner  m/s
double drivingSpeed(bool rtOff, bool usePartnerSpeed, double own, double partner);
}  // namespace dps

}  // namespace sensors
