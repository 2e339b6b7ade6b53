#pragma once
/// The train emulator: stands in for the locomotive and the train when no equipment is connected. Every 0.5 s it
/// integrates the train's motion from its devices' forces and the train model's resistances and feeds coordinate,
/// speed and acceleration to the speed sensor as its emulated values, so that the rest of the system runs as on a
/// real locomotive.
///
/// Two switches: the global emulation mode (`TrainEmu::isActive`, which the unit drivers and control parts test),
/// and the emulator's own activity event, while which it integrates. `setActive` sets and clears both.
///
/// Threads: the emulator's own thread runs the step; the host, the service screens, the coordinate correction and
/// the brake control call the accessors. `_lock` guards x, v and the position fed to the sensor; the devices guard
/// themselves. The object is built on first use and never freed: shut-down stops its thread, and the brake control
/// and controller that still hold its device meet a stopped emulator.
#include <atomic>

#include "drivers/emulator/emu_devices.h"
#include "facades/integrator.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"

namespace TrainEmu {

class CTrainEmulator final : public LoopProcess, public integrator::ITrainListener {
public:
    static constexpr double kStep = 0.5;              ///< s between two steps
    static constexpr double kMaxStep = 10.0;          ///< s: a longer gap (a pause, a clock change) is not integrated
    static constexpr double kMaxSpeed = 200.0 / 3.6;  ///< m/s
    static constexpr double kSignalLookBack = 100.0;  ///< m behind the train where a passed signal renews the light

    /// The command kinds of `setCmd`.
    static constexpr int kPneumaticCommand = 1;
    static constexpr int kTractionCommand = 2;
    static constexpr int kRecuperationCommand = 3;

    CTrainEmulator();

    /// true: activity on, acceleration 0, the coordinate taken from the position sensor, the control devices
    /// connected, sensors emulated, emulation mode on. false: emulation mode off, sensors real, activity off.
    void setActive(bool on);
    bool isActive();

    void setConnect(bool connected);
    bool isConnected() const { return _connected.load(); }

    double getX();
    void setX(double x);
    double getV();
    /// Also feeds the stored coordinate, v and acceleration 0 to the speed sensor at once.
    void setV(double v);
    double getUcat();
    void setUcat(double volts);
    /// @param traction N, of the traction device  @param brake N, pneumatic plus electric brake (negative)
    void getPartsForces(double& traction, double& brake);
    double acceleration() const { return _a.load(); }

    condevs::IPneumoBrk* getPneumoBrk() { return &_pneumatic; }
    EmuTraction2ZI5D& traction() { return _traction; }
    EmuRecuperation& recuperation() { return _recuperation; }
    EmuPneumoBrake& pneumatic() { return _pneumatic; }

    /// kind 2: traction set-point (b A, stage c); kind 3: regenerative set-points (b armature, c field, A); kind 1 is
    /// refused with a fatal log line (the pneumatic device takes its commands directly); a and d are not used.
    void setCmd(int kind, int a, int b, int c, int d);

    void onTrainChanged(double mass) override { _mass.store(mass); }
    double mass() const { return _mass.load(); }

    /// Resets the devices and the acceleration (before the thread starts).
    void resetDevices();
    /// The step: waits for activity, then 0.5 s, then integrates the time passed since the last step.
    void code() override;

private:
    void _integrate(double now, double dt);
    /// Stores x and the sensor's coordinate; under `_lock`.
    void _storeX(double x);

    EmuPneumoBrake _pneumatic;
    EmuTraction2ZI5D _traction;
    EmuRecuperation _recuperation;
    EmuDevice* const _devices[3] = {&_traction, &_pneumatic, &_recuperation};

    double _lastTime = 0.0;  // the step's alone
    std::atomic<double> _a{0.0};
    std::atomic<double> _mass{0.0};
    os::CEvent _activity{false, "TrEmuActiveEv"};
    os::CEvent _pacing{false};
    std::atomic<bool> _connected{true};

    os::CMutex _lock;
    double _x = 0.0;
    double _v = 0.0;
    double _fedX = 0.0;  // the coordinate last fed to the speed sensor
};

/// The single emulator, built on the first call (the start sequence makes it before any other thread needs it).
CTrainEmulator& trainEmulator();
/// The emulator when it was built; null before.
CTrainEmulator* existingEmulator();

/// Sets or clears the global emulation mode; true also connects the emulated control devices.
bool setActive(bool on);

}  // namespace TrainEmu
