#pragma once
/// The train emulator's three devices: the traction equipment, the regenerative-brake equipment and the pneumatic
/// brake unit. Each takes the commands that traction and brake control would send to the real equipment, writes
/// the currents, voltages and pressures that the sensors would measure (through their emulation inputs), and gives
/// the emulator its force.
///
/// Threads: `step` and `force` run on the emulator's thread; the set-points come from the command exchange's and
/// the macro-command transmitter's threads, the brake device's operations from the brake control's. Each device's
/// lock guards its set-points (traction, regenerative brake) or its reported state and last command (pneumatic); the
/// step reads the set-points through atomics.
#include <array>
#include <atomic>
#include <cstdint>

#include "facades/condevs.h"
#include "kernel/sync/mutex.h"

namespace TrainEmu {

/// The common base: a device is active while it takes part in the motion.
class EmuDevice {
public:
    virtual ~EmuDevice() = default;
    virtual void reset() {}
    /// Advances the device by dt, s.
    virtual void step(double dt) = 0;
    /// N: traction positive, braking negative; 0 while inactive.
    virtual double force() = 0;
    /// m/s²: the force divided by the mass, kg; 0 while inactive or without a mass.
    double acceleration(double mass);
    bool isActive() const { return _active.load(); }

protected:
    std::atomic<bool> _active{false};
};

/// The traction equipment: the armature current follows its set-point at 25 A/s up and 100 A/s down, and the
/// traction characteristic of the train model gives motor voltage and force.
class EmuTraction2ZI5D final : public EmuDevice {
public:
    using Answer = std::array<std::uint8_t, 6>;
    static constexpr double kLeastCurrent = 10.0;    ///< A: below this in current and control value, no regulation
    static constexpr double kRiseRate = 25.0;        ///< A/s
    static constexpr double kFallRate = 100.0;       ///< A/s
    static constexpr double kVoltageLimit = 1050.0;  ///< V
    static constexpr double kRestCurrent = 15.0;     ///< A, shown once the traction scheme goes

    /// Rounds the set-point, A, and the field-weakening stage to the nearest integers, hands them to the emulator
    /// and returns the answer bytes that the locomotive control system would send.
    Answer command(double current, int stage);
    /// Stores the set-point, A (held to 0 .. 65535, as the wire field would carry it), and the stage.
    void setTarget(int current, int stage);
    /// The emulated answer: regulation zone in byte 1 and ratio in byte 2 by the speed, 180 in byte 3; all 0 while
    /// the mean armature current is 10 A or less.
    static Answer answerBytes();

    void step(double dt) override;
    double force() override;

    double target() const { return _target.load(); }
    double motorVoltage() const { return _ueng.load(); }

private:
    void _regulate();

    os::CMutex _lock{"EmuTraction2ZI5D"};
    std::atomic<double> _ubau{0.0};
    std::atomic<double> _ueng{0.0};
    std::atomic<double> _target{0.0};
    std::atomic<double> _force{0.0};
    std::atomic<int> _stage{0};
};

/// The regenerative-brake equipment: no current during the first 10 s of the assembled scheme, then armature and
/// field currents follow their set-points.
class EmuRecuperation final : public EmuDevice {
public:
    static constexpr double kAssemblyTime = 10.0;   ///< s of scheme 3 before any current
    static constexpr double kArmatureRise = 18.75;  ///< A/s
    static constexpr double kFieldRise = 50.0;      ///< A/s
    static constexpr double kFallRate = 100.0;      ///< A/s
    static constexpr double kRestArmature = 150.0;  ///< A, shown once the scheme goes
    static constexpr double kRestField = 149.0;     ///< A

    /// Rounds both set-points, A, to the nearest integers and hands them to the emulator.
    void command(double armature, double field);
    /// Stores the set-points, A, held to 0 .. 65535.
    void setTarget(int armature, int field);
    double armatureTarget() const { return _targetIarm.load(); }  ///< A
    double fieldTarget() const { return _targetIfld.load(); }     ///< A

    void step(double dt) override;
    double force() override;

private:
    os::CMutex _lock;
    std::atomic<double> _targetIarm{0.0};
    std::atomic<double> _targetIfld{0.0};
    double _t0 = 0.0;  // program time at which scheme 3 was first seen; the step's alone
};

/// The pneumatic brake unit: brake-line and equalising-reservoir pressures fall or rise at 20000 Pa/s as commanded,
/// lap holds them, and after a release at standstill the cylinders hold the train for up to 90 s. It is also the
/// brake device of the brake control while emulation is on, and reports its states to the pneumatic brake
/// controller as the real unit does.
class EmuPneumoBrake final : public EmuDevice, public condevs::IPneumoBrk {
public:
    enum class Mode : std::int32_t { Idle = 0, Braking = 1, Lap = 2, Release = 3, Running = 4 };
    static constexpr double kCharged = 520000.0;       ///< Pa
    static constexpr double kReleaseLimit = 600000.0;  ///< Pa
    static constexpr double kRate = 20000.0;           ///< Pa/s
    static constexpr double kHoldPressure = 400000.0;  ///< Pa in the cylinders while standing in running
    static constexpr double kHoldMax = 90.0;           ///< s
    static constexpr double kHoldMoving = 60.0;        ///< s once the train moves
    static constexpr double kStandstill = 0.5 / 3.6;   ///< m/s

    void step(double dt) override;
    double force() override;

    condevs::PneumoBrkState state() override;
    State stateEX() override;
    sensors::kkm::Position resultingPos() override;
    int resultingPosSource() override;
    void operate(const condevs::PneumoCmd& command) override;
    void setPzar(double) override {}
    condevs::PneumoCmd getCurrentCommand() override;

    Mode mode();
    double linePressure();  ///< Pa

private:
    void _enterBraking();
    void _enterLap();
    void _enterRelease();
    void _enterRunning();
    /// Stores the reported state of `_mode`; returns it for the brake controller.
    State _report();
    void _reset();
    void _setTarget(double value);

    os::CMutex _lock;
    double _pers = kCharged;
    double _plin = kCharged;
    double _reached = 0.0;
    Mode _mode = Mode::Idle;
    bool _firstStep = true;
    bool _entered = false;  // a mode entry ran in the present operation: it is reported
    bool _targetSet = false;
    double _target = 0.0;
    double _brakeStart = 0.0;
    double _releaseStart = 0.0;
    double _runningStart = 0.0;
    State _reported{condevs::PneumoBrkState::Running, 0, 0, 0};
    sensors::kkm::Position _position = sensors::kkm::Running;
    int _source = 1;
    condevs::PneumoCmd _lastCommand;
};

}  // namespace TrainEmu
