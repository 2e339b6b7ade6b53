// The recuperation regime: its state machine, the set-points it sends and its ending.
#include "brake/electro/electro_brake_recuper.h"

#include <algorithm>
#include <cmath>

#include "brake/director/brake_units.h"
#include "condevs/connection/connection.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"

namespace brake {

using namespace units;

namespace {

constexpr double kCarryingCurrent = 75.0;    // A: the scheme carries current above this
constexpr double kLowSetpointLimit = 300.0;  // A: "EL_BR_IarmMax" below this is suspicious for a light train
constexpr double kPcylAbort = atm(1.1);
constexpr double kPcylHold = atm(0.49);
constexpr double kExitWait = 10.0;           // s with the scheme dismantled
constexpr double kRampDownTime = 25.0;       // s
constexpr double kMinForceMargin = 20000.0;  // N above FtMin
constexpr double kSlowExitFloor = 35000.0;   // N
constexpr double kSlowExitStep = 30000.0;    // N below the present force
constexpr double kStandstill = kmh(0.5);
// From this target upward `_regulateOperate` regulates by force and not by speed; `_regulatePT`
// hands the same value to the regulator as its target speed.
constexpr double kForceModeSpeed = kmh(200.0);

constexpr double kSlowPeriod = 1.0;  // s while the scheme is being assembled
constexpr double kFastPeriod = 0.5;  // s while braking

constexpr int kModeService = 0x20;
constexpr int kModeUnknown = 4;  // the recuperation/rheostat mode: the sensors report none

std::string modeName(int mode) {
    switch (mode) {
        case 0:
            return "OFF";
        case 1:
            return "RECUP";
        case 2:
            return "REC_REO";
        case 3:
            return "REOSTAT";
        case 4:
            return "UNKNOWN";
        default:
            return "UNKNOWN RECUP_REOSTAT_STATE";
    }
}

std::string schemeText(int scheme) {
    switch (scheme) {
        case condevs::recup::RSS_NR:
            return " RSS_NR";
        case condevs::recup::RSS_OFF:
            return " RSS_OFF";
        case condevs::recup::RSS_P:
            return " RSS_P";
        case condevs::recup::RSS_UNKNOWN:
            return " RSS_UNKNOWN";
        default:
            return "???";
    }
}

int wholeKn(double force) {
    return util::toInt<int>(std::fabs(force) / 1000.0);
}
int whole(double value) {
    return util::toInt<int>(value);
}

}  // namespace

std::string recupStateName(int state) {
    switch (state) {
        case RECUP_SCHEM_0:
            return "RECUP_SCHEM_0";
        case RECUP_PRECONSTRUCTING:
            return "RECUP_PRECONSTRUCTING";
        case RECUP_CONSTRUCTING:
            return "RECUP_CONSTRUCTING";
        case RECUP_PT:
            return "RECUP_PT";
        case RECUP_OPERATE:
            return "RECUP_OPERATE";
        case RECUP_EXIT_PREPARE:
            return "RECUP_EXIT_PREPARE";
        case RECUP_EXIT:
            return "RECUP_EXIT";
        case RECUP_SCHEM_ERROR:
            return "RECUP_SCHEM_ERROR";
        default:
            return "Unnamed state";
    }
}

ElectroBrakeRecuper::ElectroBrakeRecuper(BrakeInputs& in, RecupBreakRegulator& regulator)
    : ElectroBrake(in), _regulator(regulator) {
    // Set already here because the director's questions use the pre-braking time and may come
    // before the first step; `step` refreshes it from the settings each time.
    ptTime = _in.brakeSettings().electroPneumoTime;
}

// The thread has to end here and not just in the base destructor: it calls `step`, `finish` and
// other overrides, which can no longer be called once this part of the object is destroyed.
ElectroBrakeRecuper::~ElectroBrakeRecuper() {
    stopThread();
}

double ElectroBrakeRecuper::_presentForce() {
    return std::fabs(_in.fCurRecup());
}

std::string ElectroBrakeRecuper::stateText() {
    const bool service = (_in.userMode() & kModeService) != 0;
    switch (state) {
        case RECUP_SCHEM_0:
            return std::string("ожид.рекуп."_cp);
        case RECUP_PRECONSTRUCTING:
            return std::string("сбор рекуп."_cp);
        case RECUP_CONSTRUCTING:
            return std::string("сбор рекуп.."_cp);
        case RECUP_PT:
            if (service)
                return std::string("р.сж."_cp) + util::format("%3d%3d", wholeKn(_presentForce()), whole(_phaseTime()));
            return std::string("рек.сжат. "_cp) + util::format("%2d", whole(_phaseTime()));
        case RECUP_OPERATE:
            if (service)
                return std::string("рек: "_cp) + util::format("%3d", wholeKn(_presentForce())) + std::string(" кН"_cp);
            return std::string("рекуперация"_cp);
        case RECUP_EXIT_PREPARE:
            if (service)
                return std::string("р.вых "_cp) +
                       util::format("%3d %2d", wholeKn(_presentForce()), whole(_phaseTime()));
            return std::string("рекуп.выход"_cp);
        case RECUP_EXIT:
            return std::string("рек.завершена"_cp);
        case RECUP_SCHEM_ERROR:
            return std::string("рекуп.ошибка"_cp);
        default:
            return "???";
    }
}

// One copy of the state serves all three comparisons, so a change by the process thread between
// them cannot give a mixed answer.
bool ElectroBrakeRecuper::isAssembling() {
    const int s = state;
    return s == RECUP_SCHEM_0 || s == RECUP_PRECONSTRUCTING || s == RECUP_CONSTRUCTING;
}

double ElectroBrakeRecuper::period() {
    switch (state) {
        case RECUP_PT:
        case RECUP_OPERATE:
        case RECUP_EXIT_PREPARE:
        case RECUP_EXIT:
            return kFastPeriod;
        default:
            return kSlowPeriod;
    }
}

void ElectroBrakeRecuper::onActivation() {
    // A braking that was cut short (a stop at once, lost control) leaves its state behind; every new braking starts
    // without a scheme and without a phase time.
    state = RECUP_SCHEM_0;
    _stopTimer();
}

// The pre-braking time comes first because `calcVst`, the near-limit test and the change from
// RECUP_PT to RECUP_OPERATE all use it within the state step.
void ElectroBrakeRecuper::step() {
    ptTime = _in.brakeSettings().electroPneumoTime;
    _stateStep();
}

std::string ElectroBrakeRecuper::_timeText(double seconds) {
    return util::signedTimeToString(seconds, 0, false, true, false);
}

// The level is tested first because an enabled line costs a full `calcVst`, forecasts included for
// a service command, and that call also stores the target it computes.
bool ElectroBrakeRecuper::_log(int level, const std::string& message) {
    if (!logs::isEnabled(logs::Ebrake, level)) return false;
    const double vs = calcVst();
    logs::get(logs::Ebrake) << static_cast<logs::Level>(level) << _timeOfDay() << " BrkRecCtrl"
                            << schemeText(_in.schemeState()) << " "
                            << util::format("%7s", modeName(kModeUnknown).c_str()) << " "
                            << util::format("%20s", recupStateName(state).c_str()) << " pos "
                            << util::format("%6s", _pos.asString(true).c_str())
                            << util::format(" Ia %4d If %4d Uk %4d F %3d kN ", whole(_in.iarmMax()),
                                            whole(_in.ifldMax()), whole(_in.ucat()), wholeKn(_in.fCurRecup()))
                            << " Vs " << util::speedToString(vs, 4, 1, false)
                            << " v = " << util::speedToString(_in.v(), 4, 1, false) << " " << message << std::endl;
    return true;
}

void ElectroBrakeRecuper::_enter(int next, const std::string& message) {
    state = next;
    _log(logs::Debug, message);
}

bool ElectroBrakeRecuper::_isSchemeOn() {
    const int s = _in.schemeState();
    return s == condevs::recup::RSS_P || s == condevs::recup::RSS_NR;
}

bool ElectroBrakeRecuper::_isLostControl() {
    return _in.isMachinistIntervention() || !_in.isControlOn();
}

bool ElectroBrakeRecuper::_isSpeedInRange() {
    const ElBrake p = _in.elBrake();
    const double v = _in.v();
    return (p.V_MIN < v && v < p.V_MAX) || !_in.isEnabledPneumatic();
}

bool ElectroBrakeRecuper::_isIarmLow() {
    return _in.iarmMax() <= kCarryingCurrent;
}

void ElectroBrakeRecuper::_resetRegulator() {
    _regulator.reset();
    _log(logs::Trace, "RecupBreakRegulator.reset() ");
}

bool ElectroBrakeRecuper::_setCurrents(double ia, double ifld) {
    return _in.setCurrentRecuperation(ia, 0.0, ifld, false) == 0;
}

bool ElectroBrakeRecuper::_disassembleRecup() {
    const bool ok = _in.setTraction(0.0, 0) == 0;
    _log(logs::Debug, std::string("_DisassembleRecup ") + (ok ? "Ok" : "FALSE"));
    return ok;
}

void ElectroBrakeRecuper::_zeroCurrents() {
    _log(logs::Debug, "Ahtung setCurrentRecuperation(0, 0, 0) ");
    _setCurrents(0.0, 0.0);
}

void ElectroBrakeRecuper::_disableRecuperation() {
    _in.play(SoundAttention);
    _in.message(" Внимание!"_cp, " нет сбора схемы"_cp, 4, 1, 0, 0);
    _in.setEnabledElectro(false);
    _in.play(SoundRecupSpoiled);
    _log(logs::Debug, "PlayMsg(SndMsgRecupSpoiled)");
    _log(logs::Debug, "_disableRecuperation()");
}

// A warning and no barrier: RECUP_SCHEM_0 calls it on the way into assembly and goes on whatever
// it returns. It fires for trains not above 500 t with a current limit under 300 A; exactly 300 A
// passes.
bool ElectroBrakeRecuper::_checkSetpoints() {
    if (!_in.isWeightAbove500t() && _in.elBrIarmMax() < kLowSetpointLimit) {
        _in.play(SoundAttention);
        _in.message(" Проверьте"_cp, " уставки эл.торм."_cp, 4, 1, 0, 0);
        return false;
    }
    return true;
}

bool ElectroBrakeRecuper::_checkPcyl() {
    const double p = _in.pcyl();
    if (p > kPcylAbort) {
        _in.play(SoundAttention);
        popup(std::string("Давление в торм.!"_cp));
        _log(logs::Trace, "cur_pressure_Cyl: " + util::floatToString(p / kAtm, 4, 2, false));
        return false;
    }
    return true;
}

// Holds the regime to the electric brake's switch where three things are true: automatic driving,
// a state past RECUP_SCHEM_0 and a scheme that is on. While the scheme is still coming together, a
// switched-off brake does not end the regime here.
bool ElectroBrakeRecuper::_checkEnabledElectro() {
    if (state != RECUP_SCHEM_0 && !_in.isEnabledElectro() && _in.isAuto() && _isSchemeOn()) {
        _log(logs::Trace, std::string("_check_enabled_electro ") + (_in.isEnabledElectro() ? "true" : "false"));
        return false;
    }
    return true;
}

// Lost control is tested first, because then nothing more is sent to the locomotive and the state
// just returns to the start. A cylinder pressure above 1.1 atm or a switched-off electric brake
// instead takes one step of `finish`. True tells `_stateStep` that this step is used up.
bool ElectroBrakeRecuper::_checkExits() {
    if (_isLostControl()) {
        _stopTimer();
        _enter(RECUP_SCHEM_0, "to RECUP_SCHEM_0 Lost control");
        return true;
    }
    if (!_checkPcyl()) {
        // RECUP_EXIT is kept, since going back to RECUP_EXIT_PREPARE would start the ending over.
        if (state != RECUP_EXIT) state = RECUP_EXIT_PREPARE;
        _log(logs::Debug, "to RECUP_EXIT_PREPARE _checkPcyl");
        finish();
        return true;
    }
    if (!_checkEnabledElectro()) {
        if (state != RECUP_EXIT) state = RECUP_EXIT_PREPARE;
        _log(logs::Debug, "to RECUP_EXIT_PREPARE _check_enabled_electro()");
        finish();
        return true;
    }
    return false;
}

// The limit is twice `T_PT`: with 15 s the attempt ends after 30 s. RECUP_PRECONSTRUCTING and
// RECUP_CONSTRUCTING share one timer, so it bounds the whole assembly and not each part.
bool ElectroBrakeRecuper::_timedOut() {
    // Without emulated inputs a scheme that never assembles or never carries current gives up the electric brake.
    if (!_timerRuns() || _phaseTime() <= 2.0 * _in.elBrake().T_PT || _in.isInputsEmulation()) return false;
    _disableRecuperation();
    const double phase = _phaseTime();
    _stopTimer();
    state = RECUP_EXIT;
    finish();
    _log(logs::Debug, "to RECUP_EXIT _disableRecuperation " + _timeText(phase));
    return true;
}

// Runs one step of the state machine. On the way up, a state entered in this step acts in the
// next, one period later, so RECUP_OPERATE sends its first set-points a step after it was entered.
void ElectroBrakeRecuper::_stateStep() {
    if (logs::isEnabled(logs::Ebrake, logs::Info) && _prevState != state) {
        _log(logs::Info, "change state from " + recupStateName(_prevState));
        _prevState = state;
    }
    if (_checkExits()) return;
    const ElBrake p = _in.elBrake();
    switch (state) {
        case RECUP_SCHEM_0:
            // Stored for `shownVst`, which does not show the stored target while the regime waits.
            // The assembly can start as soon as relaxing is no longer allowed.
            relaxed = isRelaxable();
            if (relaxed) {
                _log(logs::Debug, "waiting...");
                return;
            }
            if (!_isSpeedInRange()) return;
            _pos = condevs::tpos(0);
            // A scheme that is on and already carries more than 75 A needs no assembly, so both
            // assembling states and the pre-braking are skipped.
            if (_isSchemeOn() && !_isIarmLow()) {
                state = RECUP_OPERATE;
                _resetRegulator();
                _log(logs::Debug, "to RECUP_OPERATE");
            } else {
                // The time-out runs from here, so that an exchange that refuses every command cannot hold the
                // regime for ever.
                _startTimer();
                _enter(RECUP_PRECONSTRUCTING, "to RECUP_PRECONSTRUCTING");
                _checkSetpoints();
                _in.play(SoundRecupAssembly);
            }
            return;
        case RECUP_PRECONSTRUCTING:
            if (_timedOut()) return;
            if (_isSchemeOn()) {
                _enter(RECUP_CONSTRUCTING, "to RECUP_CONSTRUCTING");
            } else if (_setCurrents(0.0, 0.0)) {
                if (!_timerRuns()) _startTimer();
                _log(logs::Debug, "preconstr " + _pos.asString(true));
            }
            return;
        case RECUP_CONSTRUCTING:
            if (_timedOut()) return;
            // RSS_P is enough to enter this state but not to leave it: here the scheme must report
            // RSS_NR and carry more than 75 A. Until then the start currents are sent again at
            // every step.
            if (_in.schemeState() == condevs::recup::RSS_NR && !_isIarmLow()) {
                const std::string phase = _timeText(_phaseTime());
                // Trains not above 500 t pass through the pre-braking; heavier ones go on to
                // regulating towards the target.
                if (!_in.isWeightAbove500t())
                    _enter(RECUP_PT, "to RECUP_PT " + phase);
                else
                    _enter(RECUP_OPERATE, "to RECUP_OPERATE " + phase);
                // A new braking must not start from the last one's set-points and train mass.
                _resetRegulator();
                _startTimer();
            } else if (_setCurrents(p.IarmStart, p.IfldStart)) {
                if (!_timerRuns()) _startTimer();
                _log(logs::Debug, "set pos " + _pos.asString(true));
            }
            return;
        case RECUP_PT:
            if (!_timerRuns()) {
                _startTimer();
                _resetRegulator();
            }
            // The pre-braking ends when its time is over or the automatic brake is no longer
            // allowed. The step that finds this sends nothing; RECUP_OPERATE regulates from the
            // next one, 0.5 s later.
            if (_phaseTime() < ptTime && _in.isAutoBrakeAllowed()) {
                _regulatePT();
            } else {
                _log(logs::Debug, "to RECUP_OPERATE " + _timeText(_phaseTime()));
                state = RECUP_OPERATE;
                _stopTimer();
            }
            return;
        case RECUP_OPERATE:
            _regulateOperate(std::max(0.0, calcVst()));
            return;
        case RECUP_SCHEM_ERROR:
            _log(logs::Debug, " RECUP_SCHEM_ERROR");
            state = RECUP_CONSTRUCTING;
            return;
        default:
            // Both exit states land here when the command is still in force, so an ending begun by
            // `_checkExits` is carried on step by step even after its cause has gone.
            if (state != RECUP_EXIT) state = RECUP_EXIT_PREPARE;
            _log(logs::Debug, "to RECUP_EXIT_PREPARE");
            finish();
            return;
    }
}

// Winds the brake down over many calls and keeps its place in `state` and the phase timer.
// RECUP_EXIT_PREPARE lowers the force, RECUP_EXIT takes the scheme apart and waits; true comes
// when RECUP_SCHEM_0 is reached or control was lost. `code` calls it after a stop request,
// `iterate` after the finish test, and the state machine for its own endings.
bool ElectroBrakeRecuper::finish() {
    // Kept because the state is overwritten just below, while the branches need to know where the
    // ending began: one that began while assembling skips the ramp, and one from RECUP_SCHEM_0
    // without a scheme is over at once.
    const int prev = state;
    // With control lost no command is sent, not even for dismantling. State and timer stay as they
    // are here; `onActivation` clears them for the next braking.
    if (_isLostControl()) return true;
    if (state != RECUP_EXIT) state = RECUP_EXIT_PREPARE;
    const bool schemeOn = _isSchemeOn();
    if (state == RECUP_EXIT_PREPARE) {
        if (!_timerRuns()) {
            if (schemeOn) {
                _log(logs::Debug, "PlayMsg(SndMsgRecupBrFinished) 1");
                _in.play(SoundRecupFinished);
            }
            _startTimer();
        }
        if (prev == RECUP_SCHEM_0 && !schemeOn) {
            _log(logs::Debug, "Finished (schem 0) ");
            state = RECUP_SCHEM_0;
            _stopTimer();
            if (!_in.isAuto()) _in.controlOff();
            return true;
        }
        if (!schemeOn || prev == RECUP_PRECONSTRUCTING || prev == RECUP_CONSTRUCTING) {
            _disassembleRecup();
            _enter(RECUP_EXIT, "to RECUP_EXIT NoScheme" + _timeText(_phaseTime()));
            _stopTimer();
            return false;
        }
        // With an `FtMin` of 30 kN the ramp ends at 50 kN or below, or when the phase timer reads
        // 25 s, whichever comes first, so that a force that will not fall cannot keep the scheme
        // assembled.
        if (_presentForce() <= _in.elBrake().FtMin + kMinForceMargin || _phaseTime() >= kRampDownTime) {
            _log(logs::Debug, "to RECUP_EXIT FCur<Min|t>25" + _timeText(_phaseTime()));
            state = RECUP_EXIT;
            _stopTimer();
            return false;
        }
        // The slow ramp needs automatic driving, the electric brake switched on and a moving
        // train. Otherwise the currents are set to zero at once, and the state stays until the
        // force or the time ends it.
        if (!_in.isEnabledElectro() || !_in.isAuto() || _in.v() < kStandstill) {
            _zeroCurrents();
            return false;
        }
        _setRecupSlowExit(0.0);
        return false;
    }
    // RECUP_EXIT
    if (!_timerRuns()) _startTimer();
    if (schemeOn) {
        _disassembleRecup();
        if (_phaseTime() > kExitWait) {
            _log(logs::Debug, "Finished " + _timeText(_phaseTime()));
            state = RECUP_SCHEM_0;
            _in.play(SoundRecupFinished);
            _log(logs::Debug, "PlayMsg(SndMsgRecupBrFinished) 2");
            _stopTimer();
            if (!_in.isAuto()) _in.controlOff();
            return true;
        }
        // Cylinder pressure above 0.49 atm restarts the 10 s wait: if it falls below that at 20 s
        // and the scheme still reports on, the ending completes a little after 30 s.
        if (_in.pcyl() > kPcylHold) {
            _log(logs::Debug, "Pcyl() > 0.49 " + _timeText(_phaseTime()));
            _startTimer();
            return false;
        }
        _log(logs::Debug, "waiting 10 sec " + _timeText(_phaseTime()));
        return false;
    }
    // With the scheme gone, the rest of the 10 s is waited out just for a light train in automatic
    // driving whose finish test has held; in every other case the ending completes now.
    if (_phaseTime() <= kExitWait && finishSeen && _in.isAuto() && !_in.isWeightAbove500t()) return false;
    _log(logs::Debug, "Finished without special operations ");
    state = RECUP_SCHEM_0;
    _stopTimer();
    if (!_in.isAuto()) _in.controlOff();
    return true;
}

// Caps each current at the driver's limit: with 400 A, set-points of 450 and 380 A go out as 400
// and 380.
void ElectroBrakeRecuper::_sendBounded(const BR_out& r) {
    const double limit = _in.elBrIarmMax();
    _setCurrents(std::min(r.Ia, limit), std::min(r.Ib, limit));
}

void ElectroBrakeRecuper::_regulatePT() {
    const double x = _in.x();
    const double v = _in.v();
    // The force asked for is at least the one already present, so the pre-braking does not ask for
    // less: with `FtPT` at 60 kN and 80 kN present, 80 kN is requested.
    const double Ft = std::max(_in.elBrake().FtPT, _presentForce());
    const BR_out r = _regulator.regulate(_in.trainForceSum(x, v), Ft, kForceModeSpeed, -1.0);
    if (r.code == BR_out::Regulated) {
        _sendBounded(r);
        _log(logs::Debug, util::format("ret.BreakingCmd.Ia %4d", whole(r.Ia)));
    } else {
        _log(logs::Warn, "RecupBreakRegulator ERROR");
    }
}

void ElectroBrakeRecuper::_regulateOperate(double vs) {
    const double x = _in.x();
    const double v = _in.v();
    const double Flim = _in.brakeSettings().electroForceLimit;
    const double tFa = _in.trainForceSum(x, v);
    const BR_out r = vs >= kForceModeSpeed ? _regulator.force(tFa, Flim) : _regulator.velocity(tFa, vs, Flim, -1.0);
    if (r.code == BR_out::Regulated) {
        _sendBounded(r);
        _log(logs::Trace, util::format("ret.BreakingCmd.Ia %4d", whole(r.Ia)));
    } else {
        _log(logs::Warn, "RecupBreakRegulator ERROR");
    }
}

void ElectroBrakeRecuper::_setRecupSlowExit(double F0) {
    const double present = _presentForce();
    const double Fmin = std::max(kSlowExitFloor, F0);
    const double Ft = std::min(present - kSlowExitStep, Fmin);
    const BR_out r = _regulator.force(_in.trainForceSum(_in.x(), _in.v()), Ft);
    _log(logs::Debug,
         util::format(" _setRecupSlowExit F = %3d", wholeKn(present)) + (r.code == BR_out::Regulated ? " ok" : " !OK"));
    // Winding down must not go above the driver's current limit either.
    if (r.code == BR_out::Regulated) _sendBounded(r);
}

// Null until `theElectroBrakeRecuper` has been called for the first time, so readers must test it.
ElectroBrake* activeElectroBrake = nullptr;

ElectroBrakeRecuper& theElectroBrakeRecuper() {
    // The inputs are constructed as an argument, before this object is complete, and are therefore
    // destroyed after it. That order matters at program end: the destructor joins a thread that
    // may still be using the inputs.
    static ElectroBrakeRecuper recuper(systemBrakeInputs(), recupBreakRegulator());
    // Set once, under the guard of the static's initialisation.
    [[maybe_unused]] static const bool published = (activeElectroBrake = &recuper, true);
    return recuper;
}

ElectroBrake& electroBrake() {
    return theElectroBrakeRecuper();
}

}  // namespace brake
