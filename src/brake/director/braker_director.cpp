// The brake director: its commands, its thread step and its state machine.
#include "brake/director/braker_director.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "brake/director/brake_units.h"
#include "brake/electro/electro_brake.h"
#include "condevs/text/si_text.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"

namespace brake {

using namespace units;

namespace {

constexpr int kPriority = -1;
constexpr std::uint32_t kStackSize = 0x14000;
constexpr std::int32_t kProcessId = 10;
constexpr double kPace = 1.0;  // s

// A target counts as passed once the train is more than this far beyond it: with a target at 5000
// m, at 5101 m but not yet at 5100 m.
constexpr double kPassed = 100.0;  // m behind the train
constexpr double kForecastSpeedMargin = kmh(0.1);
constexpr double kForecastBeyond = 30.0;  // s of travel beyond the target
constexpr double kShallowTestStep = atm(0.8);
constexpr double kStepFromReleaseDecrement = atm(0.3);
constexpr double kSecondStepPause = 5.0;  // s after the reduction time
constexpr double kManualReleaseMin = atm(5.4);
constexpr double kMoving = kmh(0.5);

constexpr double kCoefDeeperThanFirst = atm(0.15);
constexpr double kCoefEveryStep = 8.0;  // s of lap with an estimate on every step
constexpr int kCoefEvery = 5;           // s between estimates afterwards
constexpr double kCoefLow = 0.4;
constexpr double kCoefHigh = 2.0;

constexpr double kDescentLookAhead = 40.0;  // s of travel
constexpr double kPcylHold = atm(0.49);

}  // namespace

BrakerDirector::BrakerDirector(BrakeInputs& in, ElectroBrake& electro)
    : LoopProcess(kPriority, "BrakerDirector", kStackSize, kProcessId),
      _in(in),
      _electro(electro),
      m_logic(in, electro) {}

BrakerDirector::~BrakerDirector() {
    // The thread works on this object's members, so it has to end before they are destroyed.
    stopThread();
}

void BrakerDirector::stopThread() {
    Process::stop();
    // Wakes code() from its wait, so the stop request is seen at once and not up to kPace later.
    // The event is cleared after the join so that it can't cut short the first wait of a later
    // start.
    m_wakeEvent.set();
    join(-1.0);
    m_wakeEvent.reset();
}

void BrakerDirector::_log(const std::string& text, int level) {
    // The level is checked first, so a disabled level costs no time text.
    if (logs::isEnabled(logs::Brake, level))
        logs::get(logs::Brake) << static_cast<logs::Level>(level)
                               << util::signedTimeToString(_in.dayTime(), 0, false, true, true) << " " << text
                               << std::endl;
}

// Decides by forecast whether the train would run through the braking curve on its way to X. The
// run starts 0.1 km/h above the measured speed and goes 30 s of travel past the target, so at 20
// m/s it ends 600 m beyond X.
bool BrakerDirector::_isBrakingNeeded(double X) {
    const double x = _in.x();
    const double v = _in.v();
    if (x - kPassed > X) return false;
    const RunResult r = _in.probeg(
        Run::toCoordinate({x, v + kForecastSpeedMargin}, X + v * kForecastBeyond).limited(Run::Limit::BrakeCurve));
    // Exceeding the curve is not enough by itself: the point of the lowest speed must also lie
    // above the curve less the pitfall margin.
    return r.reason == RunResult::Upper && r.minVel.v > _in.velLimBrake(r.minVel.x) - _in.pitfall();
}

// Stores the command and at most arms the two state machines. Pneumatic steps and electric braking
// are commanded later by the thread, which works with whatever command is stored at that time.
bool BrakerDirector::operate(const command& cmd) {
    os::Lock lock(m_lock);
    const bool isAuto = _in.isAuto();
    // The forecast decides on the previously stored command's target.
    if (isAuto && m_state == Passive && _in.isEnabledPneumatic() && _isBrakingNeeded(m_command.x)) {
        _log("[BrDir] State: wait step (operate)");
        m_state = WaitStep;
    }
    const bool test = cmd.kind == command::Test || cmd.kind == command::TestShallow;
    if (isAuto && m_eState == EOff && !test && _in.isEnabledElectro()) {
        if ((m_state == Passive || m_state == WaitStep || m_state == WaitFinish) && _electro.isApplicable(cmd) &&
            !_electro.prohodimPodVxNaVybege(cmd))
            _log("[BrDir] EState: start (operate)");
        m_eState = EStarting;
    }
    m_command = cmd;
    return false;
}

// One pass of the thread: wait up to a second, then do the pneumatic step and the electric step
// under m_lock, so that commands and state queries from other threads see whole transitions.
void BrakerDirector::code() {
    m_wakeEvent.waitFor(kPace);
    if (isStopRequested()) return;
    std::vector<double> measured;
    {
        os::Lock lock(m_lock);
        // Without automatic driving the states are first matched to the brake unit, so _stateStep
        // below already works from what the driver did.
        if (!_in.isAuto()) _followDriver();
        _stateStep();
        switch (m_eState) {
            case EStarting:
                _electroStart();
                break;
            case EActive:
                _electroOperate();
                break;
            default:
                break;
        }
        // Taking the list empties it under the lock, so each coefficient is handed on once.
        measured = std::exchange(m_measuredCoefs, {});
    }
    // The corrector asks the director for its state under its own lock: it gets the coefficients outside ours.
    for (const double k : measured) _in.putCoefBrake(k);
}

// Derives the state from the devices while the driver is in control. The checks run in sequence
// and a later one overrides an earlier one: with traction on and the unit braking, the state
// becomes passive and then WaitPerekr. Lap changes nothing here; _lapCheck picks it up.
void BrakerDirector::_followDriver() {
    const int bdu = _in.bduState();
    if (!_in.isTractionFree()) {
        _log("[BrDir] State: passive (tract)");
        m_state = Passive;
    }
    if (bdu == BduBraking) {
        _log("[BrDir] State: wait perekr (state)");
        m_state = WaitPerekr;
    }
    if (bdu == BduRelease) {
        _log("[BrDir] State: wait poezdn (state)");
        m_state = WaitPoezdn;
    }
    // The Passive check keeps a train that simply runs with the brake released from entering
    // WaitFinish.
    if (bdu == BduRunning && m_state != Passive) {
        _log("[BrDir] State: wait finish (state)");
        m_state = WaitFinish;
    }
    m_eState = _electro.isActive() ? EActive : EOff;
}

// Handles one state per pass, so a state entered here is acted on in the next pass. A brake test,
// for example, goes from Passive to WaitStep now and makes its step a pass later.
void BrakerDirector::_stateStep() {
    switch (m_state) {
        case Passive:
            if (_isTest()) m_state = WaitStep;
            break;
        case WaitStep:
            if (_isTest()) {
                _firstStep();
            } else if (_in.x() - kPassed > m_command.x) {
                _setPassive("[BrDir] State: passive (x)");
            } else if (_isBrakingNeeded(m_command.x)) {
                _firstStep();
            } else {
                // The need is forecast anew in each pass, so an armed step is dropped when the
                // speed or the curve no longer asks for it.
                _setPassive("[BrDir] State: passive (no step)");
            }
            break;
        case WaitPerekr:
            _lapCheck();
            break;
        case WaitOtpusk:
            _releaseOrSecondStep();
            break;
        case WaitPoezdn:
            _runningCheck();
            break;
        case WaitFinish:
            _finishOrNewStep();
            break;
        default:
            break;
    }
}

void BrakerDirector::_setPassive(const char* why) {
    _log(why);
    m_state = Passive;
}

void BrakerDirector::_firstStep() {
    const double x = _in.x();
    const double v = _in.v();
    const bool eActive = _electro.isActive();
    // Asked for a brake test too: the question also ends the low-speed warning of the last release refusal.
    bool due = m_logic.isMomentToStartStep(eActive);
    // The early question is put for the place the train reaches while the pressure falls: at 20
    // m/s and a razradkaTime of 5 s, 100 m ahead. An active electric brake rules the early step
    // out.
    if (!due && !_isTest()) due = m_logic.isMomentToEarlyStep(x + _in.razradkaTime() * v, v) && !eActive;
    if (!due && !_isTest()) return;
    _in.updatePzar();
    // The target is the charging pressure less the first step, so 5.0 atm and a step of 0.5 atm
    // give 4.5 atm.
    double p = _in.getPzar() - _in.brakeSettings().firstStep;
    if (m_command.kind == command::TestShallow) p = std::max(p, kShallowTestStep);
    m_p_step = p;
    ++m_stepCount;
    if (!_isAutoPneumatic()) return;
    _in.setPneumoCommand(kStepCommand, p, kSourceAuto);
    const double now = _in.now();
    // Set only from zero, so it marks the start of the whole braking while m_t_step moves with
    // each step. _finishOrNewStep zeroes it for the next braking.
    if (m_t_firstStep == 0.0) m_t_firstStep = now;
    m_t_step = now;
    m_state = WaitPerekr;
    // Kept because the estimates made in lap overwrite the working coefficient.
    m_coefBrake = _in.getCoefBrake();
    m_xv = {x, v};
    _log("[BrDir] State: wait perekr step)");
}

void BrakerDirector::_lapCheck() {
    if (_in.bduState() != BduLap) return;
    m_t_perekr = _in.now();
    // Position, speed and time are taken together at the start of lap, as the starting point from
    // which _estimateCoef measures.
    m_xv = {_in.x(), _in.v()};
    m_state = WaitOtpusk;
    _log("[BrDir] State: wait otpusk (perekr)");
}

void BrakerDirector::_releaseOrSecondStep() {
    if (!_isTest()) _estimateCoef();
    // The second argument is the depth of the present step: 5.0 atm charging pressure and a step
    // to 4.5 atm give 0.5 atm.
    const bool otp = m_logic.isMomentToOtpusk(m_t_step, _in.getPzar() - m_p_step);
    // A deeper step is considered only while release is not due. Once made, it has put the state
    // back to WaitPerekr, so nothing below may run.
    if (!otp && _secondStep()) return;
    if (!_in.isAuto() || !otp) return;
    if (_isTest() && _in.v() > m_command.vEnd) return;  // the test braking goes on
    if (!_electro.isActive() && !_in.isStopped()) _in.play(SoundReleaseByDirector);
    m_p_otpusk = _in.getPzar() + _in.brakeSettings().razradka;
    _in.setPneumoCommand(kReleaseCommand, m_p_otpusk, kSourceAuto);
    // For a brake test this is the only call, as the one at the top leaves tests out.
    _estimateCoef();
    m_state = WaitPoezdn;
    // The pressure at release is the base from which _finishOrNewStep works out a step if braking
    // is needed again.
    m_p_step_final = _in.pers();
    _log("[BrDir] State: wait poezdn (otp cmd)");
}

bool BrakerDirector::_secondStep() {
    if (_in.perekrRemaining() > 0.0) return false;
    if (!_isAutoPneumatic()) return false;
    const auto s = _in.brakeSettings();
    const double now = _in.now();
    const bool want = m_logic.isMomentToSecondStep(m_t_firstStep, _in.getPzar() - m_p_step, m_stepCount);
    // A lap held longer than the longest lap time gets a further step even unasked.
    if (!want && now - m_t_step <= _in.maxPerekrTime()) return false;
    const double P = _in.pers();
    // The step is taken from the measured pressure, not from the last target: 4.5 atm and a second
    // step of 0.3 atm give 4.2 atm, but never below p_minPressure.
    const double pNew = std::max(P - s.secondStep, p_minPressure);
    // The previous reduction has to finish and settle first. With a razradkaTime of 10 s, a
    // further step comes only after more than 15 s. This also holds for a step forced by a long
    // lap.
    if (now - m_t_step <= _in.razradkaTime() + kSecondStepPause) return false;
    if (P <= p_minPressure) return false;
    _in.play(SoundFurtherStep);
    m_p_step = pNew;
    ++m_stepCount;
    _in.setPneumoCommand(kStepCommand, pNew, kSourceAuto);
    m_t_step = now;
    m_state = WaitPerekr;
    _log("[BrDir] State: wait perekr (step2)");
    return true;
}

void BrakerDirector::_runningCheck() {
    if (_in.bduState() != BduRunning) return;
    m_state = WaitFinish;
    _log("[BrDir] State: wait finish (wait poezdn)");
}

// Ends the braking once the pneumatic brake is free, or brakes again out of the release if the
// logic asks for it before that.
void BrakerDirector::_finishOrNewStep() {
    if (_in.isPneumoFree()) {
        m_state = Passive;
        _log("[BrDir] State: passive (finish)");
        // The times must return to zero here, or the next braking would count its duration from
        // the first step of this one.
        m_p_step_final = m_t_perekr = m_t_step = m_t_firstStep = 0.0;
        m_stepCount = 0;
        // After a service braking the coefficient saved at its first step comes back; a brake test's stays.
        if (!_isTest()) _in.setCoefBrake(m_coefBrake);
        // The command is spent: a finished brake test is not repeated.
        m_command = command{};
        return;
    }
    if (!m_logic.isMomentToStepFromOtpusk(m_t_step) || !_isAutoPneumatic()) return;
    const auto s = _in.brakeSettings();
    double next = std::max(m_p_step_final - kStepFromReleaseDecrement, p_minPressure);
    _log("[BrDir] State: ToSecondCycle");
    _log("[BrDir] m_p_step_final = " + si::asString_atm(m_p_step_final, 4, 2, false), logs::All);
    _log("[BrDir] 1 p_nextstep = " + si::asString_atm(next, 4, 2, false), logs::All);
    // Limits the depth of a repeated step. With a final pressure of 4.2 atm the line above gives
    // 3.9 atm, but 5.0 atm charging pressure less steps of 0.3 and 0.5 atm raises it to 4.2 atm.
    next = std::max(next, _in.getPzar() - s.secondStep - s.firstStep);
    _log("[BrDir] 2 p_nextstep = " + si::asString_atm(next, 4, 2, false), logs::All);
    if (_in.pers() <= p_minPressure) {
        _log("[BrDir] p_curPressure < p_minPressure no step", logs::All);
        return;
    }
    _in.play(SoundFurtherStep);
    ++m_stepCount;
    m_p_step = m_p_step_final = next;
    _in.setPneumoCommand(kStepCommand, next, kSourceAuto);
    m_t_step = _in.now();
    m_state = WaitPerekr;
    _log("[BrDir] State: wait perekr (step from otp)");
}

void BrakerDirector::_estimateCoef() {
    if (_electro.isActive() || _in.perekrRemaining() > 0.0) return;
    const auto s = _in.brakeSettings();
    // With 5.0 atm charging pressure and a first step of 0.5 atm the bound is 4.35 atm, and at or
    // below it no estimate is made.
    if (_in.pers() <= _in.getPzar() - s.firstStep - kCoefDeeperThanFirst) return;  // deeper than the first step
    const double now = _in.now();
    const double dt = now - m_t_perekr;
    // In the first 8 s of lap each pass estimates; later only whole seconds divisible by 5 do, so
    // 10 s counts and 12 s does not.
    if (dt >= kCoefEveryStep && util::toInt<long long>(dt) % kCoefEvery != 0) return;
    const auto k = m_logic.estimateCoefBrake(m_xv, now - m_t_firstStep, now - m_t_perekr);
    // Without a movement or a forecast change there is nothing measured to hand on.
    if (!k) return;
    // A service braking applies a value only strictly between 0.4 and 2.0, while a test applies
    // whatever it measured. The corrector's list below gets the value in either case.
    if ((*k > kCoefLow && *k < kCoefHigh) || _isTest()) _in.setCoefBrake(*k);
    m_measuredCoefs.push_back(*k);
}

// Releases at the driver's request without asking the logic whether release is due. The pressure
// is at least 5.4 atm: 5.0 atm plus a razradka of 0.2 atm would give 5.2 atm, so 5.4 atm is
// commanded.
bool BrakerDirector::manualOtpuskBraking() {
    os::Lock lock(m_lock);
    const double p = std::max(_in.getPzar() + _in.brakeSettings().razradka, kManualReleaseMin);
    m_p_otpusk = p;
    _in.setPneumoCommand(kReleaseCommand, p, kSourceManual);
    // A moving train goes on through the release states and can brake again from them; a standing
    // one is done at once.
    if (_in.v() >= kMoving) {
        m_state = WaitPoezdn;
        m_p_step_final = _in.pers();
    } else {
        m_state = Passive;
    }
    _log("[BrDir] Manual OtpuskBraking " + si::asString_atm(p, 4, 2, false), logs::Warn);
    return true;
}

// Stops the electric brake and cancels a pneumatic step that is still waiting. A step already made
// keeps its state and runs on to its release.
void BrakerDirector::resetBraking(bool now) {
    os::Lock lock(m_lock);
    if (_electro.isActive()) {
        _electro.stop(now);
        m_eState = EOff;
    }
    if (m_state == WaitStep) {
        m_state = Passive;
        // A brake test that was waiting for its step is not taken up again.
        m_command = command{};
    }
}

void BrakerDirector::_electroStart() {
    const bool may = _in.isAuto() && _in.isEnabledElectro() && _in.isTractionFree() &&
                     !(_in.light() == LightRedYellow && _in.isEnabledPneumatic()) &&
                     !_electro.prohodimPodVxNaVybege(m_command);
    if (!may) {
        if (!_electro.isActive()) m_eState = EOff;
        return;
    }
    // The state stays EStarting, so the start is tried again in the next pass.
    if (!_mayRunElectroAlongside()) return;  // waits for the pneumatic step or lap to end
    _electro.operate(m_command);
    _electro.resume();
    m_eState = EActive;
}

void BrakerDirector::_electroStop() {
    if (_electro.isActive()) _electro.stop(false);
    m_eState = EOff;
}

void BrakerDirector::_electroOperate() {
    // The electric brake and its state are left as they are here; with automatic driving off,
    // _followDriver has already set the state.
    if (!_in.isAuto() || !_in.isTractionFree()) return;
    if (_in.isEnabledElectro() && !_isTest() && _mayRunElectroAlongside()) {
        if (!_electro.prohodimPodVxNaVybege(m_command)) {
            _electro.operate(m_command);
        } else if (_in.isWeightAbove500t()) {
            // A train above 500 t gives the electric brake up at once; the cases below apply to
            // lighter trains.
            _electroStop();
        } else if (m_state == WaitPoezdn || m_state == WaitFinish) {
            // During a pneumatic release the electric brake stays on, whatever the grade.
            _electro.operate(m_command);
        } else if (_in.isNotDescent(_in.x(), _in.v() * kDescentLookAhead) || _electro.isBelowTarget()) {
            // A descent keeps a light train under the brake, but not one that the brake slows below its target:
            // the least force of the brake can exceed what the grade asks, and the train would come to a stand.
            _electroStop();
        } else if (_in.pcyl() > kPcylHold) {
            _electroStop();
        } else {
            _electro.operate(m_command);
        }
        return;
    }
    // Ending takes two passes: this one asks the brake to stop, and the state becomes EOff once
    // the brake is seen inactive.
    if (_electro.isActive())
        _electro.stop(false);  // a later step finds the brake inactive
    else
        m_eState = EOff;
}

// Counts a step that is still waiting as activity, whereas isBrakingStart does not.
bool BrakerDirector::isBrakingActivity() {
    os::Lock lock(m_lock);
    return m_state != Passive || _electro.isActive();
}

bool BrakerDirector::isBrakingStart() {
    os::Lock lock(m_lock);
    // getState takes m_lock again while it is held here, so the lock has to be re-entrant.
    const int s = getState();
    return s != Passive && s != WaitStep;
}

bool BrakerDirector::isBrakingWaitForPoezdnoe() {
    os::Lock lock(m_lock);
    const int s = getState();
    return s == WaitPoezdn || s == WaitFinish;
}

bool BrakerDirector::isBrakingElectroStart() {
    os::Lock lock(m_lock);
    return _electro.isActive();
}

double BrakerDirector::GetZavysheniePlusFullOtpuskTime() {
    os::Lock lock(m_lock);
    return _in.fullOtpuskTime() + _in.zavyshenieTime();
}

int BrakerDirector::getState() {
    os::Lock lock(m_lock);
    return m_state;
}

int BrakerDirector::getEState() {
    os::Lock lock(m_lock);
    return m_eState;
}

command BrakerDirector::getCommand() {
    os::Lock lock(m_lock);
    return m_command;
}

}  // namespace brake
