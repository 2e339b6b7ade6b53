/*
 * Runs a once-a-second process that watches for coasting with the brakes released and compares the
 * speed then measured with a forecast from the same start point. The ratio becomes a correction
 * coefficient, is averaged in a window of recent samples and, when it departs enough, is handed to
 * the integrator, after which the curves may be recalculated. Each step goes through three stages:
 * readInputs() asks the neighbours without the corrector's lock, _step() decides and logs under
 * `_guard`, and _apply() calls the integrator and storage once the lock is released. Brake samples
 * arrive from outside through addBrakeSample() and share the window type and the logs. The facade
 * functions at the end reach the single object through withCorrector(), so it cannot be destroyed
 * in the middle of a call.
 */
#include "integrator/corrector/corrector.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "facades/brake.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "facades/ui.h"
#include "facades/virtrt.h"
#include "integrator/motion/motion.h"
#include "kernel/files/file_faults.h"
#include "kernel/logs/log_stream.h"
#include "kernel/logs/lost_lines.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/settings/paths.h"
#include "kernel/sync/lock.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"
#include "platform/files.h"
#include "storage/limits/vlims.h"

namespace {

// Speeds are held in m/s throughout, so km/h limits are converted here: kmh(40.0) is about 11.1.
constexpr double kmh(double v) {
    return v / 3.6;
}

constexpr double kWaitStep = 1.0;                   // s between steps
constexpr double kRunLogSpeed = kmh(40.0);          // run-log lines only above this speed…
constexpr double kFollowerRunLogSpeed = kmh(10.0);  // …or this one, following in a virtual coupling
constexpr std::uint8_t kRunLogModeBit = 0x20;
constexpr double kCoastingCurrent = 75.0;        // A: above it the motors still pull or brake
constexpr double kReleasedCylinder = 40000.0;    // Pa
constexpr double kNormalPersLow = 475000.0;      // Pa
constexpr double kNormalPersHigh = 555000.0;     // Pa
constexpr double kSpeedJump = kmh(2.5);          // m/s between two steps
// The distance covered in one 1 s step at 100 km/h, about 27.8 m.
constexpr double kCoordJump = kmh(100.0) * 1.0;  // m between two steps
constexpr double kMeasureSpeedMargin = kmh(1.0);
constexpr double kRecalcDeparture = 0.05;  // of the coefficient: the curves follow a larger change
constexpr double kConsistentSpread = 0.05;
constexpr double kRecupLogForce = 10000.0;  // N
constexpr const char* kCorrectionLog = "correct.log";
constexpr const char* kRunLog = "r_calc.log";

/// The one corrector; `slotLock` guards the pointer (start and destruction against the callers of the facade) and
/// is taken before the corrector's own lock.
std::unique_ptr<Corrector>& instance() {
    static std::unique_ptr<Corrector> corrector;
    return corrector;
}

os::CMutex& slotLock() {
    static os::CMutex mutex("corrector");
    return mutex;
}

/// Calls f on the corrector under the pointer's lock, or answers `none` without one.
template <class R, class F>
R withCorrector(R none, F&& f) {
    // The lock stays held while f runs, which keeps destroy() from deleting the object under the
    // caller. `none` also fixes the return type, so operations without a result return a dummy 0.
    os::Lock lock(slotLock());
    return instance() ? f(*instance()) : none;
}

std::string right(std::string_view text, int width) {
    // The width is a minimum: longer text is not cut and pushes the columns after it. The
    // precision is the view's own size because a string_view need not end with a NUL.
    return util::format("%*.*s", width, static_cast<int>(text.size()), text.data());
}

std::string left(std::string_view text, int width) {
    return util::format("%-*.*s", width, static_cast<int>(text.size()), text.data());
}

// Shows a coefficient as whole hundredths without a decimal point: 1.07 is printed as "107".
std::string hundredths(double value, int width) {
    return right(std::to_string(util::round(value * 100.0)), width);
}

std::string number(double value, int width, int precision) {
    return right(util::floatToString(value, width, precision, false), width);
}

std::string hms(double seconds) {
    // The fraction of a second is dropped and the hours wrap at a day: 90061 s gives 01:01:01.
    const long long s = util::toInt<long long>(seconds);
    return util::format("%02lld:%02lld:%02lld", (s / 3600) % 24, (s / 60) % 60, s % 60);
}

std::string dateLine() {
    // On an EKS controller the line is a fixed text and the clock is not read.
    if (kernel::isEksController()) return "1.1.2002\n";
    const platform::LocalTime now = os::getLocalTime();
    return util::format("%d.%d.%d\n", now.day, now.month, now.year);
}

std::string runHeader(bool follower) {
    // The columns and widths here must stay in step with runDataLine(), including the five extra
    // ones of a follower, or the headings no longer stand over their values.
    std::string h = right("Time", 9) + "\t" + right("Km", 9) + "\t" + right("a_real", 8) + "\t" + right("a_calc", 8) +
                    "\t" + right("F", 8) + "\t" + right("V", 8) + "\t" + right("AP", 8) + "\t";
    if (follower)
        h += right("fV", 8) + "\t" + right("fDist", 9) + "\t" + right("fA", 8) + "\t" + right("fF", 8) + "\t" +
             right("fAlsn", 8) + "\t";
    return h + "\n";
}

std::string correctionHeader() {
    return right("Time", 9) + "\t" + right("Pos", 4) + "\t" + right("dT", 4) + "\t" + right("Vr-Vc", 4) + "\t" +
           left("st", 5) + " " + right("Kv", 3) + "   " + right("Kt", 3) + "  " + right("Kb", 3) + "\n";
}

/// Appends to a log of the log directory; a file that cannot be opened is skipped.
class LogFile {
public:
    explicit LogFile(const char* name) : _path(kernel::getPath(kernel::kPathLogs) + name) {
        _open = _file.open(_path, platform::fs::File::Mode::Append);
        // A failed open is reported at this point because write() then drops its text silently.
        if (!_open) kernel::noteLogWrite(_path, false);
    }
    bool isOpen() const { return _open; }
    /// Open and empty: begun now, or deleted since the last line (the service menu's log deletion).
    bool isBegunAnew() const { return _open && _file.size() == std::uint64_t{0}; }
    void write(std::string_view text) {
        if (_open) logs::appendLogText(_file, _path, text);
    }

private:
    std::string _path;
    platform::fs::File _file;
    bool _open = false;
};

/// Begins the run log with its date line and one header when this is its first write of the program run (`first`,
/// cleared here) or the file is new (the service menu deletes the logs), whichever write comes first: never a bare
/// header or data line. @return whether it wrote them
bool beginRunLog(LogFile& run, bool follower, bool& first) {
    // When the file did not open, `first` stays set, so the next successful open still begins the
    // log with its date and header.
    if (!run.isOpen() || !(first || run.isBegunAnew())) return false;
    run.write(dateLine());
    run.write(runHeader(follower));
    first = false;
    return true;
}

std::string runDataLine(double x, double v) {
    const double recup = sensors::recup::FCurRecup();
    double force = 0.0, expected = 0.0;
    // Above 10 kN of recuperation the line shows the braking side: the force is made negative
    // whatever the sign of the reading, and the expected acceleration comes from the brake. For
    // 25000 N the F column reads -25. Otherwise traction supplies both values.
    if (std::abs(recup) > kRecupLogForce) {
        force = -std::abs(recup);
        expected = brake::expectedAccel();
    } else {
        force = sensors::traction::FCurTraction();
        expected = tractor::getTheorAccel();
    }
    std::string line =
        right(hms(os::dayTime()), 9) + "\t" + right(storage::formatKmPiket(storage::FindKmPiketByCoord(x)), 9) + "\t" +
        number(sensors::dps::a(), 8, 2) + "\t" + number(expected, 8, 2) + "\t" + number(force / 1000.0, 8, 0) + "\t" +
        number(v * 3.6, 8, 1) + "\t" + right(controller::isAuto() ? "A" : "M", 8) + "\t";
    if (virtrt::virtrtslave())
        line += number(virtrt::forwardTrainV() * 3.6, 8, 1) + "\t" + number(virtrt::forwardTrainDist() / 1000.0, 9, 1) +
                "\t" + number(virtrt::forwardTrainA(), 8, 2) + "\t" + number(virtrt::forwardTrainF() / 1000.0, 8, 0) +
                "\t" + right(sensors::alsn::lightAsString(virtrt::forwardTrainAlsnLight()), 8) + "\t";
    return line + "\n";
}

}  // namespace

// --- Window --------------------------------------------------------------------------------------------------------

bool Corrector::CoefWindow::add(double s) {
    // The limits are taken from the mean before this sample, so one outlier can neither enter nor
    // widen the range. The finiteness test is needed because a NaN would pass every comparison
    // after it. A refused sample changes nothing in the window.
    if (!std::isfinite(s) || s > upperFactor * mean || s < lowerFactor * mean || s < 0.0) return false;
    // Moves the samples one place towards the end and drops the oldest, so index 0 holds the
    // newest. The copy runs backward because source and target overlap.
    std::copy_backward(samples.begin(), samples.end() - 1, samples.end());
    samples[0] = s;
    double sum = 0.0;
    int n = 0;
    // A zero marks a slot not yet filled and is left out of both the mean and the spread.
    for (double k : samples)
        if (k != 0.0) {
            sum += k;
            ++n;
        }
    mean = n > 0 ? sum / n : 1.0;
    // With fewer than three samples the spread is set to 1.0, which needsUpdate() cannot take for
    // a consistent window. Example: 1.0, 1.1 and 1.2 have the mean 1.1 and squares summing to
    // 0.02, so the spread is 0.141 / 2, about 0.07.
    if (n >= 3) {
        double squares = 0.0;
        for (double k : samples)
            if (k != 0.0) squares += (mean - k) * (mean - k);
        // The root of the sum, then divided by n − 1, as the screens have always shown it.
        spread = std::sqrt(squares) / (n - 1);
    } else {
        spread = 1.0;
    }
    return true;
}

// --- Process -------------------------------------------------------------------------------------------------------

Corrector::Corrector() : LoopProcess(-1, "Corrector", 0x28000, 29) {}

Corrector::~Corrector() {
    // The process is stopped here, while the members that code() works on still exist; they are
    // destroyed after this body ends.
    terminate();
}

void Corrector::code() {
    _tick.waitFor(kWaitStep);
    step(readInputs());
}

Corrector::Inputs Corrector::readInputs() {
    Inputs in;
    in.t = os::time();
    in.x = sensors::dps::x();
    in.v = sensors::dps::v();
    in.pcyl = sensors::pressure::Pcyl(consts::OwnSection);
    in.pers = sensors::pressure::Pers();
    in.automatic = controller::isAuto();
    in.directorBraking = brake::isBrakingStart();
    in.shunting = controller::isShuntingMode();
    in.rtSlave = rt::isSlave();
    // The master looks at the slave's state and the slave at the master's command. When isOff()
    // holds, the flag keeps the default given by Inputs.
    if (!rt::isOff()) {
        const std::string partner = rt::isMaster() ? rt::slaveStateText() : rt::masterCommandText();
        in.partnerCoasting = partner == "выб"_cp;
    }
    in.tractionFree = condevs::traction::isFree();
    in.iMax = sensors::current::IMax();
    in.iarmMax = sensors::current::IarmMax();
    in.valve = sensors::kkm::position();
    in.runLogMode = (ui::getMode() & kRunLogModeBit) != 0;
    in.follower = virtrt::virtrtslave();
    in.kv = integrator::getCoefVybeg();
    in.kt = integrator::getCoefTraction();
    in.kb = integrator::getCoefBrake();
    // Built at every step, written or not, so that _writeRunLine() needs no sensor calls while
    // `_guard` is held.
    in.runLine = runDataLine(in.x, in.v);
    return in;
}

Corrector::Outcome Corrector::step(const Inputs& in) {
    Outcome outcome;
    {
        // The inner block ends the lock before _apply(), so the integrator's setter and the curve
        // recalculation are never called from a step with `_guard` held.
        os::Lock lock(_guard);
        outcome = _step(in);
    }
    _apply(outcome);
    return outcome;
}

void Corrector::_apply(const Outcome& outcome) {
    // The coefficient goes first, so that a recalculation in the same step finds the new value in
    // place.
    if (outcome.writeKv) integrator::setCoefVybeg(outcome.kv);
    if (outcome.recalcCurves) storage::recalcIntegratorCurves(false, 0.0, 0.0);
}

Corrector::Outcome Corrector::_step(const Inputs& in) {
    Outcome out;
    const bool braked = _isBrakeApplied(in);
    // The run log is handled before the checks below, so it goes on while the corrector is
    // disabled, on a slave and in shunting. Steps that do not qualify just mark a gap.
    if (_logging || in.runLogMode) {
        if (in.automatic && !braked && in.v > (in.follower ? kFollowerRunLogSpeed : kRunLogSpeed))
            _writeRunLine(in);
        else
            _runGap = true;
    }
    // Logging alone keeps the measurement going on a disabled corrector or a slave; in those cases
    // samples fill the window but no coefficient is written.
    if (!_logging && (!_enabled || in.rtSlave)) {
        _resetMeasurement();
        return out;
    }
    if (in.shunting || in.v < kMinSpeed) {
        _resetMeasurement();
        return out;
    }
    const si::xv p{in.x, in.v};
    // Must come before the measurement, because add() judges a sample against the window's mean.
    _seedWindows(in);
    const bool coasting = _isCoasting(in);
    // Idle waits for coasting, Settling lets the train run on for kSettleTime, and Measuring then
    // starts from a fresh time and point. Losing the coasting state while settling goes straight
    // back to Idle without a sample.
    switch (_state) {
        case State::Idle:
            if (coasting && !braked) _startMeasurement(State::Settling, in.t, p);
            break;
        case State::Settling:
            if (!coasting || braked || _isJump(p))
                _resetMeasurement();
            else if (in.t - _stateStart > kSettleTime)
                _startMeasurement(State::Measuring, in.t, p);
            break;
        case State::Measuring: {
            // Refreshes the estimate and the speed error that statusText() and the correction log
            // show while the measurement is still running.
            if (_logging) _coastEstimate = _estimateCoefVybeg(in.t, p);
            // The margin ends the measurement 1 km/h above kMinSpeed. Without it a slowing train
            // would meet the speed check at the top of _step(), which discards the measurement
            // without taking a sample.
            const bool goesOn = coasting && !braked && in.t - _stateStart <= kMaxMeasureTime &&
                                in.v >= kMinSpeed + kMeasureSpeedMargin && !_isJump(p);
            if (goesOn) break;
            if (in.t - _stateStart > kMinMeasureTime)
                out.sampleAccepted = _coastWindow.add((_estimateCoefVybeg(in.t, p) + _coastWindow.mean) / 2.0);
            // After an accepted sample the reset waits until the end of the step, because the
            // correction log line still reads the state and its start time.
            if (!out.sampleAccepted) _resetMeasurement();
            break;
        }
    }
    // The early returns above skip this, which does no harm: they leave the state Idle, and an
    // Idle step stores the point before any later step tests for a jump.
    _lastPoint = p;
    if (out.sampleAccepted) {
        if (_enabled) {
            if (!in.rtSlave) {
                if (needsUpdate(_coastWindow, in.kv)) {
                    out.writeKv = true;
                    out.kv = _coastWindow.mean;
                }
                // The curves follow every departure of the window from the coefficient in use, written or not.
                out.recalcCurves = std::abs(in.kv - _coastWindow.mean) > kRecalcDeparture;
            }
            _writeCorrectionLog(false, in.t);
        }
        // A sample taken while the corrector is off (logging only) ends the measurement as well.
        _resetMeasurement();
    }
    return out;
}

void Corrector::_startMeasurement(State s, double t, si::xv p) {
    _stateStart = t;
    _startPoint = p;
    _state = s;
}

void Corrector::_resetMeasurement() {
    // The log line must come before the fields are cleared, since it reports the state and how
    // long it lasted.
    if (_state == State::Measuring)
        logs::get(logs::Corrc) << logs::Debug << hms(os::time()) << "\t_set_entry_null() " << _stateText(os::time())
                               << std::endl;
    _stateStart = 0.0;
    _startPoint = {};
    _state = State::Idle;
}

void Corrector::_seedWindows(const Inputs& in) {
    // Until a window has its first sample, its mean follows the coefficient in use, so the
    // acceptance range of add() is centred on the value being corrected. Afterwards the samples
    // alone determine the mean.
    if (_coastWindow.samples[0] == 0.0) _coastWindow.mean = in.kv;
    if (_tractionWindow.samples[0] == 0.0) _tractionWindow.mean = in.kt;
    if (_brakeWindow.samples[0] == 0.0) _brakeWindow.mean = in.kb;
}

bool Corrector::_isCoasting(const Inputs& in) {
    // Magnitudes are compared, so current in either direction, pulling or braking, rules out
    // coasting.
    return in.partnerCoasting && in.tractionFree && std::abs(in.iMax) < kCoastingCurrent &&
           std::abs(in.iarmMax) < kCoastingCurrent;
}

bool Corrector::_isBrakeApplied(const Inputs& in) {
    // The brake counts as released only when every condition holds; one doubtful reading is enough
    // for "applied". The braking flag matters in automatic mode alone, and a valve without data
    // does not by itself count as braking. A NaN pressure fails its comparison and therefore reads
    // as applied.
    const bool released = (!in.automatic || !in.directorBraking) && in.pcyl <= kReleasedCylinder &&
                          in.pers >= kNormalPersLow && in.pers <= kNormalPersHigh &&
                          (in.valve == sensors::kkm::Running || in.valve == sensors::kkm::NoData);
    return !released;
}

bool Corrector::_isJump(si::xv p) const {
    return std::abs(_lastPoint.v - p.v) > kSpeedJump || std::abs(_lastPoint.x - p.x) > kCoordJump;
}

double Corrector::_estimateCoefVybeg(double t, si::xv p) {
    // Forecasts the run from the start point over the same elapsed time with no force applied,
    // then scales the resistance by how far the measured speed missed the forecast. With a
    // forecast of 19.0, a loss of 1.0 and a measured 18.9, the result is 1 - (-0.1) / 1.0 = 1.1:
    // the train slows more than forecast. A loss of zero gives 0.0 instead of a division by zero.
    integrator::ProbegTask task(_startPoint, integrator::probeg_forward);
    task.setDT(t - _stateStart);
    integrator::ProbegPointArray none;
    const integrator::ProbegResult r =
        integrator::probeg(task, integrator::ProbegForceSource(integrator::probeg_fs_none),
                           integrator::ProbegLimitations(integrator::probeg_lim_stop, 0.0, 0.0), none);
    const double vc = r.end.v;
    const double lost = r.coastResistSum;
    if (_logging) _coastSpeedError = p.v - vc;
    return lost == 0.0 ? 0.0 : 1.0 - (p.v - vc) / lost;
}

bool Corrector::needsUpdate(const CoefWindow& w, double current) {
    // The band is uneven: a mean below the current value counts beyond kDeadBand, one above it
    // only beyond twice that. A spread under 0.05, possible from three samples on, allows the
    // update however small the difference is.
    const double d = w.mean - current;
    return d < -kDeadBand || d > 2.0 * kDeadBand || w.spread < kConsistentSpread;
}

// --- Texts and logs ------------------------------------------------------------------------------------------------

std::string Corrector::_stateText(double t) const {
    // Indexed by the numeric value of State, so the texts must keep the order of that enum. A
    // measurement running for 37 s shows as "v37".
    static constexpr const char* kTexts[] = {"  ", "pv", "v"};
    std::string text = kTexts[static_cast<int>(_state)];
    if (_state != State::Idle) text += std::to_string(util::round(t - _stateStart));
    return text;
}

std::string Corrector::_windowRow(std::size_t i, double t) const {
    std::string row =
        i % 8 == 0 ? left(std::to_string(i + 1), 1) + left(_stateText(t), 5) : left(std::to_string(i + 1), 6);
    return row + hundredths(_coastWindow.samples[i], 3) + "   " + hundredths(_tractionWindow.samples[i], 3) + "  " +
           hundredths(_brakeWindow.samples[i], 3) + "\n";
}

std::string Corrector::_correctionLine(double t) const {
    return right(hms(os::time()), 9) + "\t" + right(std::to_string(util::round(t - _stateStart)), 4) + "\t" +
           hundredths(_coastSpeedError * 3.6, 4) + "\t" + _windowRow(0, t);
}

bool Corrector::_writeCorrectionLog(bool withHeader, double t) {
    // Callers hold `_guard`, since the line reads the windows and the state. The files are written
    // only while logging is on; the debug log below gets the header and the line in either case.
    const std::string line = _correctionLine(t);
    if (_logging) {
        LogFile correction(kCorrectionLog);
        LogFile run(kRunLog);
        if (correction.isOpen()) {
            // A log begun anew opens as a new one does, never with a bare data line.
            if (withHeader || correction.isBegunAnew()) {
                correction.write(dateLine());
                correction.write(correctionHeader());
            }
            if (withHeader) {
                // Every switch-on marks the run log with its header; one that begins the log gives its date line too.
                const bool follower = virtrt::virtrtslave();
                if (!beginRunLog(run, follower, _firstRunLine)) run.write(runHeader(follower));
            }
            correction.write(line);
        }
    }
    auto& log = logs::get(logs::Corrc);
    log << logs::Debug << correctionHeader() << std::flush;
    log << logs::Debug << line << std::flush;
    return true;
}

void Corrector::_writeRunLine(const Inputs& in) {
    LogFile run(kRunLog);
    if (!run.isOpen()) return;
    // The header has to precede the gap mark, so that a new file does not open with a blank line.
    // Any number of skipped steps leaves a single blank line, and a file that failed to open keeps
    // the gap pending.
    beginRunLog(run, in.follower, _firstRunLine);
    if (_runGap) {
        _runGap = false;
        run.write("\n");
    }
    run.write(in.runLine);
}

// --- Facade operations ---------------------------------------------------------------------------------------------

void Corrector::reset() {
    os::Lock lock(_guard);
    // Abandons just the running measurement; the samples collected in the windows stay.
    _resetMeasurement();
}

bool Corrector::isEnabled() {
    os::Lock lock(_guard);
    return _enabled;
}

void Corrector::setEnabled(bool on) {
    {
        // The lock covers the flag alone and is released before the integrator and storage are
        // called.
        os::Lock lock(_guard);
        _enabled = on;
    }
    if (on) return;
    // Switching off returns all three coefficients to the neutral 1.0 and recalculates the curves
    // with them. The windows keep their samples, and switching on again changes no coefficient
    // until a coasting sample is accepted.
    integrator::setCoefVybeg(1.0);
    integrator::setCoefTraction(1.0);
    integrator::setCoefBrake(1.0);
    storage::recalcIntegratorCurves(false, 0.0, 0.0);
}

void Corrector::setLogging(bool on) {
    const double t = os::time();
    os::Lock lock(_guard);
    // The flag must be set before the call below, because _writeCorrectionLog() touches the files
    // only while logging is on. Switching on thus writes a first line at once; switching off
    // writes nothing.
    _logging = on;
    if (on) _writeCorrectionLog(true, t);
}

bool Corrector::addBrakeSample(double k) {
    const double t = os::time();
    os::Lock lock(_guard);
    // The sample only updates the window. The brake coefficient in use is not changed here; the
    // mean is offered through brakeCoefEstimate().
    const bool accepted = _brakeWindow.add(k);
    if (accepted && _logging) _writeCorrectionLog(false, t);
    return accepted;
}

double Corrector::brakeCoefEstimate() {
    os::Lock lock(_guard);
    return _brakeWindow.mean;
}

Corrector::State Corrector::state() {
    os::Lock lock(_guard);
    return _state;
}

Corrector::CoefWindow Corrector::coastWindow() {
    os::Lock lock(_guard);
    // Returns a copy, so the caller can read it after the lock is released while the process goes
    // on adding samples.
    return _coastWindow;
}

Corrector::CoefWindow Corrector::brakeWindow() {
    os::Lock lock(_guard);
    return _brakeWindow;
}

std::string Corrector::statusText() {
    // The neighbours first, then the corrector's own state under its lock.
    const double t = os::time();
    const double v = sensors::dps::v();
    std::string traction;
    condevs::traction::asString(traction, 0);
    const double pcyl = sensors::pressure::Pcyl(consts::OwnSection);
    const double pers = sensors::pressure::Pers();
    const double kv = integrator::getCoefVybeg();
    const double kt = integrator::getCoefTraction();
    const double kb = integrator::getCoefBrake();
    os::Lock lock(_guard);
    // Speed is shown in km/h and the pressures in kPa: 520000 Pa appears as "520".
    std::string s = right(std::to_string(util::round(v * 3.6)), 2) + right(traction, 10) + " " +
                    right(std::to_string(util::round(pcyl / 1000.0)), 3) + " " +
                    right(std::to_string(util::round(pers / 1000.0)), 3) + "\n";
    s += std::string(_logging ? "+" : "-") + left(_enabled ? "вкл"_cp : "выкл"_cp, 4) + std::string("выбег тяга "_cp) +
         std::string("торм"_cp) + "\n";
    const auto triple = [](std::string_view head, double a, double b, double c) {
        return std::string(head) + hundredths(a, 3) + "   " + hundredths(b, 3) + " " + hundredths(c, 3) + "\n";
    };
    s += triple("раб.  "_cp, kv, kt, kb);
    s += triple("ср.   "_cp, _coastWindow.mean, _tractionWindow.mean, _brakeWindow.mean);
    s += triple("откл. "_cp, _coastWindow.spread, _tractionWindow.spread, _brakeWindow.spread);
    if (_logging) {
        // The second column is a constant zero, as the estimate and the speed error exist for
        // coasting alone.
        s += left("ck", 6) + hundredths(_coastEstimate, 3) + "   " + hundredths(0.0, 3) + "\n";
        s += left("Vr-Vc", 6) + hundredths(_coastSpeedError * 3.6, 3) + "   " + hundredths(0.0, 3) + "\n";
    }
    for (std::size_t i = 0; i < kWindowSize; ++i) s += _windowRow(i, t);
    // The NUL becomes part of the string, so its size() is one more than the visible text.
    s += '\0';
    return s;
}

// --- Facade --------------------------------------------------------------------------------------------------------

namespace corrector {

Corrector* start() {
    os::Lock lock(slotLock());
    // A second call returns the existing object without starting it again. The process is started
    // after construction has finished, so code() never meets a half-built object. The returned
    // pointer is not owned by the caller and is valid until destroy().
    if (!instance()) {
        instance() = std::make_unique<Corrector>();
        instance()->start();
    }
    return instance().get();
}

void destroy() {
    os::Lock lock(slotLock());
    if (!instance()) return;
    // The process is stopped before the object is deleted; the destructor then calls terminate() a
    // second time. Without a corrector the call does nothing, and start() may create a new one
    // afterwards.
    instance()->terminate();
    instance().reset();
}

void reset() {
    withCorrector(0, [](Corrector& c) { return c.reset(), 0; });
}

bool isEnabled() {
    return withCorrector(false, [](Corrector& c) { return c.isEnabled(); });
}

void setEnabled(bool on) {
    withCorrector(0, [on](Corrector& c) { return c.setEnabled(on), 0; });
}

std::string statusText() {
    // Without a corrector the screen gets this notice in place of the table.
    return withCorrector(std::string("Корректор \nне запущен"_cp), [](Corrector& c) { return c.statusText(); });
}

void setLogging(bool on) {
    withCorrector(0, [on](Corrector& c) { return c.setLogging(on), 0; });
}

bool isLogging() {
    return withCorrector(false, [](Corrector& c) { return c.isLogging(); });
}

bool addBrakeSample(double k) {
    return withCorrector(false, [k](Corrector& c) { return c.addBrakeSample(k); });
}

double brakeCoefEstimate() {
    return withCorrector(0.0, [](Corrector& c) { return c.brakeCoefEstimate(); });
}

}  // namespace corrector

namespace integrator {

void createCorrector() {
    // The returned pointer is dropped, as the object stays owned by instance().
    corrector::start();
}

void destroyCorrector() {
    corrector::destroy();
}

}  // namespace integrator
