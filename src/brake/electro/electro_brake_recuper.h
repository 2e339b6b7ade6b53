#pragma once
/// Regenerative braking of the 2ZI5D, the regime of the electric brake process. While the process is active, one
/// step every 1 s or 0.5 s asks the locomotive control system to assemble the recuperation scheme, sets the start
/// currents until the scheme carries current, pre-brakes light trains, then lets the brake force regulator turn the
/// target speed into armature and field current set-points. When braking is to end it lowers the force and has the
/// scheme dismantled, telling the driver through state texts, popups and sounds.
///
/// Steps, exits and `finish` run on the process thread. `state` and `timer` are atomic: the director, the screens and
/// the recorder read the state, and an activation from inactive (on the director's thread) starts them afresh.
#include <atomic>
#include <string>

#include "brake/electro/electro_brake.h"
#include "brake/electro/recup_break_regulator.h"
#include "facades/condevs.h"

namespace brake {

/// The regime's states, values kept.
enum RECUP_STATE : int {
    RECUP_SCHEM_0 = 0,          ///< no scheme; waiting for work
    RECUP_PRECONSTRUCTING = 1,  ///< scheme requested, none reported yet
    RECUP_CONSTRUCTING = 2,     ///< scheme reported; start currents being set
    RECUP_PT = 3,               ///< pre-braking of a light train
    RECUP_OPERATE = 4,          ///< regulated braking
    RECUP_EXIT_PREPARE = 5,     ///< force being lowered
    RECUP_EXIT = 6,             ///< scheme being dismantled
    RECUP_SCHEM_ERROR = 255,    ///< scheme error; no transition enters it
};
std::string recupStateName(int state);

class ElectroBrakeRecuper final : public ElectroBrake {
public:
    ElectroBrakeRecuper(BrakeInputs& in, RecupBreakRegulator& regulator);
    ~ElectroBrakeRecuper() override;

    std::string stateText() override;
    std::string name() override { return "recuper"; }
    bool isAssembling() override;
    int stateCode() override { return state; }
    double period() override;

    std::atomic<int> state{RECUP_SCHEM_0};

protected:
    bool finish() override;
    void step() override;
    void onActivation() override;

private:
    void _stateStep();
    bool _checkExits();
    bool _timedOut();
    void _enter(int next, const std::string& message);
    void _startTimer() { timer = _in.now(); }
    void _stopTimer() { timer = 0.0; }
    bool _timerRuns() const { return timer != 0.0; }
    double _phaseTime() { return _in.now() - timer; }
    std::string _timeText(double seconds);
    double _presentForce();  ///< N, the magnitude of the measured electric-brake force

    void _regulatePT();
    void _regulateOperate(double vs);
    void _setRecupSlowExit(double F0);
    /// Sends the currents, bounded by "EL_BR_IarmMax".
    void _sendBounded(const BR_out& r);
    bool _setCurrents(double ia, double ifld);
    bool _disassembleRecup();
    void _zeroCurrents();
    void _disableRecuperation();
    bool _checkSetpoints();
    bool _checkPcyl();
    bool _checkEnabledElectro();
    bool _isLostControl();
    bool _isSpeedInRange();
    bool _isIarmLow();
    bool _isSchemeOn();
    void _resetRegulator();
    /// One "BrkRecCtrl" line when the category admits the level. @return whether it was written
    bool _log(int level, const std::string& message);

    RecupBreakRegulator& _regulator;
    int _prevState = RECUP_SCHEM_0;
    std::atomic<double> timer{0.0};  ///< s, start of the present phase; 0: no phase time runs
    condevs::tpos _pos;
};

/// The system's electric brake, built on first use; `activeElectroBrake` points to it from then on.
ElectroBrakeRecuper& theElectroBrakeRecuper();
/// The electric brake in use.
extern ElectroBrake* activeElectroBrake;
/// The electric brake in use, built on first use.
ElectroBrake& electroBrake();

}  // namespace brake
