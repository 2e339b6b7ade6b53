#pragma once
/// The traction device of the 2ZI5D locomotive: turns a traction task (target speed, maximum force, optional
/// field-weakening stage, maximum armature current) into armature-current set-points for the locomotive control
/// system, and winds traction down in order when the task is withdrawn. Its process "Engine2ZI5D" asks the traction
/// regulator for the set-point every cycle, limits it and sends it with the stage; it also stops traction on every
/// critical event of the unit drivers.
///
/// Threads: its own (the cycle), the traction process and the other callers of the control-device layer (tasks,
/// activation, queries, texts), the unit drivers' threads (critical events). `_lock` ("TU::mxSynchro", re-entrant)
/// guards every field but the two flags, which are atomic; the cycle holds it over the whole state step, so it comes
/// before the locks of the command exchange, the integrator and the sensors.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "condevs/regulator/generic_regulator.h"
#include "facades/drivers.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"

namespace condevs {

/// What the traction device reads of the locomotive, the train, the route and automatic driving, and what it
/// commands. Units SI.
class TractionDeviceIo {
public:
    virtual ~TractionDeviceIo() = default;
    virtual double now() = 0;            ///< program time, s
    virtual double x() = 0;              ///< m
    virtual double v() = 0;              ///< m/s
    virtual double iarmMax() = 0;        ///< A, the largest armature current
    virtual double iarmMin() = 0;        ///< A, the smallest armature current
    virtual double iMax() = 0;           ///< A, the largest motor current
    virtual double tractionForce() = 0;  ///< N, the present traction force from the motor currents
    /// N, the grade and resistance forces on the own train at (x, v), positive when they push it.
    virtual double forceSum(double x, double v) = 0;
    /// No climb at x.
    virtual bool isNotClimb(double x) = 0;
    virtual double coastingCurve(double x) = 0;  ///< m/s
    virtual double brakingCurve(double x) = 0;   ///< m/s
    /// A profile fracture lies within the look-ahead of the speed v ahead of x.
    virtual bool isProfileFractureAhead(double x, double v) = 0;
    virtual bool isAuto() = 0;
    virtual double iUst() = 0;           ///< A, above 10 km/h
    virtual double iUstStart() = 0;      ///< A, up to 10 km/h
    virtual double iUstDangerous() = 0;  ///< A
    virtual int maxFr() = 0;             ///< the highest field-weakening stage automatic driving allows
    virtual bool isWeightAbove500t() = 0;
    virtual bool isRtMaster() = 0;
    virtual double remoteTraction() = 0;  ///< N, the slaves' traction force
    virtual bool isSlaveManualControl() = 0;
    virtual bool isTractionScheme() = 0;
    virtual int reportedStage() = 0;  ///< the field-weakening stage that the control system reports
    virtual std::uint8_t userMode() = 0;
    /// Sends the traction command. @return the command exchange's answer (0 ok, 1 busy, 2 error, 3 control off, 4
    /// brake protection)
    virtual int setTraction(double current, std::uint8_t stage) = 0;
    /// Ends the command request of the locomotive control system.
    virtual void controlOff() = 0;
    /// Tells the driver that the control system takes no automatic control.
    virtual void alarmControlOff() = 0;
};

/// The system's own measurements and commands.
TractionDeviceIo& systemTractionDeviceIo();

class Traction2ZI5D : public LoopProcess, public driver::IDriverListener {
public:
    enum class State : int {
        Passive = 0,      ///< no traction applied
        Stab = 1,         ///< regulating
        ExitPrepare = 2,  ///< winding the current down
        Exit = 3,         ///< confirming that traction is off
    };

    /// Owns the regulator and the last outputs of its steps, with the sensor sample the regulator reads.
    class RegulatorHolder {
    public:
        RegulatorHolder(ForceRegulatorPort& regulator, TractionDeviceIo& io);
        void start(double v, double F);
        void setTask(double v, double F, double maxI);
        /// @return UBau is at most 0.01 A
        bool step(double forceSum);
        double ubau() const { return _ubau; }
        int op() const { return _op; }
        double fmax() const { return _fmax; }

    private:
        TractionDeviceIo& _io;
        double _sampledSpeed = 0.0;  ///< m/s
        Regulator _regulator;
        double _ubau = 0.0;
        int _op = 0;
        double _fmax = 0.0;
    };

    /// Registers the device as a listener of the unit drivers; the process is not started.
    Traction2ZI5D(int priority, std::uint32_t stackSize, TractionDeviceIo& io, ForceRegulatorPort& regulator);
    /// Stops and joins the process and unregisters the listener.
    ~Traction2ZI5D() override;

    /// Wakes every wait of the cycle, ends the process and joins it; the driver events no longer reach the device.
    void shutdown();

    /// Lets the device accept tasks. @return true: the device is active
    bool activate();
    /// Withdraws the task and refuses further tasks.
    void deactivate();
    /// Withdraws the task.
    void reset();
    /// Takes a task; v = 0 or maxForce = 0 (or a value that is no number) is a stop request.
    /// @param v  m/s  @param maxForce  N  @param op  stage, 0 lets the regulator choose  @param maxI  A
    /// @return false (nothing changed) while the device is not active
    bool operate(double v, double maxForce, int op, double maxI);

    bool isActive() const { return _active; }
    bool isFree();
    State state();
    double GetUBau();
    int GetOp();
    double GetFMax();
    std::array<std::uint8_t, 3> getStatusRecord();
    void setTractionTest(int value);
    int getTractionTest();

    std::string asString();   ///< cab display text
    std::string stateText();  ///< Russian state text
    std::string stateName();  ///< English state text for the log
    std::string statusText();

    void evDriverCriticalError(int code, std::string text) override;

protected:
    void code() override;

private:
    double _period(State state) const;
    void _stepPassive();
    void _stepStab();
    void _stepExitPrepare();
    void _stepExit();
    void _withdrawAndStep();
    void _toPassive();
    double _limitCurrent(double u);
    int _send(double current, int stage);
    bool _isLowCurrent();
    /// Waits until the condition holds or the stop request is set. @return the condition holds
    template <class Condition>
    bool _waitFor(Condition condition);

    TractionDeviceIo& _io;
    os::CMutex _lock{"TU::mxSynchro"};
    std::atomic<bool> _active{true};
    std::atomic<bool> _task{false};
    os::CEvent _wake{false, "Engine2ZI5D:wake"};      ///< set with each change of the two flags and by shutdown
    os::CEvent _stopWake{false, "Engine2ZI5D:stop"};  ///< cuts the pacing pause short at shutdown
    double _v = 0.0;
    double _maxForce;
    State _state = State::Passive;
    RegulatorHolder _holder;
    std::array<std::uint8_t, 3> _statusRecord{};
    int _tractionTest = 0;
    int _op = 0;
    double _maxI = 1200.0;
    double _t0 = 0.0;  ///< start of the present phase; 0: no phase timer runs
    bool _lastErrorWasMainSwitch = false;
};

/// The one device, built on first use; its process is started by `condevs::start`.
Traction2ZI5D& theTraction();

}  // namespace condevs
