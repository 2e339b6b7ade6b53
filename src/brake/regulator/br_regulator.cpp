/*
 * Turns a force request or a target speed into the armature and field currents of electric
 * braking. forceMode and velocityMode store the task, then step() reads the measurements, sets the
 * limits and deals with hold-offs, wheel slide and current exchange; if nothing there claims the
 * pass, FST moves the currents through incF or decF, and result() publishes them. In speed mode a
 * search first picks needF by planning candidate forces in three phases, and it times the force
 * changes by running incF and decF on the live members, which _forecast saves and restores. The
 * two modes share all members and mark themselves with -1: in_V0 is -1 in force mode and in_F0 is
 * -1 in speed mode. reset() has to come before the first step; get_data calls it itself while
 * FminRR is negative.
 */
#include "brake/regulator/br_regulator.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "condevs/regulator/motor_tables.h"
#include "condevs/regulator/traction_regulator.h"
#include "condevs/regulator/traction_regulator_settings.h"
#include "kernel/settings/ini_file.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/format.h"
#include "kernel/util/to_int.h"

namespace brake {
namespace {

constexpr std::string_view kSection = "reg_breaking";

constexpr int kEnable = 3;  // the shared "Enable" is a constant: bit 0x1 switches the regulators on
constexpr int kMotorsPerSection = 4;
constexpr double kLargestTotalForce = 500000.0;  // N per locomotive
constexpr int kTotalForceMargin = 200;           // N per motor, keeps the total just under 500 kN
constexpr double kLimitChangeSpeed = 63.0;       // km/h, where the current limits of 12 motors start to change
constexpr double kLimitTopSpeed = 80.0;          // km/h, where the armature limit of 12 motors reaches its top
constexpr double kSlewRate = 50.0;               // A/s that the currents follow
constexpr double kPeriod = 0.5;                  // s, at most one regulating step per period
constexpr int kMaxPeriods = 20;                  // a forecast hold-off beyond 10 s ...
constexpr int kPeriodsBeyondMax = 4;             // ... counts as this many periods
constexpr int kMinMoverCount = -10;              // the "no motors" line is written at most ten times

namespace Log = condevs::TrLog;

}  // namespace

// Returns true as soon as the event wakes the wait and false once the period has run out. The
// remainder is measured against a fixed end, so a wait that returns early is followed by another
// for what is left; a zero or negative period returns false without waiting.
bool waitFullPeriod(os::CEvent& wake, double period) {
    const double end = os::time() + period;
    // A real millisecond, the grain of a wait: a shorter remainder would not wait at all.
    const double grain = 0.001 * os::timeScale();
    for (double left = period; left > 0.0; left = end - os::time())
        if (wake.waitFor(std::max(left, grain))) return true;
    return false;
}

// Returns a copy made under the lock, so a caller works with one consistent set even if set() runs
// meanwhile. Code that needs several values should take one copy rather than call get() for each.
BrSettings BrSettingsStore::get() const {
    os::Lock lock(_lock);
    return _s;
}

void BrSettingsStore::set(const BrSettings& settings) {
    os::Lock lock(_lock);
    _s = settings;
}

// Built on the first call, which C++ guarantees to happen once even with several threads; the
// regulator and the settings reader then share this one store.
BrSettingsStore& brSettings() {
    static BrSettingsStore store;
    return store;
}

BrakeRegulatorDisplay& brakeRegulatorDisplay() {
    static BrakeRegulatorDisplay display;
    return display;
}

BR_regulator2ZI5D::BR_regulator2ZI5D(BrInputs& inputs) : _in(inputs) {}

// Three conditions must hold together: the journal is on, the settings ask for this bit, and
// _logMask lets it through. _forecast narrows the mask for a while, so a line can be absent
// although its flag is set.
bool BR_regulator2ZI5D::_logs(int bit) const {
    return _in.journalOn() && (condevs::trSettings().get().logFlags & _logMask & bit) != 0;
}

// The test comes before the formatting, so a line that is switched off costs no string work. The
// arguments themselves are still evaluated by the caller, which is why costly lines are wrapped in
// _logs instead.
void BR_regulator2ZI5D::_log(int bit, const char* format, ...) {
    if (!_logs(bit)) return;
    std::va_list args;
    va_start(args, format);
    const std::string line = util::vformat(format, args);
    va_end(args);
    _in.journal(line);
}

// The default-built d supplies the fallback passed for each key. The new set is completed in a
// local and stored in one call, so no reader sees a mixture of old and new values.
void readBrSettings(const CIniFile& ini, BrInputs& inputs) {
    const BrSettings d;
    BrSettings s;
    s.F_corrP = ini.getInt(kSection, "F_corrP", d.F_corrP);
    s.F_corrM = ini.getInt(kSection, "F_corrM", d.F_corrM);
    s.T_corrP = ini.getInt(kSection, "T_corrP", d.T_corrP);
    s.T_corrM = ini.getInt(kSection, "T_corrM", d.T_corrM);
    s.max_A = ini.getDouble(kSection, "max_A", d.max_A);
    brSettings().set(s);
    if (condevs::trSettings().get().logFlags & Log::kMain)
        inputs.journal(util::format("BR RD: corrFp=%d corrFm=%d corrTp=%d corrTm=%d max_A=%.2f", s.F_corrP, s.F_corrM,
                                    s.T_corrP, s.T_corrM, s.max_A));
}

void BR_regulator2ZI5D::readSettings(const CIniFile& ini) {
    readBrSettings(ini, _in);
}

void BR_regulator2ZI5D::writeSettings(CIniFile& ini) {
    const BrSettings s = brSettings().get();
    _log(Log::kMain, "BR WR: corrFp=%d corrFm=%d corrTp=%d corrTm=%d max_A=%.2f", s.F_corrP, s.F_corrM, s.T_corrP,
         s.T_corrM, s.max_A);
    ini.setInt(kSection, "F_corrP", s.F_corrP);
    ini.setInt(kSection, "F_corrM", s.F_corrM);
    ini.setInt(kSection, "T_corrP", s.T_corrP);
    ini.setInt(kSection, "T_corrM", s.T_corrM);
    ini.setDouble(kSection, "max_A", s.max_A);
}

// The values go into the settings object first and the delayed save is requested afterwards, so
// the save finds them there.
void BR_regulator2ZI5D::writeSettings() {
    writeSettings(kernel::mainSettings());
    kernel::saveSettingsDelayed();
}

// The array order is T_corrP, T_corrM, F_corrP, F_corrM, which is not the order of the fields in
// BrSettings. setParams reads the same order, so the two have to change together.
void BR_regulator2ZI5D::getParams(int values[4], double& maxA) {
    const BrSettings s = brSettings().get();
    values[0] = s.T_corrP, values[1] = s.T_corrM, values[2] = s.F_corrP, values[3] = s.F_corrM;
    maxA = s.max_A;
}

void BR_regulator2ZI5D::setParams(const int values[4], double maxA) {
    brSettings().set(
        {.F_corrP = values[2], .F_corrM = values[3], .T_corrP = values[0], .T_corrM = values[1], .max_A = maxA});
}

// Force per motor for a pair of currents. A force that converts to 0 although both currents flow
// is reported as 1, so a result of 0 tells that at least one current is zero.
int BR_regulator2ZI5D::forceOf(int ia, int ib) const {
    const int F = util::toInt<int>(condevs::IabtoF(ia, ib));
    return F == 0 && ia != 0 && ib != 0 ? 1 : F;
}

// A negative section count becomes zero motors. With four motors per section, 2, 3 and 4 sections
// give the 8, 12 and 16 that _setCurrentLimits distinguishes.
void BR_regulator2ZI5D::setMovers() {
    nMover = std::max(0, _in.locoSections()) * kMotorsPerSection;
}

// Clears the control state but keeps the motor count, the mass and the base limits. The modes call
// it when the kind of task changes, before they store the new task. Negative currents make the
// next get_data start from the measured ones, and 1000.0 marks an acceleration history that is
// still empty.
void BR_regulator2ZI5D::baseReset() {
    const double now = _in.now();
    prevTFa = -1, prevF0 = -1;
    Ia = Ib = -1;
    needF = -1;
    curV = prevV = -1.0;
    curA = 0.0, aHist1 = aHist2 = 1000.0;
    calcV0 = -1.0;
    Fdn = -1, st = 0, side = -1, p_st = 0, Vpm = 0, NP = 0, useFa = 0, FR = 0, nw_ret = -1;
    tNeedF = now;
    boksF = -1;
    dir = 0;
    stopT_1 = 0.0, tStop1 = 0.0;
    stopT_2 = kPeriod, tStop2 = now - 1.0;  // the first step is not held off
    code = BR_out::Regulated;
    out = {0.0, 0.0, BR_out::Regulated};
    _log(Log::kMain, "BR: BASE reset nMover=%d", nMover);
}

// Full initialisation. The motor count has to be known before the mass per motor, and the minimum
// currents before FminRR. The forecast keys are set to -1 so that the first forecast is computed
// and not taken from the cache.
void BR_regulator2ZI5D::reset() {
    const condevs::TrSettings tr = condevs::trSettings().get();
    curIa = curIb = -1;
    Ia = Ib = -1;
    minIa = minIb = 150, maxIa0 = 970, maxIb0 = 850;
    fmFromF = fmToF = fmCount = -1;
    fpFromF = fpToF = fpMaxF = fpCount = -1;
    W = _in.trainMass();
    const int old = nMover;
    setMovers();
    if (nMover > 0) {
        // A mass correction at or above the train's mass would leave no mass, and the mass per motor is a divisor.
        const double corrected = W - tr.M_corr * 1000.0;
        // M_corr counts in thousands of the mass unit: W = 4000000, M_corr = 400 and 8 motors give
        // 3600000 / 8 = 450000 per motor.
        MperMover = (corrected > 0.0 ? corrected : W) / nMover;
        if (nMover != old)
            _log(Log::kMain, "BR: reset nMover %d ==> %d MperMover=%.0f W=%.0f lokoW=%.0f", old, nMover, MperMover, W,
                 _in.locoWeight());
    }
    delta = tr.delta, delta_min = tr.delta_min;
    // With this flag the full step and the small step are both 25 A, so the small first steps
    // after a change of direction no longer differ from the later ones.
    if (tr.flags & condevs::TrFlags::kBrakeOnly2) delta = delta_min = 25;
    AperS = kSlewRate;
    baseReset();
    // A non-negative FminRR is also the sign that reset() has run; get_data tests it.
    FminRR = forceOf(minIa, minIb);
    // dFeq and dFnear are force differences per motor used by the search for a needed force; dIcap
    // is a current, the largest armature step FST allows when it has to raise the force gently.
    dFeq = 6, dFnear = 12, dIcap = 16;
}

// Starts from the base limits and then adjusts them by motor count, so it must run again whenever
// the speed changes. For 12 motors the armature limit rises linearly: at 66.4 km/h it is about 625
// + 3.4 * 75 / 17 = 640 A. Above 63 km/h their field limit drops from the base value to 650 A,
// which is what see_exchangeIaIb reacts to.
void BR_regulator2ZI5D::_setCurrentLimits() {
    maxIa = maxIa0, maxIb = maxIb0;
    const double v = curV * 3.6;
    switch (nMover) {
        case 8:
            maxIa = 970;
            break;
        case 12:
            if (v < kLimitChangeSpeed)
                maxIa = 625;
            else if (v > kLimitTopSpeed)
                maxIa = 700;
            else
                maxIa = util::toInt<int>(625.0 + (v - kLimitChangeSpeed) * 75.0 / (kLimitTopSpeed - kLimitChangeSpeed));
            if (v > kLimitChangeSpeed) maxIb = 650;
            break;
        case 16:
            maxIa = 500;
            break;
        default:
            break;
    }
}

// Refreshes everything the rest of a step works from: speed, measured currents and force, limits
// and setpoints. The limits depend on the new speed and the step force on the new setpoints, so
// the order matters.
bool BR_regulator2ZI5D::get_data() {
    if (FminRR < 0) {
        _log(Log::kExchangeErrors, "BR: get_data NO reset ERROR");
        reset();
    }
    prevV = curV;
    curV = _in.v();
    // The average uses the previous smoothed value, so older readings fade by half each time: from
    // 10.0, two readings of 10.4 give 10.2 and then 10.3. A standstill or the first value after a
    // reset is taken unsmoothed, because one of the two is not positive.
    if (prevV > 0.0 && curV > 0.0) curV = (curV + prevV) / 2.0;
    curIa = util::toInt<int>(_in.armatureMean());
    curIb = util::toInt<int>(_in.field());
    curF = forceOf(curIa, curIb);
    minF = forceOf(minIa, minIb);
    const BrSettings s = brSettings().get();
    corF = (s.F_corrP - s.F_corrM) * 1000;

    auto& display = brakeRegulatorDisplay();
    // True on the pass where a non-zero target has turned to zero. It affects the display alone,
    // which then shows 0 A; regulation goes on with the measured currents.
    const bool targetJustCleared = (prevV0 != 0.0 && in_V0 == 0.0) || (prevF0 != 0 && in_F0 == 0);
    display.curIa = targetJustCleared ? 0 : curIa;
    display.curIb = targetJustCleared ? 0 : curIb;

    _setCurrentLimits();
    display.maxIa = maxIa;
    display.maxIb = maxIb;
    // The limit for the whole locomotive is shared among the motors, less a margin: 8 motors give
    // 500000 / 8 - 200 = 62300 N each, together 498400 N. Without motors it is 0, which avoids the
    // division.
    const int totalLimit = nMover > 0 ? util::toInt<int>(kLargestTotalForce / nMover) - kTotalForceMargin : 0;
    maxF = std::min(forceOf(maxIa, maxIb), totalLimit);

    // After a reset the setpoints take over the currents that already flow, so regulation
    // continues from there without a jump. They are then lifted to the minimum; an excess over the
    // maximum is left to the stepping.
    if (Ia < 0 || Ib < 0) Ia = curIa, Ib = curIb;
    Ia = std::max(Ia, minIa);
    Ib = std::max(Ib, minIb);
    setF = forceOf(Ia, Ib);
    _log(Log::kMain, "BR: get_data curI=(%d,%d) minI=(%d,%d) maxI=(%d,%d) setI=(%d,%d) setF=%d", curIa, curIb, minIa,
         minIb, maxIa, maxIb, Ia, Ib, setF);
    updateStepForce();
    return true;
}

// ldF is the force that one small armature step would add at the present setpoints. ndF widens it
// into the band in which incF and decF use small steps: ldF = 400 and near_time = 3 give 2400.
void BR_regulator2ZI5D::updateStepForce() {
    ldF = forceOf(Ia + delta_min, Ib) - forceOf(Ia, Ib);
    ndF = ldF * condevs::trSettings().get().near_time * 2;
}

// Two timers can hold a step back: stopT_1, the time the currents need to follow the last change,
// and stopT_2, the half-second rhythm. The result is 0 for none, 1 or 2 for one of them and 3 for
// both. An expired rhythm restarts here even if the first timer still runs, so a step should ask
// just once.
int BR_regulator2ZI5D::checkStopTimes() {
    const double now = _in.now();
    int r = 0;
    if (stopT_1 != 0.0) {
        if (now - tStop1 < stopT_1) {
            _log(Log::kHoldOff, "BR: curT=%f < stopT_1=%f", now - tStop1, stopT_1);
            code = BR_out::HeldOff;
            r = 1;
        } else {
            stopT_1 = 0.0;
        }
    }
    if (stopT_2 != 0.0) {
        if (now - tStop2 < stopT_2) {
            _log(Log::kHoldOff, "BR: curT=%f < stopT_2=%f", now - tStop2, stopT_2);
            code = BR_out::HeldOff;
            r = r == 1 ? 3 : 2;
        } else {
            tStop2 = now;
            stopT_2 = kPeriod;
        }
    }
    nw_ret = r;
    return r;
}

// Starts the hold-off that lets the real currents follow a setpoint change of dI amperes: 25 A at
// 50 A/s gives 0.5 s. A change of 0 clears the hold-off, and a negative one is logged and treated
// as 0.
void BR_regulator2ZI5D::SWS(int dI) {
    if (dI < 0) {
        _log(Log::kExchangeErrors, "BR: SWS dI < 0 ERR");
        dI = 0;
    }
    if (dI != 0) {
        tStop1 = _in.now();
        stopT_1 = dI / AperS;
    } else {
        stopT_1 = 0.0;
    }
}

// Rounds a waiting time up to whole regulating periods, at least one: 0.5 s counts as 1 and 0.6 s
// as 2. This makes a forecast match a regulator that acts once per period.
int BR_regulator2ZI5D::get_time_count(double t) {
    for (int k = 1; k <= kMaxPeriods; ++k)
        if (k * kPeriod >= t) return k;
    _log(Log::kExchangeErrors, "BR: get_time_count ERR t=%.2f AperS=%.2f SET count=%d", t, AperS, kPeriodsBeyondMax);
    return kPeriodsBeyondMax;
}

// Publishes the state to both displays and returns the output. Forces are kept per motor and shown
// as totals in kN: 20000 N on 12 motors is 240. A negative force means none has been set and is
// shown as -1.
BR_out BR_regulator2ZI5D::result() {
    auto& shared = condevs::regulatorDisplay();
    const int setTotalKN = setF < 0 ? -1 : setF * nMover / 1000;
    const int needTotalKN = needF < 0 ? -1 : needF * nMover / 1000;
    shared.curA = curA;
    shared.calcV0 = calcV0;
    shared.tFaKN = tFa / 1000;
    shared.needFKN = needTotalKN;
    shared.setF = setF;
    shared.sumFKN = setTotalKN;
    shared.in_F0 = in_MaxF / 1000;
    brakeRegulatorDisplay().setIa = Ia;
    brakeRegulatorDisplay().setIb = Ib;

    _log(Log::kMain, "BR: result outI=(%d,%d) SumF_KH=%d SumNeedF_KH=%d", Ia, Ib, setTotalKN, needTotalKN);
    if (setTotalKN > 500000) _log(Log::kMain, "BR: result SumF_KH=%d > 500000 ERR", setTotalKN);
    if (!(kEnable & 0x1)) {
        // When switched off or without motors, only the code changes; the currents in out keep
        // their last values, so a caller has to look at the code first.
        out.code = BR_out::Off;
    } else if (nMover <= 0) {
        out.code = BR_out::Off;
        if (nMover > kMinMoverCount) {
            _log(Log::kMain, "BR: nMover = 0 ERR");
            --nMover;
        }
    } else if (util::toInt<int>(out.Ia) != Ia || util::toInt<int>(out.Ib) != Ib || out.code != code) {
        out = {static_cast<double>(Ia), static_cast<double>(Ib), code};
    }
    _log(Log::kMain, "BR: result (%.0f,%.0f, %d)", out.Ia, out.Ib, out.code);
    return out;
}

}  // namespace brake

namespace brake {
namespace {

constexpr int kSmallSteps = 5;     // the first steps after a change of direction are small ones
constexpr int kMaxLoop = 100;      // passes of a step search
constexpr int kLoopReport = 50;    // passes beyond which an overrun is logged
constexpr int kMaxFineLoop = 200;  // passes of 1 A stepping
constexpr int kFineLoopReport = 100;
constexpr int kFirstFieldStep = 100;     // A, halved before use: 50, 25, 12
constexpr int kLeastFieldStep = 20;      // A, below it 1 A stepping
constexpr double kExchangeRate = 100.0;  // A/s that the exchanged currents follow
constexpr double kSlideHoldOff = 1.0;    // s after each change of the slide force
constexpr int kSlideCountDown = 18000;   // divided by Boks_dF: the steps of the count-down after a slide

}  // namespace

// The armature current has to stay below one and a half times the field current as well as within
// its own limit. With 400 A of field, 599 A is allowed and 600 A is not.
bool BR_regulator2ZI5D::iaStepAllowed(int ia, int ib) const {
    return ia < ib + ib / 2 && ia <= maxIa;
}

// The flag decides whether incF, decF and the search compare a target with the measured force or
// with the force of the setpoints. The setpoints run ahead of the measurement while the currents
// still follow.
int BR_regulator2ZI5D::_presentForce() const {
    return (condevs::trSettings().get().flags & condevs::TrFlags::kFromMeasuredForce) ? curF : setF;
}

void BR_regulator2ZI5D::_exchangeLine() {
    const auto x = _in.exchangeStatus();
    _log(Log::kMain, "BR: %d_%d%d%d", x[0], x[1], x[2], x[3]);
}

// Approaches F0 in steps of 1 A and never ends beyond it. The pass limit is shared by both
// currents, so together they move at most 200 A. The wait is set for the larger of the two
// changes, and the second current stays untouched if the first one already met the force.
int BR_regulator2ZI5D::_fineStep(int F0, int direction) {
    int nA = 0, nB = 0, passes = 0;
    const auto notAt = [&](int current, int bound) { return direction > 0 ? current < bound : current > bound; };
    // One 1 A step; false once the force is met or passed (a step past it is taken back).
    const auto more = [&](int& current, int& n) {
        current += direction, ++n;
        const int F = forceOf(Ia, Ib);
        if (F == F0) return false;
        // A step that overshoots is undone, so raising ends at or just below the target and
        // lowering at or just above it.
        if (direction > 0 ? F > F0 : F < F0) {
            current -= direction, --n;
            return false;
        }
        return true;
    };
    bool going = true;
    // Raising: the field first; lowering: the armature first. Once the first is at its bound, the second goes on.
    int& first = direction > 0 ? Ib : Ia;
    int& second = direction > 0 ? Ia : Ib;
    const int firstBound = direction > 0 ? maxIb : minIa;
    const int secondBound = direction > 0 ? maxIa : minIb;
    while (going && notAt(first, firstBound) && passes < kMaxFineLoop) ++passes, going = more(first, nA);
    while (going && notAt(second, secondBound) && passes < kMaxFineLoop) ++passes, going = more(second, nB);
    if (passes > kFineLoopReport)
        _log(Log::kLoopLimit, "BR: %s ERR while_count=%d", direction > 0 ? "incF2" : "decF2", passes);
    const int n = std::max(nA, nB);
    SWS(n);
    return n;
}

// Picks the armature step for incF and decF. A non-zero dlt caps it: delta_min = 25 with dlt = 16
// gives 16 A. Steps smaller than delta are counted, and after five of them the full delta is
// allowed unless the target or a limit is close.
int BR_regulator2ZI5D::_armatureStep(int dlt, bool close) {
    // Small steps near the target or the limit, and for the first steps after a change of direction.
    int dA = close || count < kSmallSteps ? delta_min : delta;
    if (dlt != 0) dA = std::min(dA, dlt);
    if (dA < delta) ++count;
    return dA;
}

// A zero starts the series; a result under kLeastFieldStep tells the caller to go over to 1 A
// stepping.
int BR_regulator2ZI5D::_halvedFieldStep(int dB) {
    return (dB == 0 ? kFirstFieldStep : dB) / 2;
}

// Raises the setpoints by at most one step towards F0, the force per motor; a negative F0 means no
// target. One armature step is tried first, then ever smaller field steps, and at the end 1 A
// stepping, which takes the first trial that does not exceed the target. The code returned tells
// _forecast whether another call would go on.
int BR_regulator2ZI5D::incF(int dlt, int F0) {
    if (F0 >= 0) F0 = std::min(std::max(F0, minF), maxF);
    const int c = _presentForce();
    if (F0 >= 0 && c >= F0) return NothingToDo;
    // A change of direction restarts the count of small steps, so the force turns round gently.
    if (dir <= 0) dir = 1, count = 0;
    int r = Stepped;
    int a = Ia, b = Ib;
    _log(Log::kStepping, "BR: incF+ delta=%d F0=%d cur_I=(%d,%d) maxI=(%d,%d) count=%d", dlt, F0, a, b, maxIa, maxIb,
         count);
    int dA = 0, dB = 0;
    // Cleared so that afterwards stopT_1 tells whether this call moved the currents and how long
    // they need. The caller must have let the former hold-off run out, or it would be lost here.
    stopT_1 = 0.0;
    if (a >= maxIa && b >= maxIb) {
        r = AtLimit;
    } else {
        dA = _armatureStep(dlt, (F0 >= 0 && F0 - c < ndF) || maxF - c < ndF);
        a = std::min(a, maxIa), b = std::min(b, maxIb);
        if (a == maxIa) dA = 0;
        int na = a, nb = b;
        // The loop halves the step at the top of every pass, so it is doubled here for the first
        // pass to try it in full. A zero stays zero and sends the first pass straight to the field
        // current.
        dA *= 2;
        int passes = 0;
        for (; passes < kMaxLoop; ++passes) {
            dA /= 2;
            if (dA == 0) {
                dB = _halvedFieldStep(dB);
                if (b == maxIb) {
                    // With the field at its maximum, nothing is left to halve. If the target is
                    // the maximum force itself, the currents are fitted to it from their limits;
                    // for another target they stay as they are.
                    if (a == maxIa || F0 == maxF) {
                        MaxIforMaxF();
                        r = FittedToMaxF;
                    } else {
                        r = NothingToDo;
                    }
                    break;
                }
                if (dB < kLeastFieldStep) {
                    r = FineStepping;
                    break;
                }
                na = a, nb = b + dB;
                // A field step that would pass the limit is shortened to end on it: from 830 A
                // with a limit of 850 A the step becomes 20 A. The next halving then starts from
                // the shortened step.
                if (nb > maxIb) nb = maxIb, dB = maxIb - b;
            } else if (!iaStepAllowed(a + dA, nb)) {
                dA = 0;
                continue;
            } else {
                na = a + dA;
            }
            const int stepSize = std::max(dA, dB);
            if (stepSize == 0) continue;
            const int F = forceOf(na, nb);
            // Without a target the first candidate defines it, so that candidate is accepted at
            // once and the call ends as Reached.
            if (F0 < 0) F0 = F;
            if (F <= F0) {
                Ia = na, Ib = nb;
                SWS(stepSize);
                if (F == F0) r = Reached;
                break;
            }
            if (na == maxIa && nb == maxIb) {
                MaxIforMaxF();
                r = EndedAtLimit;
                break;
            }
            // An armature step that gives too much force is dropped, not halved; the passes after
            // it work on the field current.
            dA = 0;
        }
        if (passes > kLoopReport) _log(Log::kLoopLimit, "BR: incF ERR while_count=%d", passes);
    }
    // The passes have changed nothing when the result is FineStepping, so the fine stepping starts
    // from the old setpoints.
    if (r == FineStepping && F0 > 0) dA = dB = _fineStep(F0, 1);
    setF = forceOf(Ia, Ib);
    _log(Log::kStepping, "BR: incF- wait=%.3f dI=(%d,%d) setI=(%d,%d) setF=%d maxF=%d count=%d ret=%d", stopT_1, dA, dB,
         Ia, Ib, setF, maxF, count, r);
    if (r != Stepped) count = 0;
    return r;
}

// The counterpart of incF: lowers the setpoints by at most one step and accepts the first
// candidate whose force is not below F0. Called with dlt = 0 and F0 = -1 it releases one step
// without a target, which step() uses when the force is above its limit.
int BR_regulator2ZI5D::decF(int dlt, int F0) {
    if (F0 >= 0) F0 = std::min(std::max(F0, minF), maxF);
    const int c = _presentForce();
    if (F0 >= 0 && c <= F0) return NothingToDo;
    if (dir >= 0) dir = -1, count = 0;
    if (dlt == 0 && F0 == -1) dir = 0, count = kSmallSteps;  // a release: full steps at once
    int r = Stepped;
    int a = Ia, b = Ib;
    _log(Log::kStepping, "BR: decF+ delta=%d F0=%d cur_I=(%d,%d) minI=(%d,%d) count=%d", dlt, F0, a, b, minIa, minIb,
         count);
    int dA = 0, dB = 0;
    stopT_1 = 0.0;
    if (a <= minIa && b <= minIb) {
        r = AtLimit;
    } else {
        dA = _armatureStep(dlt, (F0 >= 0 && c - F0 < ndF) || c - minF < ndF);
        a = std::max(a, minIa), b = std::max(b, minIb);
        // While the field current is the larger, it is lowered first.
        if (a == minIa || (a < b && b > minIb)) dA = 0;
        int na = a, nb = b;
        dA *= 2;
        int passes = 0;
        for (; passes < kMaxLoop; ++passes) {
            dA /= 2;
            if (dA == 0) {
                dB = _halvedFieldStep(dB);
                if (dB < kLeastFieldStep || b == minIb) {
                    r = FineStepping;
                    break;
                }
                na = a, nb = std::max(b - dB, minIb);
            } else {
                // The step is cut to what is left above the minimum, so the armature current
                // cannot fall below minIa.
                dA = std::min(dA, a - minIa);
                na = a - dA;
            }
            const int stepSize = std::max(dA, dB);
            if (stepSize == 0) continue;
            const int F = forceOf(na, nb);
            if (F0 < 0) F0 = F;
            if (F >= F0) {
                Ia = na, Ib = nb;
                SWS(stepSize);
                if (F == F0) r = Reached;
                break;
            }
            if (na == minIa && nb == minIb) {
                Ia = na, Ib = nb;
                SWS(stepSize);
                r = EndedAtLimit;
                break;
            }
            dA = 0;
        }
        if (passes > kLoopReport) _log(Log::kLoopLimit, "BR: decF1 ERR while_count=%d", passes);
    }
    if (r == FineStepping) {
        // With a zero force task, or a target equal to the floor, the last small steps are skipped
        // and both currents go to their minimum together. The hold-off covers the larger drop: 40
        // A take 0.8 s.
        if (in_F0 == 0 || F0 == minF) {
            const int drop = std::max(Ia - minIa, Ib - minIb);
            Ia = minIa, Ib = minIb;
            SWS(std::max(drop, 0));
        } else if (F0 > 0) {
            dA = dB = _fineStep(F0, -1);
        }
    }
    setF = forceOf(Ia, Ib);
    _log(Log::kStepping, "BR: decF- wait=%.3f dI=(%d,%d) setI=(%d,%d) setF=%d count=%d ret=%d", stopT_1, -dA, -dB, Ia,
         Ib, setF, count, r);
    if (r != Stepped) count = 0;
    return r;
}

// Finds the currents nearest to their limits that keep the force within maxF. It starts at both
// limits and takes 1 A off the armature current for the first 50 passes and off the field current
// after that. If no pair fits within 100 passes, the setpoints stay as they were.
void BR_regulator2ZI5D::MaxIforMaxF() {
    int a = maxIa, b = maxIb, passes = 0, F = 0;
    for (; passes < kMaxLoop && (a > minIa || b > minIb); ++passes) {
        F = forceOf(a, b);
        if (F <= maxF) {
            Ia = a, Ib = b;
            SWS(std::max(maxIa - a, maxIb - b));
            break;
        }
        if (passes < kLoopReport)
            --a;
        else
            --b;
    }
    if (passes > kLoopReport) _log(Log::kLoopLimit, "BR: MaxIforMaxF ERR while_count=%d", passes);
    _log(Log::kStepping, "BR: MaxIforMaxF dI=%d setI=(%d,%d) new_F=%d", passes, Ia, Ib, F);
}

// Exchanges one current for the other at constant force. With field set, the armature current is
// cut to its limit and the field current is searched; otherwise the other way round. It needs the
// first current to be over its limit, which see_exchangeIaIb checks.
int BR_regulator2ZI5D::_sameForceSearch(bool field) {
    // The current over its new limit goes to the limit; the other one is searched 1 A at a time for the same force.
    int& over = field ? Ia : Ib;
    int& other = field ? Ib : Ia;
    const int overLimit = field ? maxIa : maxIb;
    const int low = field ? minIb : minIa, high = field ? maxIb : maxIa;
    const int dOver = over - overLimit;
    // The force to keep is read from a stored member, which still holds the value from before the
    // exchange; the caller recomputes setF afterwards.
    const int T = _presentForce();
    over = overLimit;
    // The search starts 1 A above the present value. d remembers the direction of the first
    // correction, and a need to turn round means the force was crossed, which ends the search.
    int n = other + 1, dN = 1, d = 0, passes = 0;
    const auto forceAt = [&](int value) { return field ? forceOf(Ia, value) : forceOf(value, Ib); };
    for (; passes < kMaxLoop; ++passes) {
        const int F = forceAt(n);
        if (F > maxF) {
            n += d >= 0 ? -1 : 1;
            break;
        }
        if (F == T) break;
        if (F < T) {
            if (d == 0) d = 1;
            if (d < 0) break;
            ++n, ++dN;
            if (n > high) {
                n = high;
                break;
            }
        } else {
            if (d == 0) d = -1;
            if (d > 0) break;
            --n, --dN;
            if (n < low) {
                n = low;
                break;
            }
        }
    }
    const char* name = field ? "sameF_incIb" : "sameF_incIa";
    if (passes > kLoopReport) _log(Log::kLoopLimit, "BR: %s ERR while_count=%d", name, passes);
    other = n;
    // Both currents move at the same time, so the larger change sets the wait: a cut of 80 A
    // against a rise of 30 A needs 80 / 100 = 0.8 s.
    const int w = std::max(dOver, dN);
    int r = 0;
    if (w != 0) {
        tStop1 = _in.now();
        stopT_1 = w / kExchangeRate;
        r = 1;
    }
    _log(Log::kStepping, "BR: %s wait=%.3f dI=(%d,%d) setI=(%d,%d)", name, stopT_1, field ? dOver : dN,
         field ? dN : dOver, Ia, Ib);
    return r;
}

int BR_regulator2ZI5D::sameF_incIb() {
    return _sameForceSearch(true);
}

int BR_regulator2ZI5D::sameF_incIa() {
    return _sameForceSearch(false);
}

// Only 12 motors have limits that change with speed. Falling through 63 km/h the armature limit is
// 625 A again, so an excess there is made up by field current; above 63 km/h the field limit is
// 650 A, so an excess there is made up by armature current. A non-zero result means that a
// hold-off has started and the step is used up.
int BR_regulator2ZI5D::see_exchangeIaIb() {
    if (nMover != 12) return 0;
    const int F0 = forceOf(Ia, Ib);
    const double v = curV * 3.6, vp = prevV * 3.6;
    int r = 0;
    if (vp > kLimitChangeSpeed && v < kLimitChangeSpeed) {
        if (Ia > maxIa) r = sameF_incIb();
    } else if (v > kLimitChangeSpeed && v != vp) {
        if (Ib > maxIb) r = sameF_incIa();
    }
    setF = forceOf(Ia, Ib);
    if (r != 0) _log(Log::kMain, "BR: see_exchangeIaIb setF %d ==> %d", F0, setF);
    return r;
}

// The part of a pass common to both modes. Measurements, limits and display are refreshed every
// time; the setpoints can change only after the hold-offs have run out. The result tells the
// caller whether the step is already used up or a force step may follow. It divides by nMover, so
// both modes check for motors beforehand.
int BR_regulator2ZI5D::step() {
    const condevs::TrSettings tr = condevs::trSettings().get();
    _mark = _mark == ' ' ? 'b' : ' ';
    condevs::regulatorDisplay().stepMark = _mark;
    mFa = in_V0 == -1.0 ? 0.0 : static_cast<double>(tFa) / nMover;
    get_data();
    condevs::regulatorDisplay().speed = curV;
    // Tasks are totals for the locomotive while minF and maxF are per motor. With minF = 2000 and
    // 12 motors a positive task below 24000 is raised to 24000; a zero stays zero, because it
    // stands for release.
    const int lim = minF * nMover;
    if (in_F0 > 0 && in_F0 < lim) in_F0 = lim;
    if (in_MaxF > 0 && in_MaxF < lim) in_MaxF = lim;
    if (in_MaxF >= 0) {
        const int m = in_MaxF / nMover;
        // In force mode the task replaces the limit, and FST then clamps to it. In speed mode the
        // given maximum can only lower the limit that follows from the currents.
        if (in_F0 >= 0)
            maxF = m;
        else
            maxF = std::min(maxF, m);
    }
    _log(Log::kMain, "BR: maxF=%d minF=%d in_F0=%d in_MaxF=%d Fa=%.0f", maxF, minF, in_F0, in_MaxF, mFa);

    const double raw = _in.a();
    curA = raw;
    if (tr.flags & condevs::TrFlags::kMeanAcceleration) {
        // On the first pass after a reset the empty history is filled with the present reading, so
        // the mean equals it and is not pulled towards the marker.
        if (aHist1 == 1000.0) aHist1 = raw;
        if (aHist2 == 1000.0) aHist2 = raw;
        curA = (aHist1 + aHist2 + raw) / 3.0;
        aHist1 = aHist2, aHist2 = raw;
    }
    if (_logs(Log::kMain)) {
        const double perMover = MperMover != 0.0 ? MperMover : 1.0;
        _in.journal(util::format("BR: curA=%.4f dps_a=%.4f c_a=%.4f preFa=%+.0f mFa=%+.0f", curA, raw,
                                 (static_cast<double>(tFa) / nMover + curF) / perMover, MperMover * curA - curF, mFa));
        _in.journal(util::format("BR: curV=%.3f (%.3f)%c curF%c=%d mFa=%.0f maxF=%d (%.0f) minF=%d curA=%.4f", curV,
                                 curV * 3.6, curV == 0.0 ? 'z' : ' ', curF > maxF ? 'x' : ' ', curF, mFa, maxF, 0.0,
                                 minF, curA));
        _in.journal(util::format("BR: + ldF=%d ndF=%d x=%.0f", ldF, ndF, _in.x()));
    }

    code = BR_out::Regulated;
    // Everything below can alter the setpoints, so a running hold-off ends the step here, after
    // the measurements and limits have been brought up to date.
    if (checkStopTimes() != 0) return StepHeldOff;

    if (tr.uz_K != 0.0 && _in.isCheckWheelspin()) {
        if (_in.isWheelspin()) {
            const int before = boksF;
            if (boksF < 0) {
                // The force asked for during a slide is a fraction of the measured one: 20000 with
                // uz_K = 0.5 gives 10000. It is kept while FST returns zero. After any other
                // result boksF goes to -2, and if the slide lasts beyond the hold-off, a new
                // fraction is taken from the force measured then.
                boksF = util::toInt<int>(curF * tr.uz_K);
                needF = boksF;
            }
            const int r = FST(boksF);
            if (r != 0) {
                tStop1 = _in.now();
                stopT_1 = kSlideHoldOff;
                boksF = -2;
            }
            _log(Log::kMain, "BR: Yuz curF=%d setF=%d boksF=%d (%d) r_fst=%d", curF, setF, boksF, before, r);
            return SlideHandled;
        }
        if (boksF > 0 || boksF == -2) {
            boksF = -3;
            _log(Log::kMain, "BR: Yuz END");
        }
    }
    // After a slide boksF counts down from -3, once for each step that gets this far, and then
    // rests at -100. With Boks_dF = 1000 the bound is -3 - 18, so reaching -22 ends the count.
    if (boksF <= -3 && boksF != -100) {
        --boksF;
        // Boks_dF is kept positive by the settings reader.
        if (boksF < -3 - kSlideCountDown / std::max(1, tr.Boks_dF)) boksF = -100;
    }
    // The exchange comes before the checks against maxF because it recomputes setF, which the
    // second check compares.
    if (in_V0 >= 0.0 && see_exchangeIaIb() != 0) return CurrentsExchanged;
    if (curF > maxF) {
        _log(Log::kMain, "BR: curF %d > %d maxF", curF, maxF);
        // In force mode no separate lowering is needed: the FST call that follows clamps its
        // target to maxF.
        if (in_F0 >= 0) return StepMayFollow;
    }
    if (in_V0 >= 0.0 && setF > maxF) {
        decF(0, -1);
        needF = std::min(needF, setF);
        return LoweredToMaxF;
    }
    return StepMayFollow;
}

// Makes one step towards a force per motor. The result is that of incF or decF, 5 when the force
// is already right, and -5 when gap is zero and stepping is disabled. The direction follows
// kFstFromMeasuredForce, while incF and decF compare by kFromMeasuredForce, so with different
// flags they may still find nothing to do.
int BR_regulator2ZI5D::FST(int toF) {
    const condevs::TrSettings tr = condevs::trSettings().get();
    int r = -5;
    const int c = (tr.flags & condevs::TrFlags::kFstFromMeasuredForce) ? curF : setF;
    const int asked = toF;
    // Raised to minF first, then lowered to maxF: a limit below the floor wins.
    toF = std::min(std::max(toF, minF), maxF);
    if (_logs(Log::kMain)) {
        std::string line = util::format("BR: FST cur_F=%d needF=%d tosetF=%d", c, needF, toF);
        if (toF != asked) line += util::format(" (%d)", asked);
        _in.journal(line);
    }
    if (tr.gap != 0) {
        r = 5;
        int cap = 0;
        if (c > toF) {
            r = decF(0, toF);
        } else if (c < toF) {
            // In speed mode the armature step is capped if the train is more than 0.1 km/h too
            // fast, or if the target is the force held on a downhill stretch.
            if (in_V0 >= 0.0 && ((curV - in_V0) * 3.6 > 0.1 || (Fdn >= 0 && toF == Fdn))) cap = dIcap;
            r = incF(cap, toF);
        }
        _log(Log::kMain, "BR: FST ret=%d delta=%d", r, cap);
    }
    return r;
}

// Regulates to a given total force. A change from speed mode, or from a zero task to a positive
// one, starts from a cleared state. Switched off or without motors it goes straight to result(),
// which reports Off.
BR_out BR_regulator2ZI5D::forceMode(int tFaArg, int F0) {
    _exchangeLine();
    condevs::regulatorDisplay().in_V0 = 200.0;
    condevs::regulatorDisplay().in_F0 = util::toInt<int>(F0 / 1000.0);
    setMovers();
    if ((kEnable & 0x1) && nMover > 0) {
        if (in_V0 != -1.0 || (in_F0 == 0 && F0 > 0)) baseReset();
        _log(Log::kMain, " BR: Force+ tFa=%d F0=%d in_V0=%.3f minF=%d maxF=%d", tFaArg, F0, in_V0, minF, maxF);
        prevTFa = tFa, tFa = tFaArg;
        prevF0 = in_F0;
        needF = -1;
        in_F0 = in_MaxF = F0;
        in_V0 = -1.0;
        const int r = step();
        // step() may have raised in_F0 to the floor, so the stored task is used here and not the
        // argument.
        if (r == StepMayFollow) FST(in_F0 / nMover);
        if (calcV0 != -4.0) {
            calcV0 = -4.0;
            _log(Log::kCalcV0, "BR: calcV0=%.0f", calcV0);
        }
        _log(Log::kMain, "BR: Force- fu_ret=%d nw_ret=%d", r, nw_ret);
    }
    return result();
}

// Forecasts the seconds decF needs to bring the force from fromF to toF. The last pair is cached,
// and a cached answer leaves Freach and the simulated currents untouched. dlt is not part of the
// key, which works because the search and seeDH pass 0.
double BR_regulator2ZI5D::see_time_Fm(int fromF, int toF, int dlt) {
    if (fromF == fmFromF && toF == fmToF) return fmCount * kPeriod;
    _log(Log::kSeeTime, "BR: see_time_Fm fromF=%d toF=%d delta=%d", fromF, toF, dlt);
    fmFromF = fromF, fmToF = toF;
    int passes = 0;
    fmCount = _forecast(false, fromF, toF, dlt, passes);
    _log(Log::kSeeTime, "BR: see_time_F- delta=%d fromF=%d toF=%d ret=%d wh_c=%d", dlt, fromF, toF, fmCount, passes);
    return fmCount * kPeriod;
}

// The rising counterpart of see_time_Fm. incF clamps to the member maxF, so the wanted limit is
// put there for the forecast and the old one restored afterwards; it is also part of the cache
// key.
double BR_regulator2ZI5D::see_time_Fp(int fromF, int toF, int Max_F, int dlt) {
    if (fromF == fpFromF && toF == fpToF && Max_F == fpMaxF) return fpCount * kPeriod;
    const int savedMaxF = maxF;
    maxF = Max_F;
    fpFromF = fromF, fpToF = toF, fpMaxF = Max_F;
    int passes = 0;
    fpCount = _forecast(true, fromF, toF, dlt, passes);
    maxF = savedMaxF;
    _log(Log::kSeeTime, "BR: see_time_F+ delta=%d fromF=%d toF=%d Max_F=%d (%d) ret=%d wh_c=%d", dlt, fromF, toF, Max_F,
         maxF, fpCount, passes);
    return fpCount * kPeriod;
}

// Runs the real stepping on the live members until it stops and adds up the waits in whole
// periods. It starts at simIa and simIb and leaves the currents reached there, so a second
// forecast can continue where the first ended. stopT_1 is zero afterwards, so no hold-off may be
// running when it is called.
int BR_regulator2ZI5D::_forecast(bool rise, int fromF, int toF, int dlt, int& passes) {
    const int sCurF = curF, sSetF = setF, sNeedF = needF, sIa = Ia, sIb = Ib, sCurIa = curIa, sCurIb = curIb;
    count = 0;
    curIa = Ia = simIa;
    curIb = Ib = simIb;
    setF = curF = fromF;
    // The stepping lines stay out of the journal while the stepping only forecasts.
    _logMask = ~Log::kStepping;
    int total = 0;
    for (passes = 0; passes < kMaxLoop; ++passes) {
        updateStepForce();
        stopT_1 = 0.0;
        const int r = rise ? incF(dlt, toF) : decF(dlt, toF);
        // The wait is added before the result is tested, so the last step, the one that reaches
        // the target, is counted too.
        if (stopT_1 > 0.0) total += get_time_count(stopT_1);
        if (r != Stepped) break;
    }
    _logMask = ~0;
    if (passes > kLoopReport) _log(Log::kLoopLimit, "BR: see_time_F%c ERR while_count=%d", rise ? '+' : '-', passes);
    simIa = Ia, simIb = Ib;
    Freach = forceOf(Ia, Ib);
    curF = sCurF, setF = sSetF, needF = sNeedF, Ia = sIa, Ib = sIb, curIa = sCurIa, curIb = sCurIb;
    updateStepForce();
    stopT_1 = 0.0;
    return total;
}

namespace {

// The speed states are bits that add up in st: one side bit, plus the near and equal bits when
// they apply.
constexpr int kAbove = 4;  // speed state: above the target
constexpr int kAtOrBelow = 8;
constexpr int kNear = 2;                // within the near band
constexpr int kEqual = 1;               // within the equal band
constexpr double kDecV = 0.3;           // km/h taken off a target speed
constexpr double kSearchTimeout = 7.0;  // s after which a new force search is forced
constexpr int kMaxPasses = 10;
constexpr int kMaxCandidates = 100;
constexpr int kCandidateReport = 50;
constexpr double kMinT2 = 0.5;                              // s, the shortest constant phase worth planning
constexpr double kAccelSteps = 20.0;                        // candidate accelerations from max_A down to 0
constexpr double kLeastA = 0.00001;                         // m/s²
constexpr double kLongestT2 = 3600.0;                       // s
constexpr double kDownhillA = 0.01;                         // m/s²
constexpr double kLookAhead1 = 200.0, kLookAhead2 = 400.0;  // m

// Negative values are state codes and not speeds, so they go to the log unconverted.
double kmhOrState(double v) {
    return v < 0.0 ? v : v * 3.6;
}

}  // namespace

// Classifies the speed against the target. The bands are narrower above the target than below it:
// V0_eq = 1.0 counts as equal up to 0.1 km/h above but 0.5 km/h below. With V0_near = 2.0, a speed
// 0.3 km/h too low gives 8 + 2 + 1 = 11.
void BR_regulator2ZI5D::_speedState() {
    const condevs::TrSettings tr = condevs::trSettings().get();
    _dV = (curV - in_V0) * 3.6;
    const double d = std::abs(_dV);
    st = curV > in_V0 ? kAbove : kAtOrBelow;
    if ((_dV >= 0.0 && d <= tr.V0_near / 4.0) || (_dV < 0.0 && d <= tr.V0_near / 2.0)) st += kNear;
    if ((_dV >= 0.0 && d <= tr.V0_eq / 10.0) || (_dV < 0.0 && d <= tr.V0_eq / 2.0)) st += kEqual;
}

// Regulates to a target speed. The task is compared with the old one before the members are
// overwritten, then step() runs, and the needed force is decided only if step() has not used up
// the pass.
BR_out BR_regulator2ZI5D::velocityMode(int tFaArg, double V0, int MaxF, int spare) {
    (void)spare;
    const condevs::TrSettings tr = condevs::trSettings().get();
    _exchangeLine();
    int sTFa = 0;
    if (tr.flags & condevs::TrFlags::kForceSumFromModel) {
        sTFa = tFaArg;
        tFaArg = util::toInt<int>(_in.trainForceSum(_in.x(), _in.v()));
    }
    condevs::regulatorDisplay().in_V0 = V0 * 3.6;
    condevs::regulatorDisplay().in_F0 = util::toInt<int>(MaxF / 1000.0);
    // Regulation aims slightly below the speed asked for: 60 km/h becomes 59.7. Targets up to 0.3
    // km/h stay as they are, so zero remains zero. The display got the unreduced value above.
    if (V0 > kDecV / 3.6) V0 -= kDecV / 3.6;
    setMovers();
    if (!(kEnable & 0x1) || nMover <= 0) return result();
    if (prevV0 > 0.0 && in_V0 == 0.0) tFaArg = prevTFa;
    // Coming from force mode, where in_F0 is not -1, or from a zero target to a positive one, the
    // old state is cleared.
    if (in_F0 != -1 || (in_V0 == 0.0 && V0 > 0.0)) baseReset();
    _log(Log::kMain, " BR: Velocity tFa=%d s_tFa=%d in_F0=%d MaxF=%d V0=%.3f (%.3f) needF=%d", tFaArg, sTFa, in_F0,
         MaxF, V0, V0 * 3.6, needF);
    const int changed = _noteVelocityTask(tFaArg, V0, MaxF);
    MaxF = std::clamp(MaxF, 0, 500000);
    prevTFa = tFa, prevV0 = in_V0;
    tFa = tFaArg, in_V0 = V0, in_MaxF = MaxF;
    prevF0 = in_F0 = -1;

    const int r = step();
    // With no train force, no target speed and no permitted force there is nothing to search, so
    // the currents go down to the floor.
    if (tFa == 0 && in_V0 == 0.0 && in_MaxF == 0) {
        needF = minF, Fdn = -5, calcV0 = -2.0;
        return _stepToNeedF();
    }
    if (_noteVelocityStep(r, changed) != 0) return result();
    _decideNeedF(changed, tr);
    return _stepToNeedF();
}

// Reports what differs from the last task as bits: 1 for the train force, 2 for the target speed,
// 4 for the maximum force. A negative curV, as baseReset leaves it, counts as a new target.
int BR_regulator2ZI5D::_noteVelocityTask(int tFaArg, double V0, int MaxF) {
    int changed = 0;
    if (tFaArg != tFa) changed |= 1;
    if (V0 != in_V0 || curV < 0.0) changed |= 2;
    if (MaxF != in_MaxF) changed |= 4;
    if (changed != 0 && _logs(Log::kMain)) {
        std::string params;
        if (changed & 1) params += util::format(" tFa:%d==>%d", tFa, tFaArg);
        if (changed & 2) params += util::format(" V0:%.3f==>%.3f Fdn=%d", in_V0, V0, Fdn);
        if (changed & 4) params += util::format(" MaxF:%d==>%d", in_MaxF, MaxF);
        _in.journal("BR: new_params" + params);
    }
    if (changed & 2) {
        // A new target: the plans and the marks of the old one go.
        p_st = Vpm = gtV0 = 0;
        if (Fdn >= 0) Fdn = -2;
    }
    return changed;
}

int BR_regulator2ZI5D::_noteVelocityStep(int r, int changed) {
    if (in_V0 <= 0.0 && in_MaxF <= 0) needF = curF, Fdn = -5, calcV0 = -2.0, r = 10;
    // Vpm keeps the direction in which the target was first seen, 1 for a higher speed and -1 for
    // a lower one, until it is cleared. The search doubles it once it has a plan.
    if (Vpm == 0) Vpm = in_V0 > curV ? 1 : in_V0 < curV ? -1 : 0;
    // The slide has overridden the force, so -1 makes the next regulating pass search for a new
    // one.
    if (r == SlideHandled) needF = -1;
    if (r == StepHeldOff) {
        // A hold-off runs: what arrived meanwhile is kept for the next regulating pass.
        if (changed) NP |= 1;
        if (in_V0 != prevV0) NP |= 2;
    }
    _log(Log::kMain,
         "BR: Vel0 mFa=%.0f needF=%d FR=%d calcV0=%.3f (%.3f) p_st=%d ret=%d nw_ret=%d np=%d "
         "NP=%d",
         mFa, needF, FR, calcV0, kmhOrState(calcV0), p_st, r, nw_ret, changed, NP);
    return r;
}

// Settles needF for this pass. A calcV0 of zero or more is the speed at which the force should
// change back; negative values are states, such as -6 for a dropped forecast and -7 for holding
// the balancing force. The search repeats when a forecast has just been met, at most ten times.
void BR_regulator2ZI5D::_decideNeedF(int changed, const condevs::TrSettings& tr) {
    const double oldCalcV0 = calcV0;
    if (changed || NP || needF < 0 || _in.now() - tNeedF > kSearchTimeout) {
        // New parameters, or a search too old: the forecast no longer stands.
        if (calcV0 >= 0.0) calcV0 = -6.0;
        if (calcV0 == -7.0) calcV0 = -5.0;
        if (calcV0 != oldCalcV0) _log(Log::kCalcV0, "BR: calcV0=%.0f <== %.3f", calcV0, oldCalcV0);
    }
    int lf = 0, searched = 0, passes = 0;  // passes that ran
    while (passes < kMaxPasses) {
        ++passes;
        if (!_velocityPass(oldCalcV0, tr, lf, searched)) break;
    }
    if (passes > 2) _log(Log::kLoopLimit, "BR: Vel ERR while_count=%d", passes);
    needF = seeDH();
    // A force held by seeDH takes precedence over the balancing force, so a positive lf is
    // cancelled before it is tested.
    if (Fdn >= 0) lf = -1;
    if (useFa != 0 || lf > 0) needF = util::toInt<int>(mFa), calcV0 = -7.0;
    _log(Log::kMain, "BR: Vel3 dV=%+.3f calcV0=%.3f (%.3f) st=%d needF=%d corF=%d fl=%d gtV0=%d", _dV, calcV0,
         kmhOrState(calcV0), st, needF, corF, lf, gtV0);
    // As in FST, the floor is applied first and the limit last, so the limit wins if the two
    // conflict.
    needF = std::min(std::max(needF, minF), maxF);
    if (in_V0 == 0.0 && in_MaxF == 0) needF = minF;
}

// One round of the decision; true asks for another. Without a valid forecast it holds at the
// target or searches for a force, and with one it checks whether the speed has met it. lf tells
// the caller whether mFa replaces the force found.
bool BR_regulator2ZI5D::_velocityPass(double oldCalcV0, const condevs::TrSettings& tr, int& lf, int& searched) {
    const int oldSide = side;
    side = curV > in_V0 ? kAbove : kAtOrBelow;
    // The speed has crossed an unchanged target. lf = 2 skips the search, and the code -10 becomes
    // -7 just below, so the balancing force is taken. The test of oldSide keeps the first pass
    // after a reset from counting as a crossing.
    if (side != oldSide && oldSide > 0 && in_V0 == prevV0 && !(NP & 2)) calcV0 = -10.0, lf = 2;
    if (calcV0 <= -8.0) {
        _log(Log::kCalcV0, "BR: calcV0=-7 <== %.0f", calcV0);
        calcV0 = -7.0;
        gtV0 |= 1;
    }
    pst = st;
    _speedState();
    if (std::abs(_dV) <= tr.V0_near && Fdn == -2) Fdn = -3;
    if (calcV0 < 0.0) {
        useFa = 0;
        if (st & kEqual) {
            if (_holdsAtTarget(oldCalcV0, tr)) return false;
        } else if (((st & kAbove) && curA >= 0.0) || ((st & kAtOrBelow) && curA <= 0.0)) {
            // The speed moves away from the target: the balancing force is no longer held.
            gtV0 &= ~1;
            if (calcV0 == -7.0 || calcV0 == -5.0) calcV0 = -4.0;
        }
        _log(Log::kMain, "BR: Vel1 dV=%.3f calcV0=%.3f (%.3f) st=%d pst=%d needF=%d Fdn=%d gtV0=%d", _dV, calcV0,
             kmhOrState(calcV0), st, pst, needF, Fdn, gtV0);
        if (Fdn < 0 && lf < 2) _searchNeedF(oldCalcV0, lf, searched);
        if (calcV0 == -5.0) calcV0 = -7.0;
        // Vpm = -3 drops the direction remembered so far. A mark in gtV0 makes lf positive, which
        // selects the balancing force.
        if (calcV0 == -7.0) lf = gtV0 != 0 ? 3 : 0, Vpm = -3;
    }
    // A forecast made in this very call is not tested against the speed; that begins with the next
    // one.
    if (searched == 0 && calcV0 >= 0.0) return _forecastMet(tr, lf);
    p_st = 0;
    return false;
}

// True means that the speed is close enough to the target to hold the balancing force: useFa makes
// _decideNeedF take mFa, and no search is run.
bool BR_regulator2ZI5D::_holdsAtTarget(double oldCalcV0, const condevs::TrSettings& tr) {
    gtV0 = 0, Vpm = 0;
    if (Fdn >= 0) Fdn = -4;
    // A forecast just dropped by new parameters is searched again even at the target.
    if (calcV0 == -6.0 && oldCalcV0 >= 0.0) return false;
    useFa = 1;
    if ((tr.flags & condevs::TrFlags::kNudgeAtTarget) && setF == needF) {
        if (_dV >= 0.0)
            needF = util::toInt<int>(mFa) + dFeq;
        else if (std::abs(_dV) > tr.V0_eq / 4.0)
            needF = util::toInt<int>(mFa) - dFeq;
    }
    return true;
}

// Replaces needF by the result of a new search and then decides whether the former forecast was
// good enough to keep. This prevents small differences between searches from moving the currents
// back and forth.
void BR_regulator2ZI5D::_searchNeedF(double oldCalcV0, int& lf, int& searched) {
    const int saved = needF;
    needF = get_need_F(st);
    ++searched;
    if (calcV0 >= 0.0) {
        if (std::abs(Vpm) == 1) Vpm *= 2;
        if (saved != needF && oldCalcV0 >= 0.0 && oldCalcV0 != calcV0) {
            // A forecast hardly different from the one before keeps the one before.
            if (std::abs(oldCalcV0 - calcV0) * 3.6 < 0.1 && std::abs(saved - needF) < dFnear) {
                calcV0 = oldCalcV0, needF = saved;
                if (lf == 0) searched = 0;
            } else {
                // Taking lf from 1 to 0 lets the caller keep the force just found, which a
                // positive lf would replace by mFa.
                --lf;
            }
        }
    }
    _log(Log::kMain, "BR: Vel2 calcV0=%.3f Fa=%.0f needF=%d (%+7d) FR=%d vpm=%d%c", calcV0, mFa, needF, needF - saved,
         FR, Vpm, (st & kEqual) ? '*' : ' ');
    if (calcV0 == -6.0 && oldCalcV0 >= 0.0 &&
        ((in_V0 == prevV0 && !(NP & 2)) || std::abs(prevV0 - in_V0) * 3.6 < 0.1)) {
        // No new plan, and the target as it was: the old forecast stands.
        calcV0 = oldCalcV0;
        needF = gtV0 != 0 ? util::toInt<int>(mFa) : saved;
        searched = 0;
    }
}

// p_st holds the side of the forecast speed seen last time, or 0 when there is none yet. A change
// of side sets both bits in lst, 4 + 8 = 12, and counts as met even if no reading fell inside the
// band.
bool BR_regulator2ZI5D::_forecastMet(const condevs::TrSettings& tr, int& lf) {
    // Has the speed met the forecast, or passed it toward the target? Then search again at once.
    useFa = 0;
    int lst = curV > calcV0 ? kAbove : kAtOrBelow;
    const double d = std::abs(curV - calcV0) * 3.6;
    if (((p_st & kAtOrBelow) && (lst & kAbove)) || ((p_st & kAbove) && (lst & kAtOrBelow))) {
        p_st = lst;
        lst = 12;
    } else {
        p_st = lst;
    }
    if (d <= tr.V0_eq / 10.0 || lst == 12 || (calcV0 < in_V0 && curV >= calcV0) || (calcV0 > in_V0 && curV <= calcV0)) {
        _log(Log::kMain, "BR: calcV0 -9 dV=%.3f lst=%d plst=%d", d, lst, p_st);
        calcV0 = -9.0;
        lf = 1;
        return true;
    }
    return false;
}

// A negative needF means that no force is known, and the setpoints are left alone. NP is cleared
// because the changes noted during a hold-off have now been dealt with.
BR_out BR_regulator2ZI5D::_stepToNeedF() {
    FR = needF >= 0 ? FST(needF) : -6;
    NP = 0;
    return result();
}

// Deals with a train that gains speed downhill towards a higher target. If the train force is
// positive 200 m and 400 m ahead, the low force is held until building up the balancing force
// would take as long as reaching the target. Fdn then holds that force, or else a negative code
// for why not.
int BR_regulator2ZI5D::seeDH() {
    int ret = -10;
    const int oldNeed = needF;
    const double x = _in.x();
    const double F1 = util::toInt<int>(_in.trainForceSum(x + kLookAhead1, curV) / nMover);
    const double F2 = util::toInt<int>(_in.trainForceSum(x + kLookAhead2, curV) / nMover);
    dhFlag = F1 > 0 && F2 > 0 ? 1 : 0;
    _log(Log::kLookAhead, "BR: seeDH setF=%d actF=%.0f F1=%.0f F2=%.0f Fdn=%d fl=%d", setF, mFa, F1, F2, Fdn, dhFlag);
    bool go = true;
    if (Fdn < 0) {
        if (!(curA >= kDownhillA && Vpm > 0 && (setF <= minF || Fdn == -3)))
            ret = -11, go = false;
        else if (dhFlag != 1)
            ret = -12, go = false;
    } else if (st & kEqual) {
        ret = -13, go = false;
    }
    if (go && !(in_V0 > curV)) ret = -14, go = false;
    if (go) {
        const int minf = std::max(util::toInt<int>(mFa), minF);
        double tx = 0.0, Tx = 1.0;
        if (curA >= kDownhillA) {
            tx = see_time_Fp(setF, minf, maxF, 0);
            // Time until the target speed at the present acceleration: 0.5 m/s missing at 0.1 m/s²
            // gives 5 s. If the build-up takes that long or longer, it has to start now.
            Tx = (in_V0 - curV) / curA;
        }
        if (tx >= Tx) {
            Fdn = needF = minf;
            ret = 1;
        } else if (Fdn > 0 || Fdn == -3) {
            Fdn = needF = setF;
            ret = 2;
        }
        _log(Log::kLookAhead, "BR: seeDH Tx=%.1f tx=%.1f min_f=%d Fdn=%d", Tx, tx, minf, Fdn);
    }
    _log(Log::kLookAhead, "BR: seeDH ret=%+d needF=%d <== %d (%d) Fa=%.0f F1=%.0f F2=%.0f Vpm=%d st=%d curA=%.4f", ret,
         needF / 1000, oldNeed / 1000, (needF - oldNeed) / 1000, mFa / 1000, F1 / 1000, F2 / 1000, Vpm, st, curA);
    // Refusals are kept in Fdn, where the next pass tells them from a held force by their sign. A
    // decision invalidates the speed forecast instead.
    if (ret < 0)
        Fdn = ret;
    else
        calcV0 = -3.0;
    return needF;
}

// Finds the force per motor that brings the speed to the target. It starts from the balancing
// force plus or minus mass times max_A: mFa = 10000, 50000 kg and 0.2 m/s² give 20000 above the
// target and 0 below it, which is then clamped. The search goes from there to gentler
// accelerations.
int BR_regulator2ZI5D::get_need_F(int stArg) {
    const BrSettings bs = brSettings().get();
    // Starts the age that _decideNeedF compares with its 7 s timeout.
    tNeedF = _in.now();
    double A = bs.max_A, Ma = A * MperMover;
    if (stArg & kEqual) A = 0.0, Ma = 0.0;
    int ret = util::toInt<int>(mFa);
    if (stArg & kAbove) ret += util::toInt<int>(Ma);
    if (stArg & kAtOrBelow) ret -= util::toInt<int>(Ma);
    const int orig = ret;
    const auto clampF = [&](int F) { return std::min(std::max(F, minF), maxF); };
    ret = clampF(ret);
    _log(Log::kSearchDetail, "BR: get_need_F st=%d Ma=%.0f A=%.3f ret_F=%d (%d) Fa=%.0f", stArg, Ma, A, ret, orig, mFa);
    if (stArg & kEqual) return ret;
    const int first = ret;
    const int cur = clampF(_presentForce());
    int fa = clampF(util::toInt<int>(mFa));
    const bool slower = stArg & kAtOrBelow;
    const char* name = slower ? "see_Fm" : "see_Fp";
    int found = 0;
    // Below the target, a balancing force at or under the floor leaves nothing to plan: the floor
    // is the lowest force available.
    if (slower && minF >= mFa) {
        ret = minF, found = -11;
    } else if (slower && cur <= minF) {
        ret = minF, found = -12;
    } else {
        const int saved = fa;
        found = _search(!slower, 0, first, fa, ret, Ma, A);
        _log(Log::kMain, "BR: %s_0 ret_F=%d calcV0=%.3f (%.3f) toF=%d", name, ret, calcV0, kmhOrState(calcV0), fa);
        // The first search may have replaced fa by a force forecast from the route ahead. If that
        // differs from the assumed one by dFnear or more, a second search uses the mean of both.
        // If it fails, the result of the first is kept.
        if ((condevs::trSettings().get().flags & condevs::TrFlags::kSecondPass) && found > 0 &&
            std::abs(saved - fa) >= dFnear) {
            const int prevRet = ret;
            const double prevCalc = calcV0;
            fa = (fa + saved) / 2;
            found = _search(!slower, 1, first, fa, ret, Ma, A);
            if (ret != prevRet || calcV0 != prevCalc)
                _log(Log::kMain, "BR: %s_1 toF %+d  ret_F %d %c=> %d  calcV0 %.3f ==> %.3f", name, fa - saved, prevRet,
                     ret != prevRet ? '!' : '=', ret, kmhOrState(prevCalc), kmhOrState(calcV0));
            if (found < 0 && prevCalc >= 0.0) ret = prevRet, found = 20;
        }
        // Reached without a usable plan. Near the target the force goes slightly to the correcting
        // side of mFa, and elsewhere it moves by dFeq from the present one.
        if (calcV0 < 0.0) {
            const int sign = slower ? -1 : 1;
            if (stArg & kNear) {
                ret = util::toInt<int>(mFa) + sign * dFnear;
            } else if (calcV0 == -7.0 || calcV0 == -5.0) {
                // holding mFa: the force stays
            } else if (found != -28) {
                ret = cur + sign * dFeq;
            } else {
                const double t = slower ? see_time_Fp(cur, fa, maxF, 0) : see_time_Fm(cur, fa, 0);
                // Checks a direct change to the balancing force. The acceleration fades to zero
                // during it, so half of it counts: 20 m/s with -0.1 m/s² over 4 s ends at 19.8
                // m/s. If that reaches the target, the change starts now.
                const double newV = curV + t * curA / 2.0;
                if (slower ? newV >= in_V0 : newV <= in_V0) {
                    ret = fa, calcV0 = in_V0;
                    gtV0 |= slower ? 4 : 8;
                } else {
                    ret = cur + sign * dFeq;
                }
                _log(Log::kMain, "BR: see_X new_V=%.3f (%.3f) in_V0=%.3f t=%f", newV, newV * 3.6, in_V0, t);
            }
        }
    }
    ret = clampF(ret);
    _log(Log::kMain, "BR: get_need_F%c st=%d ret_F=%d calcV0=%.3f (%.3f) %s", slower ? '-' : '+', found, ret, calcV0,
         kmhOrState(calcV0), found < 0 ? "ERR_V" : "");
    return ret;
}

int BR_regulator2ZI5D::see_Fm(int pass, int F, int& toF, int& retF, double Ma, double A) {
    return _search(false, pass, F, toF, retF, Ma, A);
}

int BR_regulator2ZI5D::see_Fp(int pass, int F, int& toF, int& retF, double Ma, double A) {
    return _search(true, pass, F, toF, retF, Ma, A);
}

/// One search of a higher brake force (the train above the target) or a lower one (below it): the candidates from the
/// first acceleration downward, each planned in three phases, keeping the best plan and the longest constant phase;
/// the end chooses.
class BR_regulator2ZI5D::ForceSearch {
public:
    // Settings, limit and present force are copied once, so all candidates of one search are
    // judged by the same values. The forecasts still work through the members of _r.
    ForceSearch(BR_regulator2ZI5D& r, bool higher, int pass, int toF)
        : _r(r),
          _tr(condevs::trSettings().get()),
          _bs(brSettings().get()),
          _higher(higher),
          _name(higher ? "see_Fp" : "see_Fm"),
          _pass(pass),
          _toF(toF),
          _cur(std::min(std::max(r._presentForce(), r.minF), r.maxF)),
          _Fmax(r.maxF) {}

    /// Tries the candidates from F at the planned acceleration A until one ends the search.
    void run(int F, double A) {
        while (!_tries(F, A)) _next(F, A);
    }
    /// @param toF  out: the balancing force, forecast from the route ahead when asked  @param retF  out: the force
    /// @return the result code
    int finish(int& toF, int& retF);

private:
    // One plan in three phases: the force goes to F in t1, stays there for t2 while the speed runs
    // from v1 to v2 at the rate A, and returns to the balancing force in t3.
    struct Candidate {
        int F = 0;
        double A = 0, t1 = 0, t2 = 0, t3 = 0, v1 = 0, v2 = -1;
    };

    /// Plans one candidate. @return whether it ends the search
    bool _tries(int& F, double& A);
    /// The phases of a candidate whose force change takes t1. @return whether it ends the search
    bool _plans(int F, double A, double t1);
    void _next(int& F, double& A);
    bool _ends(int res) {
        _res = res;
        return true;
    }
    int _accept(int& toF, int& retF);
    /// The balancing force at the end of a lower force's plan, from the route ahead.
    void _forecastLowerEndForce(int& toF, double t2, double v2);
    int _tooShort();

    BR_regulator2ZI5D& _r;
    const condevs::TrSettings _tr;
    const BrSettings _bs;
    const bool _higher;
    const char* const _name;
    const int _pass;
    const int _toF;
    const int _cur;   ///< the force it starts from
    const int _Fmax;  ///< maxF when the search began
    Candidate _best;
    double _largestT2 = -10000.0;
    int _largestF = 0;
    int _across = 0;  ///< candidates on the far side of the present force
    int _eq = 1;      ///< the first far-side candidate is the present force
    int _n = 0, _res = 0;
    double _savedA = 0.0;
    bool _replaced = false;  ///< the last candidate was the present force
};

// Checks a candidate and times the change to it. The search ends after 100 candidates, when the
// force passes the balancing force, when the acceleration is used up, or when a plan exists and
// the candidates have come back to the present force. Returning false moves on to the next one.
bool BR_regulator2ZI5D::ForceSearch::_tries(int& F, double& A) {
    if (++_n > kMaxCandidates) return _ends(-1);
    if (_higher)
        F = std::min(std::max(F, _r.minF), _Fmax);
    else
        F = std::min(F, _Fmax);
    if (_higher ? F < _toF : F > _toF) return _ends(-2);
    if (A <= 0.0) return _ends(-3);
    if (_best.t2 > 0.0 && (_higher ? F <= _cur : F >= _cur)) return _ends(-4);
    _replaced = false;
    // A lower force under the floor is no candidate.
    if (!_higher && F < _r.minF) return false;
    // The forecasts start from the present setpoints. The one for t1 leaves its currents in simIa
    // and simIb, and the one for t3 goes on from there.
    _r.simIa = _r.Ia, _r.simIb = _r.Ib;
    _r.Freach = -1;
    double t1 = 0.0;
    const bool beyond = _higher ? F < _cur : F > _cur;
    if (beyond) {
        ++_across;
        --_eq;
        if (_eq == 0) {
            // The first candidate past the present force is the present force at the measured acceleration.
            _savedA = A, A = std::abs(_r.curA), F = _cur, _replaced = true;
            _r._log(Log::kSearchDetail, "BR: %s_%d A=%.4f retF=%d EQ", _name, _pass, A, F);
        } else {
            t1 = _higher ? _r.see_time_Fm(_cur, F, 0) : _r.see_time_Fp(_cur, F, _Fmax, 0);
        }
    } else if (_higher ? F > _cur : F < _cur) {
        t1 = _higher ? _r.see_time_Fp(_cur, F, _Fmax, 0) : _r.see_time_Fm(_cur, F, 0);
    }
    // The constant phase is divided by A, so a value near zero is skipped.
    if (A < kLeastA) {
        _r._log(Log::kSearchDetail, "BR: %s_%d zA=%e", _name, _pass, A);
        return false;
    }
    return _plans(F, A, t1);
}

// The acceleration is taken to change linearly while the force changes, hence the halves. Above
// the target, curV = 20, curA = 0, A = 0.2 and t1 = 2 give v1 = 19.8; in_V0 = 15 and t3 = 4 give
// v2 = 15.4. The constant phase is then 4.4 / 0.2 = 22 s.
bool BR_regulator2ZI5D::ForceSearch::_plans(int F, double A, double t1) {
    // Without a forecast, or with a cached one, Freach is still -1; the candidate force itself is
    // then taken as reached.
    if (_r.Freach == -1) _r.Freach = F;
    if (_higher ? _r.Freach < _toF : _r.Freach > _toF) return _ends(-5);
    double t3 = 0.0;
    if (_higher ? _r.Freach > _toF : _r.Freach < _toF)
        t3 = _higher ? _r.see_time_Fm(_r.Freach, _toF, 0) : _r.see_time_Fp(_r.Freach, _toF, _r.maxF, 0);
    double v1, v2, t2;
    if (_higher) {
        v1 = _r.curV - (A - _r.curA) * t1 / 2.0;
        v2 = _r.in_V0 + A * t3 / 2.0;
        t2 = (v1 - v2) / A;
    } else {
        v1 = _r.curV + (A + _r.curA) * t1 / 2.0;
        v2 = _r.in_V0 - A * t3 / 2.0;
        t2 = (v2 - v1) / A;
    }
    _r._log(Log::kSearchDetail, "BR: %s_%d t1=%.3f t2=%.3f t3=%.3f v1=%.3f v2=%.3f", _name, _pass, t1, t2, t3, v1, v2);
    const Candidate c{F, A, t1, t2, t3, v1, v2};
    if (t2 > kLongestT2) {
        _r._log(Log::kSearchDetail, "BR: %s_%d zA=%e t2=%.3f", _name, _pass, A, t2);
        return false;
    }
    // A plan is dropped if the speed would first move away from the target, or if the force would
    // have to change back beyond the target.
    if (_higher ? (v1 > _r.curV || v2 < _r.in_V0) : (v1 < _r.curV || v2 > _r.in_V0)) {
        _r._log(Log::kSearchDetail, "BR: %s_%d STATE -7 v1=%.3f v2=%.3f", _name, _pass, v1, v2);
        return false;
    }
    // The candidates come in order of falling acceleration, so the first one with a long enough
    // constant phase ends the search. Shorter ones from 0.5 s up are remembered, the longest
    // winning.
    if (t2 >= _tr.maxF_time) {
        _best = c;
        return _ends(1);
    }
    if (t2 >= kMinT2 && t2 > _best.t2) _best = c, _res = 2;
    if (t2 > _largestT2) _largestT2 = t2, _largestF = F;
    return false;
}

// Each candidate is one twentieth of max_A gentler: 0.2 is followed by 0.19. The force is left
// unclamped here, because _tries applies the limits.
void BR_regulator2ZI5D::ForceSearch::_next(int& F, double& A) {
    // After the present force the search goes back to the acceleration of the candidate before it.
    if (_replaced)
        A = _savedA;
    else
        A -= _bs.max_A / kAccelSteps;
    const double Ma = A * _r.MperMover;
    F = util::toInt<int>(_higher ? _r.mFa + Ma : _r.mFa - Ma);
    if (_higher)
        _r._log(Log::kSearchDetail, "BR: %s_%d Ma=%.0f A=%.4f retF=%d count=%d max_F=%d", _name, _pass, Ma, A, F, _n,
                _Fmax);
    else
        _r._log(Log::kSearchDetail, "BR: %s_%d Ma=%.0f A=%.4f retF=%d count=%d", _name, _pass, Ma, A, F, _n);
}

// A positive t2 in _best is the sign that some candidate was stored. If there is none, retF and
// calcV0 are left as they were.
int BR_regulator2ZI5D::ForceSearch::finish(int& toF, int& retF) {
    toF = _toF;
    if (_n > kCandidateReport) _r._log(Log::kLoopLimit, "BR: %s_%d ERR while_count=%d", _name, _pass, _n);
    if (_res == -1 || _res == -5) _r._log(Log::kMain, "BR: %s_%d ERR state=%d", _name, _pass, _res);
    return _best.t2 > 0.0 ? _accept(toF, retF) : _tooShort();
}

int BR_regulator2ZI5D::ForceSearch::_accept(int& toF, int& retF) {
    const bool keepPresent = _higher ? (_best.F > _cur && _r.Vpm == -2 && _r.curA < -0.005 && _r.gtV0 != 0)
                                     : (_best.F < _cur && _r.Vpm == 2 && _r.curA > 0.005 && _r.gtV0 != 0);
    if (keepPresent) {
        // The train already moves toward the target: the present force is kept.
        retF = _cur;
        _r.calcV0 = _best.v2;
        _r._log(Log::kMain, "BR: %s_%d state %d ==> %d [F=%d V=%.3f]", _name, _pass, _res, 18, _best.F, _best.v2);
        return 18;
    }
    retF = _best.F;
    const int Tm = _bs.T_corrM - _bs.T_corrP;
    _r._log(Log::kMain, "BR: %s_%d t2=%.3f v2=%.3f Tm=%d v1=%.3f a=%.4f", _name, _pass, _best.t2, _best.v2, Tm,
            _best.v1, _best.A);
    double t2c = _best.t2, v2c = _best.v2;
    // For the plan above, Tm = 2 shortens t2 from 22 to 20 s, and v2 becomes 19.8 - 20 * 0.2 =
    // 15.8. A lower force takes only half of the correction.
    if (Tm != 0) {
        // The force changes back earlier by the time correction, unless that plan would leave its bounds.
        t2c = _best.t2 - (_higher ? Tm : Tm / 2.0);
        v2c = _higher ? _best.v1 - t2c * _best.A : _best.v1 + t2c * _best.A;
        const bool outside = _higher ? (v2c > _best.v1 || v2c < _r.in_V0) : (v2c < _best.v1 || v2c > _r.in_V0);
        if (outside) t2c = _best.t2, v2c = _best.v2;
    }
    // This is the speed _forecastMet waits for before the force changes back.
    _r.calcV0 = v2c;
    // The end force is looked up in the first pass alone, since its purpose is to decide on a
    // second one. For a lower force it is skipped if the constant phase lasts 300 s or more.
    if (_pass == 0 && (_tr.flags & condevs::TrFlags::kSecondPass)) {
        if (_higher)
            _r.forecastEndForce(toF, _best.A, _best.t1, t2c, _best.t3, _best.v1, v2c);
        else if (t2c < 300.0)
            _forecastLowerEndForce(toF, t2c, v2c);
    }
    if (t2c != _best.t2)
        _r._log(Log::kSearchDetail, "BR: %s_%d t2=%.3f ==> %.3f v2=%.3f ==> %.3f", _name, _pass, _best.t2, t2c,
                _best.v2 * 3.6, v2c * 3.6);
    _r._log(Log::kMain, "BR: %s_%d state %d ==> %d calcV0=%.3f", _name, _pass, _res, 8, _r.calcV0);
    return 8;
}

// Follows the plan along the route and averages the train force where the constant phase ends and
// where the last change ends. With v1 = 10, A = 0.1 and t2 = 20 the constant phase covers 200 + 20
// = 220 m. If the plan does not move forward, the present balancing force is used.
void BR_regulator2ZI5D::ForceSearch::_forecastLowerEndForce(int& toF, double t2, double v2) {
    const double x0 = _r._in.x();
    const double s1 = _best.t1 * _r.curV + (_best.A + _r.curA) * _best.t1 * _best.t1 / 4.0;
    const double s2 = _best.v1 * t2 + _best.A * t2 * t2 / 2.0;
    const double x2 = x0 + s1 + s2;
    const int F2 = x2 > x0 ? util::toInt<int>(_r._in.trainForceSum(x2, v2) / _r.nMover) : util::toInt<int>(_r.mFa);
    const double s3 = v2 * _best.t3 + _best.A * _best.t3 * _best.t3 / 4.0;
    const double x3 = x2 + s3;
    const int F3 = x2 > x0 && x3 > x2 ? util::toInt<int>(_r._in.trainForceSum(x3, _r.in_V0) / _r.nMover) : F2;
    _r._log(Log::kMain, "BR: x0=%.0f s1=%.0f s2=%.0f s3=%.0f x3=%.0f mFa=%.0f F2=%d F3=%d F23=%d", x0, s1, s2, s3, x3,
            _r.mFa, F2, F3, (F2 + F3) / 2);
    toF = (F2 + F3) / 2;
}

// No candidate had a constant phase long enough. The code -28 tells get_need_F that the search
// went past the present force and that this force lies between the balancing force and the limit,
// so a direct change is worth checking; in other cases it is -8.
int BR_regulator2ZI5D::ForceSearch::_tooShort() {
    const int old = _res;
    const bool between = _higher ? (_toF < _cur && _cur < _r.maxF) : (_r.minF < _cur && _cur < _toF);
    _res = _across > 0 && (_res == -2 || _res == -3) && between ? -28 : -8;
    _r._log(Log::kMain, "BR: %s_%d state %d ==> %d max_t2=%+.3f max_f=%d", _name, _pass, old, _res, _largestT2,
            _largestF);
    return _res;
}

int BR_regulator2ZI5D::_search(bool higher, int pass, int F, int& toF, int& retF, double Ma, double A) {
    // incF and decF clamp their targets to the same range, so an unclamped toF could lie beyond
    // what a forecast can reach.
    toF = std::min(std::max(toF, minF), maxF);
    _log(Log::kSearchDetail, "BR: %s_%d retF=%d toF=%d Ma=%.3f actA=%.3f", higher ? "see_Fp" : "see_Fm", pass, F, toF,
         Ma, A);
    ForceSearch search(*this, higher, pass, toF);
    search.run(F, A);
    return search.finish(toF, retF);
}

// The counterpart of _forecastLowerEndForce for a higher force, where the train slows down. With
// v1 = 19.8, A = 0.2 and t2 = 22 the constant phase covers 435.6 - 48.4 = 387.2 m. toF becomes the
// mean of the forces at its end and at the end of the last change.
bool BR_regulator2ZI5D::forecastEndForce(int& toF, double A, double t1, double t2, double t3, double v1, double v2) {
    const double x0 = _in.x();
    const double s1 = t1 * curV - (A + curA) * t1 * t1 / 4.0;
    const double s2 = v1 * t2 - A * t2 * t2 / 2.0;
    const double s3 = v2 * t3 - A * t3 * t3 / 4.0;
    const double x2 = x0 + s1 + s2;
    const double x3 = x2 + s3;
    const int F2 = x2 > x0 ? util::toInt<int>(_in.trainForceSum(x2, v2) / nMover) : util::toInt<int>(mFa);
    const int F3 = x2 > x0 && x3 > x2 ? util::toInt<int>(_in.trainForceSum(x3, in_V0) / nMover) : F2;
    _log(Log::kMain, "BR: x0=%.0f s1=%.0f s2=%.0f s3=%.0f x3=%.0f mFa=%.0f F2=%d F3=%d F23=%d", x0, s1, s2, s3, x3, mFa,
         F2, F3, (F2 + F3) / 2);
    toF = (F2 + F3) / 2;
    return true;
}

}  // namespace brake
