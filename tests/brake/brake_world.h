/*
 * The world holds one train state that moves only when it is asked for. Motion queries call
 * advance(), which steps the brake unit, the scheme and then the speed up to os::time(); commands
 * do so before they change anything, so elapsed time is integrated with the brake state that held
 * then. Forecasts in probeg() integrate from a start point of their own and leave the train where
 * it is. Tests write the public fields directly and afterwards read the vectors in which commands,
 * sounds and forecasts are recorded. WorldBrInputs serves the same state to the regulator through
 * a reference.
 */
#pragma once
// A small train world for the brake director and the electric brake on simulated time: a train on a level or
// falling line under a speed limit that drops at one coordinate, a brake unit that goes to lap and back to the
// running position after fixed times, a locomotive control system that assembles the recuperation scheme and whose
// measured currents follow the set-points, and a motion model whose forecasts integrate the same physics.
//
// Everything advances lazily to the program time at each query, so the processes under test drive it.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "brake/director/brake_inputs.h"
#include "brake/regulator/br_regulator.h"
#include "kernel/time/clock.h"

namespace brake::test {

// Speeds inside the world are in m/s; kmh(40.0) is about 11.11.
constexpr double kmh(double v) {
    return v / 3.6;
}
// One atm counts as exactly 100000 Pa here, so atm(5.2) is 520000 Pa.
constexpr double atm(double p) {
    return p * 100000.0;
}

// One recorded setPneumoCommand call. Kind 1 is a step down to `pressure` and kind 2 a release;
// another kind would be recorded without moving the brake unit.
struct PneumoCommand {
    int kind;
    double pressure;  // Pa
    int source;
};

// Writing a field does not advance the world. Time that has passed since the last query is
// integrated with the new value, so query once before a change that must not reach back.
class BrakeWorld : public BrakeInputs {
public:
    // The line: the limit drops from `vHigh` to `vLow` at `xDrop`.
    double xDrop = 5000.0;  // m
    double vHigh = kmh(80.0);
    double vLow = kmh(40.0);
    double curveDecel = 0.25;          // m/s², the braking curve
    double slope = 0.0;                // m/s², positive pushes the train; coasting feels nothing else
    // Seen only by trainAccelSum(); the train's own motion in advance() does not include it.
    double tractionResistance = 0.0;   // m/s², felt besides under traction
    double signalDistance = 100000.0;  // m to the next signal

    // The train.
    double posX = 0.0;
    double speed = kmh(78.0);
    double mass = 3.0e6;                // kg
    bool heavy = true;                  // above 500 t
    // A step from 5.2 to 4.5 atm is 0.7 atm and brakes with 0.7 * 0.45 = 0.315 m/s².
    double pneumoDecelPerAtm = 0.45;    // m/s² per atm of reduction
    // 900 A give 450 kN, which is 0.15 m/s² for the default mass of 3.0e6 kg.
    double electroForcePerAmp = 500.0;  // N per armature ampere
    double acceleration = 0.0;          // m/s², over the last step of the dynamics

    // Switches of the controller.
    bool autoOn = true, pneumaticOn = true, electroOn = false, comboOn = true;
    controller::BrakeSettings settings;
    double iarmMaxSetting = 900.0;
    ElBrake params;
    int lightNow = 4;  // green
    bool tractionFree = true;
    bool controlOn = true;
    bool intervention = false;
    bool inputsEmulated = false;
    double pcylNow = 0.0;  // Pa
    int mode = 0x80;

    // The brake unit and the pneumatic brake controller.
    double pzar = atm(5.2);
    double lapAfter = 4.0;      // s from a step to lap
    double runningAfter = 6.0;  // s from a release to the running position
    double freeAfter = 20.0;    // s from the running position to the end of the over-charge window
    double minLap = 5.0;        // s
    std::vector<PneumoCommand> pneumoCommands;

    // The locomotive control system.
    bool acceptRecup = true;                               // the exchange takes recuperation commands
    bool schemeNever = false;                              // the scheme is never reported
    double schemeAfter = 3.0;                              // s from the first accepted command to the scheme report
    std::vector<std::pair<double, double>> recupCommands;  // (Ia, If) accepted
    int tractionCommands = 0;
    int requestsOpened = 0, requestsClosed = 0;

    std::vector<int> sounds;
    std::vector<std::string> popups;
    std::vector<double> coefs;        // handed to the corrector
    std::vector<double> coefsSet;     // set in the motion model
    std::vector<Run> runs;            // the forecasts asked for
    // Runs synchronously inside putCoefBrake(), on the caller's thread.
    std::function<void()> onPutCoef;  // what the corrector does on a new coefficient
    double coef = 1.0;

    // ---- the world's own dynamics
    void advance() {
        const double now = os::time();
        // Zero marks a world not yet started: the first call only sets the time base, so time
        // before it moves nothing.
        if (_last == 0.0) _last = now;
        while (_last < now) {
            // Slices are at most 0.1 s, the last one being the remainder: 0.25 s is done as 0.1,
            // 0.1 and 0.05.
            const double dt = std::min(0.1, now - _last);
            _last += dt;
            // Brake unit and scheme change state before the acceleration is taken, so a change
            // already acts in the slice in which it falls due.
            _updateBrakeUnit(_last);
            _updateScheme(_last);
            const double a = slope - _pneumoDecel(_last) - _electroForce() / mass;
            const double before = speed;
            // The clamp keeps the brakes from driving a standing train backwards. The acceleration
            // below is taken from the clamped speed and is therefore 0 at a stand.
            speed = std::max(0.0, speed + a * dt);
            acceleration = (speed - before) / dt;
            posX += speed * dt;
        }
    }
    double limit(double x) const { return x < xDrop ? vHigh : vLow; }
    // Speed from which `decel` just reaches vLow at the drop, v² = vLow² + 2·decel·distance,
    // capped at vHigh. 600 m before the drop with 0.25 m/s² it is sqrt(123.5 + 300) = 20.6 m/s.
    // With a `decel` of 0 it is vLow on the whole line.
    double curve(double x, double decel) const {
        if (x >= xDrop) return vLow;
        return std::min(vHigh, std::sqrt(vLow * vLow + 2.0 * decel * (xDrop - x)));
    }
    // Set-points are stored as soon as a command is accepted but read as zero until the scheme has
    // been reported, so they give no force before that.
    double armature() const { return _schemeState == 0 ? 0.0 : _ia; }
    double field() const { return _schemeState == 0 ? 0.0 : _if; }

    // ---- BrakeInputs
    double now() override { return os::time(); }
    double dayTime() override { return os::time(); }
    // The comma operator brings the world up to date first and then reads the value; the other
    // motion queries follow the same pattern.
    double x() override { return advance(), posX; }
    double v() override { return advance(), speed; }
    bool isStopped() override { return v() < kmh(1.0); }
    double pers() override { return advance(), _pers; }
    // Not simulated: it stays at what the test put into pcylNow, whatever the brake unit does.
    double pcyl() override { return pcylNow; }
    int light() override { return lightNow; }
    bool isPermissiveLight(int l) override { return l == 4 || l == 3 || l == 1; }
    bool isExitOrEntrySignal(int) override { return false; }
    double iarmMax() override { return advance(), armature(); }
    double iarmMean() override { return advance(), armature(); }
    double ifld() override { return advance(), field(); }
    double ifldMax() override { return advance(), field(); }
    // The force is reported as negative because it holds the train back.
    double fCurRecup() override { return advance(), -_electroForce(); }
    double ucat() override { return 3000.0; }
    bool isMachinistIntervention() override { return intervention; }
    bool isInputsEmulation() override { return inputsEmulated; }

    bool isAuto() override { return autoOn; }
    bool isEnabledPneumatic() override { return pneumaticOn; }
    bool isEnabledElectro() override { return electroOn; }
    bool isEnabledCombo() override { return comboOn; }
    void setEnabledElectro(bool on) override { electroOn = on; }
    bool isPoUdaleniju() override { return false; }
    bool isYellowMainTrackMode() override { return false; }
    double forwardTrainClearTime() override { return 999.0; }
    controller::BrakeSettings brakeSettings() override { return settings; }
    double elBrIarmMax() override { return iarmMaxSetting; }
    ElBrake elBrake() override { return params; }

    bool isTractionFree() override { return tractionFree; }
    int bduState() override { return advance(), _bdu; }
    int schemeState() override { return advance(), _schemeState; }
    bool isControlOn() override { return controlOn; }
    void controlOff() override { controlOn = false; }
    int setCurrentRecuperation(double ia, double, double ifld, bool) override {
        advance();
        // A refused command returns 3 and leaves no trace: it is not recorded, and the scheme
        // timer does not start.
        if (!acceptRecup) return 3;
        recupCommands.emplace_back(ia, ifld);
        // Only the first accepted command starts the scheme timer; later ones just move the
        // set-points.
        if (_firstRecup == 0.0) _firstRecup = os::time();
        _ia = ia;
        _if = ifld;
        return 0;
    }
    int setTraction(double, int) override {
        advance();
        ++tractionCommands;
        // Traction takes the scheme apart and clears the timer, so the next recuperation waits the
        // full schemeAfter again.
        _schemeState = 0;
        _firstRecup = 0.0;
        _ia = _if = 0.0;
        return 0;
    }

    int startRequest() override {
        ++requestsOpened;
        controlOn = true;
        return 0;
    }
    void stopRequest() override {
        ++requestsClosed;
        controlOn = false;
    }

    void setPneumoCommand(int kind, double pressure, int source) override {
        // Settles the time up to now under the old brake state before the command changes it.
        advance();
        pneumoCommands.push_back({kind, pressure, source});
        const double t = os::time();
        if (kind == 1) {
            _bdu = 1;
            // The pressure is the absolute target, not the depth of the step; the depth is always
            // taken as pzar less this value.
            _pers = pressure;
            _bduSince = t;
        } else if (kind == 2) {
            _bdu = 3;
            _bduSince = t;
            // Must be read before _pers is overwritten, as it is the reduction that then fades
            // out. The pressure given with a release is only recorded; _pers returns to pzar, not
            // to the over-charge.
            _releaseFrom = pzar - _pers;
            _pers = pzar;
        }
    }
    // Free means the running position with the over-charge window over. With the default times a
    // release at 100 s reaches running at about 106 s and is free at about 126 s.
    bool isPneumoFree() override { return advance(), _bdu == 4 && os::time() >= _freeAt; }
    bool isAutoBrakeAllowed() override { return isPneumoFree(); }
    double getPzar() override { return pzar; }
    void updatePzar() override {}
    double perekrRemaining() override {
        advance();
        // Counted from the start of lap: lap since 104 s with minLap 5 leaves 3 s at 106 s. While
        // the step is still being made the answer is 0 as well.
        return _bdu == 2 ? std::max(0.0, _lapSince + minLap - os::time()) : 0.0;
    }
    double maxPerekrTime() override { return 150.0; }
    double razradkaTime() override { return 5.0; }
    double zavyshenieTime() override { return freeAfter; }
    double fullOtpuskTime() override { return 30.0; }
    double zavyshenieRemaining() override { return advance(), std::max(0.0, _freeAt - os::time()); }
    bool isZavyshenieRecent() override { return false; }

    bool isWeightAbove500t() override { return heavy; }
    bool isWeightAbove4500t() override { return false; }
    double trainMass() override { return mass; }
    int trainAxes() override { return 200; }
    double trainLength() override { return 800.0; }
    bool isRtOff() override { return true; }
    bool isVirtualFollower() override { return false; }
    // The signal travels with the asked coordinate, so it stays signalDistance ahead however far
    // the train goes.
    SignalAhead signalAhead(double x) override { return {x + signalDistance, kmh(40.0), 0}; }
    NeutralSectionAhead neutralSectionAhead(double) override { return {}; }
    int grade(double) override { return 0; }
    double operatingVLim() override { return kmh(200.0); }

    double velLims(double x) override { return limit(x); }
    double velLimBrake(double x) override { return curve(x, curveDecel); }
    // The coasting curve is what coasting itself does: it slows the train only on a rising line.
    double velLimVybeg(double x) override { return curve(x, std::max(0.0, -slope)); }
    // With the defaults the curve reaches 80 km/h about 741 m before the drop. It is flat up to
    // there and again from the drop on, where both values are vLow.
    bool isVelLimBrakeFlat(double x) override { return curve(x, curveDecel) >= limit(x); }
    bool isVelLimVybegNull(double) override { return false; }
    int velLimBrakeType(double) override { return 0; }
    int velLimVybegType(double) override { return 0; }
    std::string velLimVybegTypeText(double, double) override { return "-"; }
    double pitfall() override { return 0.0; }
    double traceBrakeCurve(double x, double) override { return x; }
    Point minVelLimBrakePoint(double x, double length) override {
        // The curve does not rise towards the drop, so the lowest point of a stretch is its far
        // end, or the drop if that comes first: 2000 m from 4000 gives 5000.
        const double xm = std::min(x + length, xDrop);
        return {xm, curve(xm, curveDecel)};
    }
    bool isNotDescent(double, double) override { return slope <= 0.0; }
    double uklonResistence(double) override { return -slope; }
    // Under traction the train also feels the running resistance of its motors.
    double trainAccelSum(double, double, bool traction) override {
        return traction ? slope - tractionResistance : slope;
    }
    double trainForceSum(double, double) override { return slope * mass; }
    double electrobrakeForce(double ia, double) override { return ia * electroForcePerAmp; }
    double trainForceSumSingle(double, double) override { return slope * mass; }
    double getCoefBrake() override { return coef; }
    // Stores and records the coefficient only; neither the motion nor the forecasts use it.
    void setCoefBrake(double k) override {
        coef = k;
        coefsSet.push_back(k);
    }
    void putCoefBrake(double k) override {
        // Recorded before the hook runs, so the hook already finds the new value in `coefs`.
        coefs.push_back(k);
        if (onPutCoef) onPutCoef();
    }

    RunResult probeg(const Run& run) override {
        runs.push_back(run);
        RunResult r;
        // Every point starts as the run's start, so one that is never reached during the run still
        // reads as the start.
        r.begin = r.end = r.minVel = r.maxVel = r.brakeCurve = r.vlimReached = run.from;
        Point p = run.from;
        double t = 0.0;
        const auto done = [&] { return run.end == Run::End::Time ? t >= run.endValue : p.x >= run.endValue; };
        // The cap of 4000 steps, or 2000 s, ends a run whose end coordinate is too far away.
        for (int i = 0; i < 4000 && !done(); ++i) {
            const double decel = _forecastDecel(run, t, p.v);
            // Speed first, then position from the new speed, the same scheme as advance().
            p.v = std::max(0.0, p.v + (slope - decel) * kForecastStep);
            p.x += p.v * kForecastStep;
            t += kForecastStep;
            if (p.v < r.minVel.v) r.minVel = p;
            if (p.v > r.maxVel.v) r.maxVel = p;
            // The flag doubles as a latch: vlimReached keeps the first point at the limit, and the
            // run goes on.
            if (r.avoidsLimit && p.v >= limit(p.x)) {
                r.avoidsLimit = false;
                r.vlimReached = p;
            }
            const double vlb = curve(p.x, curveDecel);
            if (run.limit == Run::Limit::BrakeCurve && p.v > vlb) {
                r.brakeCurve = p;
                r.reason = RunResult::Upper;
                break;
            }
            if (run.limit == Run::Limit::Band) {
                // An upper bound of 0 or less leaves the braking curve alone as the ceiling; a
                // positive one can only lower it.
                const double upper = run.upper > 0.0 ? std::min(vlb, run.upper) : vlb;
                if (p.v >= upper) {
                    r.reason = RunResult::Upper;
                    break;
                }
                // Checked after the ceiling, so Upper is reported when both bounds are met in one
                // step.
                if (p.v <= run.lower) {
                    r.reason = RunResult::Lower;
                    break;
                }
            }
            // A standstill ends the run under any kind of limit, even on a falling line.
            if (p.v <= 0.0) {
                r.reason = RunResult::Lower;
                break;
            }
        }
        r.end = p;
        r.time = t;
        return r;
    }
    RunResult brakeVEnd(double x, double v, double vEnd) override {
        Run run = Run::forTime({x, v}, 600.0).pneumo(settings.firstStep, 0.0, 600.0);
        // The 1000 m/s bound is out of reach, which leaves the braking curve as the ceiling.
        RunResult r = probeg(run.limited(Run::Limit::Band, std::max(vEnd, 0.01), 1000.0));
        return r;
    }
    RunResult minPerekrBrake(double x, double v) override {
        // Two forecasts, and so two entries in `runs`: 10 s with the first step, then 60 s from
        // where that ended. Only the second result is returned, so its extremes leave out the
        // step.
        const RunResult step = probeg(Run::forTime({x, v}, 10.0).pneumo(settings.firstStep, 0.0, 10.0));
        return probeg(Run::forTime(step.end, 60.0));
    }

    void play(int sound) override { sounds.push_back(sound); }
    void message(std::string_view caption, std::string_view text, int, int, int, int) override {
        popups.push_back(std::string(caption) + "|" + std::string(text));
    }
    int userMode() override { return mode; }
    int regulatorLogFlags() override { return 0; }
    void journal(const std::string&) override {}

    bool played(int sound) const { return std::find(sounds.begin(), sounds.end(), sound) != sounds.end(); }

private:
    // Five times coarser than the slices of advance(), so a forecast and the later motion agree
    // closely but not exactly.
    static constexpr double kForecastStep = 0.5;  // s

    double _forecastDecel(const Run& run, double t, double v) const {
        switch (run.force) {
            case Run::Force::Coast:
                return 0.0;
            case Run::Force::Pneumo:
                // The reduction acts in full until T and then drops to nothing at once, whereas
                // the train's own release fades over runningAfter.
                return t < run.T ? run.dP / atm(1.0) * pneumoDecelPerAtm : 0.0;
            case Run::Force::ElectroFull:
                return v > 0.0 ? iarmMaxSetting * electroForcePerAmp / mass : 0.0;
            case Run::Force::ElectroPresent:
                // Uses the force at the moment of the forecast and keeps it for the whole run,
                // whatever the forecast speed.
                return _electroForce() / mass;
            case Run::Force::ElectroPT:
                return 55000.0 / mass;
            case Run::Force::ElectroMin:
                return 40000.0 / mass;
        }
        return 0.0;
    }
    double _pneumoDecel(double t) const {
        if (_bdu == 1 || _bdu == 2) return (pzar - _pers) / atm(1.0) * pneumoDecelPerAtm;
        if (_bdu == 3) {
            // The reduction fades linearly: 3 s into a 6 s release from 0.7 atm half is left,
            // 0.1575 m/s².
            const double left = 1.0 - (t - _bduSince) / runningAfter;
            return std::max(0.0, left) * _releaseFrom / atm(1.0) * pneumoDecelPerAtm;
        }
        return 0.0;
    }
    // No force at a stand, so fCurRecup() is zero there even while current is set.
    double _electroForce() const { return speed > 0.0 ? armature() * electroForcePerAmp : 0.0; }
    void _updateBrakeUnit(double t) {
        if (_bdu == 1 && t - _bduSince >= lapAfter) {
            _bdu = 2;
            _lapSince = t;
        }
        if (_bdu == 3 && t - _bduSince >= runningAfter) {
            _bdu = 4;
            // The over-charge window starts when the running position is reached, not at the
            // release command.
            _freeAt = t + freeAfter;
        }
    }
    void _updateScheme(double t) {
        if (schemeNever || _firstRecup == 0.0) return;
        if (_schemeState == 0 && t - _firstRecup >= schemeAfter) _schemeState = 1;
        // Follows the line above without an else, so one call can go from 0 straight to 2 when the
        // set-points are already high enough. Lower ones stay in 1, where current flows too.
        if (_schemeState == 1 && _ia >= 140.0 && _if >= 290.0) _schemeState = 2;
    }

    double _last = 0.0;
    // 1 is a step being made, 2 lap, 3 a release under way and 4 the running position.
    int _bdu = 4;
    double _bduSince = 0.0, _lapSince = 0.0, _freeAt = 0.0, _releaseFrom = 0.0;
    // Set apart from pzar: a test that changes pzar leaves this at 5.2 atm until the next command.
    double _pers = atm(5.2);
    int _schemeState = 0;
    double _firstRecup = 0.0;
    double _ia = 0.0, _if = 0.0;
};

/// The brake force regulator's view of the same world.
class WorldBrInputs final : public BrInputs {
public:
    // Keeps a reference, so the world must outlive this object.
    explicit WorldBrInputs(BrakeWorld& world) : _w(world) {}
    double now() override { return os::time(); }
    double v() override { return _w.v(); }
    double armatureMean() override { return _w.iarmMean(); }
    double field() override { return _w.ifld(); }
    double trainMass() override { return _w.mass; }
    // Three sections of 96000 N each; keep the factor equal to locoSections().
    double locoWeight() override { return 3 * 96000.0; }
    int locoSections() override { return 3; }
    // Always 0, even while the world's train accelerates or brakes.
    double a() override { return 0.0; }
    double x() override { return _w.x(); }
    double trainForceSum(double, double) override { return _w.slope * _w.mass; }
    bool isWheelspin() override { return false; }
    bool isCheckWheelspin() override { return true; }
    std::array<int, 4> exchangeStatus() override { return {}; }
    bool journalOn() override { return false; }
    void journal(std::string_view) override {}

private:
    BrakeWorld& _w;
};

}  // namespace brake::test
