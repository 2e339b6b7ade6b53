#pragma once
/// The brake director turns the braking wishes of automatic driving into pneumatic service braking and into the
/// start and stop of the electric brake. The controller hands it the current brake command on every step whose action
/// is a braking action (`operate`); its own thread, once a second, decides with the motion model's forecasts and the
/// pneumatic logic when a braking cycle begins and the first step is due, commands steps and releases to the
/// pneumatic brake controller, follows the brake unit through lap, release and back to the running position, makes
/// second steps and steps from the release, measures the brake coefficient during lap, and starts, feeds and stops
/// the electric brake for the same command. Without automatic driving it mirrors the brake unit, so that automatic
/// driving switched on during a braking goes on from the matching state.
///
/// Threads: its own ("BrakerDirector"); the controller's and the host's (`operate`); the user interface's
/// (`manualOtpuskBraking`, the texts); many readers. `m_lock` (re-entrant) guards every field and is held for whole
/// operations; while holding it the director takes the pneumatic brake controller's, the electric brake's and the
/// integrator's locks. None of them calls back into the director.
#include <string>
#include <vector>

#include "brake/director/brake_inputs.h"
#include "brake/director/pneumo_logic.h"
#include "facades/brake.h"
#include "kernel/process/process.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/event.h"

namespace brake {

class ElectroBrake;

class BrakerDirector : public LoopProcess {
public:
    /// The service-braking states, values kept.
    enum State : int {
        Passive = 0,     ///< no pneumatic braking by the director
        WaitStep = 1,    ///< braking is needed; waiting for the moment of the first step
        WaitPerekr = 2,  ///< a step was commanded; waiting for lap
        WaitOtpusk = 3,  ///< lap held; waiting for the release, possibly making a second step
        WaitPoezdn = 4,  ///< release commanded; waiting for the running position
        WaitFinish = 5,  ///< running position; waiting for the controller to become free, possibly a new step
    };
    /// The electric-brake sub-state, values kept.
    enum EState : int {
        EOff = 0,       ///< the director does not run the electric brake
        EStarting = 1,  ///< start requested; each step tries to start it
        EActive = 2,    ///< the director feeds it and decides when to stop it
    };

    static constexpr double p_minPressure = 380000.0;  // Pa: no further step at or below this reservoir pressure

    BrakerDirector(BrakeInputs& in, ElectroBrake& electro);
    ~BrakerDirector() override;

    /// Takes the controller's command; may begin a braking cycle and request the electric brake. @return false
    bool operate(const command& cmd);
    /// The driver's release. @return true
    bool manualOtpuskBraking();
    /// Stops an active electric brake; a wait for the first step returns to passive. @param now  passed to the
    /// electric brake's stop
    void resetBraking(bool now);

    bool isBrakingActivity();
    bool isBrakingStart();
    bool isBrakingWaitForPoezdnoe();
    bool isBrakingElectroStart();
    /// s, the full release time plus the over-charge time.
    double GetZavysheniePlusFullOtpuskTime();
    int getState();
    int getEState();
    command getCommand();
    bool isValidVelocity(double v) const { return m_logic.isValidVelocity(v); }

    // Texts and display values.
    std::string asString();
    std::string getTargetText();
    double getTargetSpeed();  ///< m/s
    /// 0 none, 1 a pneumatic step, 2 the electric brake.
    int getExpectedBrake();
    /// Seconds (isTime true) or metres to count down; -1 when there is nothing to count.
    short getCountdown(bool& isTime);

    /// Stops the thread and joins it.
    void stopThread();

protected:
    void code() override;

private:
    void _log(const std::string& text, int level = 1);
    bool _isBrakingNeeded(double X);
    void _followDriver();
    void _stateStep();
    void _firstStep();
    void _lapCheck();
    void _releaseOrSecondStep();
    bool _secondStep();
    void _runningCheck();
    void _finishOrNewStep();
    void _estimateCoef();
    void _electroStart();
    void _electroOperate();
    void _electroStop();
    bool _isTest() const { return m_command.kind == command::Test || m_command.kind == command::TestShallow; }
    bool _isAutoPneumatic() { return _in.isAuto() && _in.isEnabledPneumatic(); }
    bool _mayRunElectroAlongside() {
        return _in.isEnabledCombo() || m_state == Passive || m_state == WaitStep || m_state == WaitPoezdn ||
               m_state == WaitFinish;
    }
    void _setPassive(const char* why);
    /// The wait-step text and its distance. @param distance  m, set when the text shows one
    std::string _waitStepText(int* distance);

    BrakeInputs& _in;
    ElectroBrake& _electro;
    PneumoLogic m_logic;
    os::CEvent m_wakeEvent{false, "BrakerDirector:wake"};  ///< paces the step; set only to stop the thread
    os::CCriticalSection m_lock;
    command m_command;
    int m_state = Passive;
    int m_eState = EOff;
    double m_p_step = 0.0;        ///< Pa, target of the last step
    double m_p_step_final = 0.0;  ///< Pa, at the release command, or the target of a step from the release
    double m_p_otpusk = 0.0;      ///< Pa, of the last release command
    double m_t_firstStep = 0.0;   ///< s; 0 while none
    double m_t_step = 0.0;        ///< s
    double m_t_perekr = 0.0;      ///< s
    Point m_xv;                   ///< at the first step, then at the lap
    double m_coefBrake = 1.0;     ///< the motion model's coefficient before the first step
    int m_stepCount = 0;
    double m_lastSoundX = 0.0;            ///< m, where the distance sound was last given
    std::vector<double> m_measuredCoefs;  ///< the step's estimates, for the corrector once the lock is released
};

/// The system's director, over the running system's inputs and the electric brake in use; built on first use.
BrakerDirector& theBrakerDirector();

}  // namespace brake
