/*
 * Runs traction as a state machine on the device's own thread, with operate() as the way in. A
 * task with a speed and a force leads from Passive to Stab, where each cycle steps the regulator,
 * cuts its current to the limits and sends it. A stop request or a control-off answer leads
 * through ExitPrepare and Exit back to Passive. Callers only change shared fields and wake the
 * cycle; the commands themselves go out from the cycle. _t0 times whichever state is present, so
 * every change of state zeroes it.
 */
#include "condevs/traction/traction_2zi5d.h"

#include <algorithm>
#include <cmath>

#include "condevs/params/named_params.h"
#include "condevs/text/si_text.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"

namespace condevs {

namespace {

constexpr double kKmh = 1.0 / 3.6;  // m/s

// Pace of the cycle by state, s.
constexpr double kPassivePeriod = 1.0;
constexpr double kStabPeriod = 0.5;
constexpr double kExitPreparePeriod = 1.0;
constexpr double kExitPeriod = 0.25;

// The product is 90 A.
constexpr double kLowCurrent = 1.2 * 75.0;  // A: below it no traction current flows
constexpr double kLookAheadTime = 10.0;     // s: the load is taken where the train is then

// A distributed-traction master waits at the start for its slaves.
constexpr double kMasterStartSpeed = 1.0 * kKmh;
constexpr double kMasterStartWait = 10.0;         // s
constexpr double kSlavesTractionForce = 50000.0;  // N

// Current limiter.
constexpr double kLightTrainStartTime = 20.0;      // s after the current reached kLowCurrent
constexpr double kLightTrainStartCurrent = 201.0;  // A
constexpr double kStartSpeed = 10.0 * kKmh;
constexpr double kAheadOfMeasured = 50.0;  // A: the set-point never runs further ahead of the largest current

// Winding down.
constexpr double kWindDownStep = 100.0;      // A below the smallest armature current
constexpr double kWindDownStepClimb = 50.0;  // A, on a climb
constexpr double kCurveMargin = 3.0 * kKmh;  // a speed this near a curve needs the fast wind-down
constexpr double kFastWindDownFactor = 0.7;
constexpr double kExitPrepareLimit = 15.0;            // s
constexpr double kExitLimit = 5.0;                    // s
constexpr double kDrivenToZero = 1000000.0 * 1000.0;  // N: a force sum that drives the regulator to zero output

constexpr double kForceTaskFrom = 150.0 * kKmh;  // a target above it is shown as a force task
constexpr double kKiloAmpere = 1000.0;
constexpr std::uint8_t kExtendedMode = 0x40;
constexpr int kMainSwitchSignal = 8;
constexpr double kDefaultMaxI = 1200.0;

// The two answers the cycle tells apart. In Stab another answer changes nothing: the next cycle
// sends a fresh set-point.
enum Answer : int { Ok = 0, ControlOff = 3 };

std::string timeOfDay() {
    return util::signedTimeToString(os::dayTime(), 0, false, true, true);
}

logs::CLogStream& log() {
    return logs::get(logs::Tract);
}

bool enabled(logs::Level level) {
    return logs::isEnabled(logs::Tract, level);
}

// The text is built before the level is checked here, so callers with costly texts ask enabled()
// first.
void trace(const std::string& text) {
    if (enabled(logs::Trace)) log() << logs::Trace << timeOfDay() << " " << text << std::endl;
}

void debug(const std::string& text) {
    if (enabled(logs::Debug)) log() << logs::Debug << timeOfDay() << " Traction2ZI5D::" << text << std::endl;
}

std::string speed(double v, int width, int precision) {
    return util::speedToString(v, width, precision, true);
}

std::string kN(double force, int width) {
    return si::asString_kN(force, width, 0, true);
}

std::string amps(double current, int width) {
    return si::asString(current, width, 0, true);
}

// A current for the cab display: in kA with one decimal from 1000 A on.
std::string displayCurrent(double current) {
    return current >= kKiloAmpere ? si::asString(current / kKiloAmpere, 3, 1, true) : si::asString(current, 3, 0, true);
}

// Zero in either value is enough. NaN and infinity count as a stop too, so they never reach the
// regulator as a task.
bool isStopRequest(double v, double maxForce) {
    return v == 0.0 || maxForce == 0.0 || !std::isfinite(v) || !std::isfinite(maxForce);
}

double cFtMax() {
    return tractionRegParams()[TractionRegParams::cFtMax];
}

}  // namespace

// _sampledSpeed is declared ahead of _regulator and is therefore initialised before the regulator
// is handed it.
Traction2ZI5D::RegulatorHolder::RegulatorHolder(ForceRegulatorPort& regulator, TractionDeviceIo& io)
    : _io(io), _regulator(regulator, _sampledSpeed) {}

void Traction2ZI5D::RegulatorHolder::start(double v, double F) {
    _sampledSpeed = _io.v();
    _regulator.start(v, F);
    _fmax = F;
}

void Traction2ZI5D::RegulatorHolder::setTask(double v, double F, double maxI) {
    _regulator.setTask(v, F, maxI);
    _fmax = F;
}

// The speed is sampled first because the regulator reads the sample, not the sensor. The outputs
// are kept so that the getters and texts can show the last step without stepping the regulator
// again.
bool Traction2ZI5D::RegulatorHolder::step(double forceSum) {
    _sampledSpeed = _io.v();
    const Regulator::Output out = _regulator.step(forceSum);
    _ubau = out.ubau;
    _op = out.op;
    return _ubau <= 0.01;
}

// _v starts at 0, which counts as a stop request, so the device stays in Passive until operate()
// brings a real task.
Traction2ZI5D::Traction2ZI5D(int priority, std::uint32_t stackSize, TractionDeviceIo& io, ForceRegulatorPort& regulator)
    : LoopProcess(priority, "Engine2ZI5D", stackSize, 9), _io(io), _maxForce(cFtMax()), _holder(regulator, io) {
    // Comes last, when all members are built, because a driver thread may deliver an event from
    // here on.
    driver::registerListener(this);
}

Traction2ZI5D::~Traction2ZI5D() {
    // Has to happen in this destructor: the process runs code() of this class and uses its
    // members, which are gone by the time the base destructor runs.
    shutdown();
}

void Traction2ZI5D::shutdown() {
    driver::removeListener(this);
    if (!isRunning()) return;
    // The stop request is made before the events are set, so a thread that wakes finds it and
    // leaves instead of waiting again.
    stop();
    _stopWake.set();
    _wake.set();
    join(-1.0);
    _stopWake.reset();
}

template <class Condition>
bool Traction2ZI5D::_waitFor(Condition condition) {
    for (;;) {
        // The event is reset before the condition is tested. A flag set after the test then leaves
        // the event set and wait() returns at once; resetting after the test could lose that
        // wake-up.
        _wake.reset();
        if (condition()) return true;
        if (isStopRequested()) return false;
        _wake.wait();
    }
}

double Traction2ZI5D::_period(State state) const {
    switch (state) {
        case State::Passive:
            return kPassivePeriod;
        case State::Stab:
            return kStabPeriod;
        case State::ExitPrepare:
            return kExitPreparePeriod;
        case State::Exit:
            return kExitPeriod;
    }
    return kPassivePeriod;
}

void Traction2ZI5D::code() {
    // The pause stands ahead of the two waits, so a task that arrives while the thread is blocked
    // in them is served without a further pause. Its length follows the state before the pause.
    _stopWake.waitFor(_period(state()));
    if (isStopRequested()) return;
    if (enabled(logs::Trace)) trace("_processIteration() " + statusText());
    // A deactivated device passes this wait until it is back in Passive, so a wind-down that has
    // begun still runs to its end.
    if (!_waitFor([this] { return _active || state() != State::Passive; })) return;
    if (!_waitFor([this] { return _task.load(); })) return;

    // Taken only after the waits: operate() needs the same lock to set the flag that the second
    // wait is for.
    os::Lock lock(_lock);
    switch (_state) {
        case State::Passive:
            _stepPassive();
            break;
        case State::Stab:
            _stepStab();
            break;
        case State::ExitPrepare:
            _stepExitPrepare();
            break;
        case State::Exit:
            _stepExit();
            break;
    }
}

void Traction2ZI5D::_stepPassive() {
    // A stop request leaves one of the two at 0 (switching off sends 0 and 1000000) or not a number: only a task
    // with both starts.
    if (isStopRequest(_v, _maxForce)) return;
    const double now = _io.now();
    if (_t0 == 0.0) _t0 = now;
    const double x = _io.x();
    const double v = _io.v();
    // The wait ends as soon as one condition fails. With 60 kN from the slaves after 4 s the
    // master starts in that cycle, and after 10 s it starts whatever they give.
    if (_io.isRtMaster() && !_io.isProfileFractureAhead(x, v) && v < kMasterStartSpeed &&
        now - _t0 < kMasterStartWait && _io.remoteTraction() < kSlavesTractionForce)
        return;  // the slaves take up their traction first
    // Starts the regulator and makes a first step, but sends nothing; the first command goes out
    // in the next cycle, from Stab.
    _holder.start(_v, _maxForce);
    _holder.step(_io.forceSum(x, v));
    _state = State::Stab;
    _t0 = 0.0;
}

bool Traction2ZI5D::_isLowCurrent() {
    return _io.iarmMax() < kLowCurrent;
}

void Traction2ZI5D::_stepStab() {
    // While the current is below 90 A the timer restarts every cycle, so now - _t0 is the time
    // since the current last was that low. _limitCurrent() measures the light-train start by it.
    if (_isLowCurrent()) _t0 = 0.0;
    if (_t0 == 0.0) _t0 = _io.now();
    const double x = _io.x();
    const double v = _io.v();
    // At 15 m/s the grade and resistance are taken 150 m ahead, with the present speed.
    _holder.step(_io.forceSum(x + kLookAheadTime * v, v));
    const double u = std::max(_holder.ubau(), 0.0);
    const double c = _limitCurrent(u);
    // A stage given with the task goes out as it is. With 0 the regulator chooses, up to maxFr():
    // a choice of 3 with a maximum of 2 sends 2.
    const int stage = _op != 0 ? _op : std::min(_holder.op(), _io.maxFr());
    if (_send(c, stage) == ControlOff) {
        _io.alarmControlOff();
        if (enabled(logs::Warn))
            log() << logs::Warn << timeOfDay() << "Traction2ZI5D driver::CAR_CONTROL_OFF" << std::endl;
        _state = State::ExitPrepare;
        _t0 = 0.0;
    }
}

// The smallest limit wins. In automatic driving at 20 m/s, past the light-train start, a regulator
// output of 600 A with iUstDangerous 500, iUst 450, _maxI 400 and a measured 300 A gives 350 A. In
// manual driving only the last two limits apply.
double Traction2ZI5D::_limitCurrent(double u) {
    const double v = _io.v();
    if (_io.isAuto()) {
        // A light train is held back while traction takes up, unless it stands on a climb.
        if (!_io.isWeightAbove500t() && _io.now() - _t0 < kLightTrainStartTime && v > kStartSpeed &&
            _io.isNotClimb(_io.x()))
            u = std::min(u, kLightTrainStartCurrent);
        u = std::min(u, _io.iUstDangerous());
        u = std::min(u, v > kStartSpeed ? _io.iUst() : _io.iUstStart());
    }
    u = std::min(u, _maxI);
    // Makes the current rise in steps: from 0 A measured at most 50 A is asked for, and the next
    // set-point can grow only once the armature current has followed.
    return std::min(u, _io.iarmMax() + kAheadOfMeasured);
}

int Traction2ZI5D::_send(double current, int stage) {
    // The stage travels as one byte, so it must lie within 0..255 to arrive unchanged.
    return _io.setTraction(current, static_cast<std::uint8_t>(stage));
}

// Brings only the regulator to zero, so that ubau() follows the wind-down. The current sent
// meanwhile comes from the measured armature current.
void Traction2ZI5D::_withdrawAndStep() {
    _holder.setTask(0.0, 0.0, 0.0);
    _holder.step(kDrivenToZero);
}

void Traction2ZI5D::_stepExitPrepare() {
    const double now = _io.now();
    if (_t0 == 0.0) _t0 = now;
    _withdrawAndStep();
    trace("_processIteration() case exit_prepare");
    const double x = _io.x();
    const double v = _io.v();
    // With a smallest armature current of 400 A the gentle way asks for 300 A, or 350 A on a
    // climb; the fast way takes 0.7 of that, 210 or 245 A. Below one step the result is held at 0.
    const double step = _io.isNotClimb(x) ? kWindDownStep : kWindDownStepClimb;
    const double r = std::max(_io.iarmMin() - step, 0.0);
    // Gentle needs automatic driving, at least 90 A and more than 3 km/h of distance from both
    // curves. It repeats each cycle with a newly measured current, so the current falls step by
    // step until one of these fails.
    const bool gentle = !_isLowCurrent() && _io.isAuto() && std::abs(v - _io.coastingCurve(x)) > kCurveMargin &&
                        std::abs(v - _io.brakingCurve(x)) > kCurveMargin;
    if (gentle) {
        (void)_send(r, 0);
        return;
    }
    const int answer = _send(kFastWindDownFactor * r, 0);
    if (answer != Ok && enabled(logs::Warn))
        log() << logs::Warn << " Traction2ZI5D::_processIteration() case exit_prepare: reset traction failed"
              << std::endl;
    // Only the fast way leaves this state: at once when its command is accepted, otherwise when 15
    // s have passed since the state began, gentle cycles included.
    if (answer == Ok || now - _t0 > kExitPrepareLimit) {
        _state = State::Exit;
        _t0 = 0.0;
    }
}

void Traction2ZI5D::_stepExit() {
    const double now = _io.now();
    if (_t0 == 0.0) _t0 = now;
    trace("_processIteration() case exit:");
    // Either sign is enough to count traction as off, and the time limit then plays no part.
    if (_isLowCurrent() || !_io.isTractionScheme()) {
        if (_holder.ubau() > 0) _withdrawAndStep();
        _toPassive();
        return;
    }
    // In automatic driving zero current is sent again every 0.25 s for up to 5 s. In manual
    // driving the device goes to Passive at once.
    if (_io.isAuto() && now - _t0 < kExitLimit) {
        (void)_send(0.0, 0);
        if (enabled(logs::Debug))
            log() << logs::Debug << timeOfDay() << " Traction2ZI5D::_processIteration() case exit: TRACTION! "
                  << util::signedTimeToString(now - _t0, 0, false, true, false) << std::endl;
        return;
    }
    _toPassive();
}

void Traction2ZI5D::_toPassive() {
    _state = State::Passive;
    _t0 = 0.0;
    if (!_io.isAuto() && !_io.isSlaveManualControl()) _io.controlOff();
    // Blocks the cycle at its second wait in code() until operate() sets the flag again.
    _task = false;
    trace("_processIteration() case exit: to passive");
}

bool Traction2ZI5D::activate() {
    if (enabled(logs::Debug))
        debug("activate() m_state" + stateName() + " v = " + speed(_v, 5, 1) + " max_force = " + kN(_maxForce, 4));
    // Opens only the first wait of the cycle; without a task the second one still holds it.
    _active = true;
    _wake.set();
    return true;
}

void Traction2ZI5D::deactivate() {
    os::Lock lock(_lock);
    if (enabled(logs::Debug)) debug("deactivate() m_state " + stateName());
    // Must come before _active is cleared, since operate() refuses everything on an inactive
    // device. The lock held across both keeps another caller's task from slipping in between;
    // operate() takes it again, which the re-entrant mutex allows.
    operate(0.0, 0.0, 0, kDefaultMaxI);
    _active = false;
}

void Traction2ZI5D::reset() {
    if (enabled(logs::Trace)) trace("_reset() " + stateName());
    operate(0.0, 0.0, 0, kDefaultMaxI);
}

bool Traction2ZI5D::operate(double v, double maxForce, int op, double maxI) {
    os::Lock lock(_lock);
    if (!_active) return false;
    // Logged before the fields change, so statusText() still shows the former task beside the new
    // one. A task repeated with the same values is not logged.
    if (enabled(logs::Debug) && (v != _v || maxForce != _maxForce || op != _op || maxI != _maxI))
        debug("operate() v = " + speed(v, 5, 1) + " max_force = " + kN(maxForce, 4) + " Op = " + std::to_string(op) +
              " maxI = " + amps(maxI, 4) + statusText());

    if (isStopRequest(v, maxForce)) {
        _v = v;
        _maxForce = maxForce;
        // The stage and current limit that come with a stop request are not used: the stage goes
        // back to automatic choice and the limit to the regulator parameter.
        _op = 0;
        _maxI = tractionRegParams()[TractionRegParams::cIarmMax];
        switch (_state) {
            case State::Stab:
                // The wind-down timer starts once, here: repeated stop requests must not hold it off.
                _t0 = 0.0;
                [[fallthrough]];
            case State::ExitPrepare:
                _holder.setTask(0.0, 0.0, 0.0);
                _state = State::ExitPrepare;
                _task = true;
                _wake.set();
                trace("operate() onOperate sbros " + stateName());
                break;
            case State::Passive:
                _t0 = 0.0;  // a task that never started leaves no master wait behind
                break;
            // Exit goes on to Passive by itself, and the stored stop values then keep the device
            // there.
            case State::Exit:
                break;
        }
        return true;
    }

    // Only a change reaches the regulator, so a caller may repeat its task freely. After a stop _v
    // or _maxForce differs, so the same task counts as new again.
    if (v != _v || maxForce != _maxForce || op != _op || maxI != _maxI) {
        _v = v;
        _maxForce = maxForce;
        _op = op;
        _maxI = maxI;
        _holder.setTask(v, std::min(maxForce, cFtMax()), maxI);
    }
    _task = true;
    _wake.set();
    return true;
}

bool Traction2ZI5D::isFree() {
    os::Lock lock(_lock);
    // False during the whole wind-down, not just while regulating.
    return _state == State::Passive;
}

Traction2ZI5D::State Traction2ZI5D::state() {
    os::Lock lock(_lock);
    return _state;
}

double Traction2ZI5D::GetUBau() {
    os::Lock lock(_lock);
    return _holder.ubau();
}

int Traction2ZI5D::GetOp() {
    os::Lock lock(_lock);
    return _holder.op();
}

double Traction2ZI5D::GetFMax() {
    os::Lock lock(_lock);
    return _holder.fmax();
}

std::array<std::uint8_t, 3> Traction2ZI5D::getStatusRecord() {
    os::Lock lock(_lock);
    return _statusRecord;
}

void Traction2ZI5D::setTractionTest(int value) {
    os::Lock lock(_lock);
    _tractionTest = value;
}

int Traction2ZI5D::getTractionTest() {
    os::Lock lock(_lock);
    return _tractionTest;
}

void Traction2ZI5D::evDriverCriticalError(int code, std::string text) {
    {
        os::Lock lock(_lock);
        if (enabled(logs::Warn)) {
            // An event that follows the main-switch signal is not logged, so a run of 8, 8, 8
            // leaves one line. Traction is withdrawn each time all the same.
            if (!_lastErrorWasMainSwitch)
                log() << logs::Warn << timeOfDay() << " Traction2ZI5D::evDriverCriticalError m_state " << stateName()
                      << " v = " << speed(_io.v(), 4, 1) << "id = " << code << " " << text << " " << std::endl;
            _lastErrorWasMainSwitch = code == kMainSwitchSignal;
        }
    }
    reset();
}

std::string Traction2ZI5D::asString() {
    os::Lock lock(_lock);
    if (_state == State::Passive && _holder.ubau() == 0.0)
        return _io.isTractionScheme() ? std::string("ВЫБ"_cp) : std::string("выб"_cp);
    std::string text;
    // With the mode bit set the regulator's wish stands ahead of the measured values: 350 A at
    // stage 1 against 1240 A at stage 2 reads "350:1->1.2:2A", without it "1.2:2A". Stage 0 is
    // left out.
    if (_io.userMode() & kExtendedMode) {
        text += displayCurrent(_holder.ubau());
        if (_holder.op() > 0) text += ":" + std::to_string(_holder.op());
        text += "->";
    }
    text += displayCurrent(_io.iMax());
    const int reported = _io.reportedStage();
    if (reported > 0) text += ":" + std::to_string(reported);
    return text + "A";
}

std::string Traction2ZI5D::stateText() {
    os::Lock lock(_lock);
    switch (_state) {
        case State::Passive:
            return std::string("выбег"_cp);
        case State::Stab:
            // A target of 200 km/h shows the maximum force, one of 80 km/h the speed.
            if (_v > kForceTaskFrom) return std::string("сила"_cp) + kN(_maxForce, 3) + std::string("кН"_cp);
            return std::string("ск. "_cp) + speed(_v, 2, 0) + std::string("км/ч"_cp);
        case State::ExitPrepare:
            return std::string("вых.подг."_cp);
        case State::Exit:
            return std::string("выход"_cp);
    }
    return std::string("неопр"_cp);
}

// The names are padded to nine characters, and "stab " with its four-wide number is as long, which
// keeps the log columns in line.
std::string Traction2ZI5D::stateName() {
    os::Lock lock(_lock);
    switch (_state) {
        case State::Passive:
            return "passive  ";
        case State::Stab:
            return _v > kForceTaskFrom ? "stab " + kN(_maxForce, 4) : "stab " + speed(_v, 4, 1);
        case State::ExitPrepare:
            return "ext_prep ";
        case State::Exit:
            return "exit     ";
    }
    return "undef    ";
}

// Takes the lock once for the whole text, so the fields belong to one moment of the cycle;
// stateName() locks again inside it.
std::string Traction2ZI5D::statusText() {
    os::Lock lock(_lock);
    return " m_state " + stateName() + (_io.isAuto() ? " AUTO " : " MANUAL ") + " m_v= " + speed(_v, 4, 1) +
           " v_f= " + speed(_io.v(), 4, 1) + " getUBau= " + amps(_holder.ubau(), 4) +
           " getIUstDangerous= " + amps(_io.iUstDangerous(), 4) + " getIUst= " + amps(_io.iUst(), 4) +
           " m_maxI= " + amps(_maxI, 4) + " Op_reg= " + std::to_string(_holder.op()) +
           " Op_f= " + std::to_string(_io.reportedStage()) + " force_max= " + kN(_maxForce, 3) +
           " force_real= " + kN(_io.tractionForce(), 3);
}

}  // namespace condevs
