// The pneumatic braking decisions of the brake director.
#include "brake/director/pneumo_logic.h"

#include <algorithm>
#include <cmath>

#include "brake/director/brake_units.h"
#include "brake/electro/electro_brake.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"

namespace brake {

using namespace units;

namespace {

constexpr double kMinValidSpeed = kmh(0.5);
constexpr double kValidSpeedLight = kmh(25.0);  // distributed traction off and fewer than 350 axles
constexpr double kValidSpeedHeavy = kmh(30.0);
constexpr int kHeavyAxles = 350;
constexpr double kLoadedArmature = 37.5;  // A, half of the current that shows a scheme carries current

constexpr double kOverspeed = kmh(1.5);
constexpr double kLowSpeedMargin = kmh(4.5);
constexpr double kLowSpeedLookAhead = 5.0;    // s
constexpr double kStepHorizon = 10.0;         // s
constexpr double kStepHorizonElectro = 40.0;  // s, above the braking curve or before a bend of it
constexpr double kCoastMargin = kmh(0.5);
constexpr double kElectroDvNear = kmh(10.0);
constexpr double kElectroDvFar = kmh(40.0);

constexpr double kEarlyStepSpeedMargin = kmh(3.0);
constexpr double kFallingResistance = 0.01;
constexpr int kBrakeTypeLimit = 5;  // the braking curve's kind code of a speed-limit start

constexpr double kSecondStepOverspeed = kmh(4.0);
constexpr double kSecondStepHorizon = 25.0;     // s
constexpr double kSecondStepHorizonDeep = 5.0;  // s, once the braking is about as deep as two steps
constexpr double kDepthMargin = atm(0.1);

constexpr double kFromOtpuskOverspeed = kmh(1.0);
constexpr double kFromOtpuskHorizon = 20.0;  // s

constexpr double kPopupLow = kmh(1.0);
constexpr double kPopupHigh = kmh(2.5);
constexpr double kReleaseHorizon = 300.0;  // s
constexpr double kReleaseDv = kmh(3.0);
constexpr double kReleaseDvRt = kmh(7.0);
constexpr double kReleaseAddTime = 5.0;        // s
constexpr double kReleaseAddMin = 3.0;         // s
constexpr double kReleaseAddMax = 20.0;        // s
constexpr double kReleaseAddPerAccel = 250.0;  // s per m/s²
constexpr double kMinZavyshenie = 60.0;        // s
constexpr double kReleaseCoast = 10.0;         // s
constexpr double kSafePitfall = kmh(20.0);
constexpr double kSafeCoast = 70.0;                  // s
constexpr double kSafeLookAhead = kmh(600.0) * 1.0;  // m: 600 km/h over 1 s

constexpr double kEstimateMinSpeed = kmh(0.5);
constexpr double kZeroSlope = 0.001;

}  // namespace

void PneumoLogic::_log(int category, int level, const std::string& text) {
    // A disabled category or level returns before the time stamp is built.
    if (!logs::isEnabled(category, level)) return;
    logs::get(category) << static_cast<logs::Level>(level)
                        << util::signedTimeToString(_in.dayTime(), 0, false, true, true) << text << std::endl;
}

// Callers often pass a reduced speed to demand a reserve. This also lets very slow trains through:
// 3.2 km/h less 3 gives 0.2, which is below the lower bound and so valid.
bool PneumoLogic::isValidVelocity(double v) const {
    const double threshold = _in.isRtOff() && _in.trainAxes() < kHeavyAxles ? kValidSpeedLight : kValidSpeedHeavy;
    return v > threshold || v < kMinValidSpeed;
}

bool PneumoLogic::isArmatureLoaded() const {
    // The sign of the current does not matter: -40 A counts as loaded, exactly 37.5 A does not.
    return std::fabs(_in.iarmMax()) > kLoadedArmature;
}

// The tests run from the most urgent to the mildest: overspeed now, refusal at low speed,
// forecasts with the electric brake, then the forecast without it. The first one that decides ends
// the method, so their order matters.
bool PneumoLogic::isMomentToStartStep(bool eActive) {
    // Rearms the warning sound of isMomentToOtpusk, which otherwise sounds once and then stays
    // silent.
    _lowSpeedWarned = false;
    const double x = _in.x();
    const double v = _in.v();
    const std::string speed = " v = " + util::speedToString(v, 4, 1, false);
    const bool autoBraking = _in.isAuto() && _in.isEnabledPneumatic() && _in.isAutoBrakeAllowed();

    // Overspeed wins over the low-speed refusal and the electric brake: at a limit of 60 km/h,
    // 61.6 demands a step and 61.4 goes on to the tests below.
    if (v > _in.velLims(x) + kOverspeed) {
        // The automatic-driving flags here decide only whether the reason is logged; the answer is
        // the same without them.
        if (autoBraking)
            _log(logs::Brake, logs::Info, " PneumoLogic::isMomentToStartStep  getVelLims(x)+1.5*si::kmh < v " + speed);
        return true;
    }
    const bool redYellow = _in.light() == LightRedYellow;
    // With the 30 km/h threshold this covers speeds from 5 to 34.5 km/h. No step is made there if
    // braking begun 5 s of travel later, 50 m at 10 m/s, still keeps to the limits. A red-yellow
    // light skips this refusal and the electric branch.
    if (!isValidVelocity(v - kLowSpeedMargin) && !redYellow) {
        if (_in.brakeVEnd(x + v * kLowSpeedLookAhead, v, 0.0).avoidsLimit) return false;
    }
    if (eActive && !redYellow) {
        // Looks 40 s ahead instead of 10 when the train is already above the braking curve or the
        // curve is not flat 10 s ahead.
        const double dT =
            _in.velLimBrake(x) < v || !_in.isVelLimBrakeFlat(x + v * kStepHorizon) ? kStepHorizonElectro : kStepHorizon;
        const RunResult rE =
            _in.probeg(Run::forTime({x, v}, dT).by(Run::Force::ElectroPresent).limited(Run::Limit::Stop));
        // The electric brake at its present force is not enough if the run ends above the limits.
        if (rE.end.v > _in.velLims(rE.end.x)) {
            if (autoBraking)
                _log(logs::Ebrake, logs::Info, " PneumoLogic::isMomentToStartStep  res.end.v > getVelLims " + speed);
            return true;
        }
        // The second test lets the electric brake act at full force for 10 s and then brakes
        // towards a lower speed. From 60 km/h that is 50, or 20 when the limit ahead is already
        // below the present speed; the target never goes under 0.5 km/h.
        const double dv = _in.velLims(rE.end.x) < v ? kElectroDvFar : kElectroDvNear;
        const RunResult rF =
            _in.probeg(Run::forTime({x, v}, kStepHorizon).by(Run::Force::ElectroFull).limited(Run::Limit::Stop));
        const RunResult rB = _in.brakeVEnd(x, rF.end.v, std::max(v - dv, kMinValidSpeed));
        if (rB.avoidsLimit) return false;
        // A broken limit calls for the step only if the speed peak lies within the horizon and
        // above the limit there; a later peak is left to later calls.
        if (rB.maxVel.x < x + v * dT && rB.maxVel.v > _in.velLims(rB.maxVel.x)) {
            if (autoBraking)
                _log(logs::Ebrake, logs::Info,
                     " PneumoLogic::isMomentToStartStep  getBrakeVEnd().vlimsInProbegRelation != probeg_vlim_avoid " +
                         speed);
            return true;
        }
        return false;
    }
    const RunResult r = _in.probeg(Run::forTime({x, v}, kStepHorizon).limited(Run::Limit::Stop));
    // The end of the 10 s run is compared with the braking curve at that place, not at the train:
    // with 58 km/h there, arriving at 59 calls for a step.
    if (r.end.v > _in.velLimBrake(r.end.x) + kCoastMargin) {
        if (_in.isAuto() && _in.isEnabledPneumatic() && _in.bduState() == BduRunning)
            _log(logs::Brake, logs::Info, " PneumoLogic::isMomentToStartStep  getVelLims(x)+1.5*si::kmh < v " + speed);
        return true;
    }
    return false;
}

bool PneumoLogic::isMomentToEarlyStep(double xAhead, double v) {
    const int gHead = _in.grade(xAhead);
    const int gTail = _in.grade(xAhead - _in.trainLength());
    const RunResult rM = _in.minPerekrBrake(xAhead, v);
    const double traced = _in.traceBrakeCurve(xAhead, v);
    const RunResult rC = _in.probeg(Run::toCoordinate({xAhead, v}, traced).limited(Run::Limit::BrakeCurve));

    // There are two ways to qualify: a speed-limit start ahead while running more than 3 km/h over
    // the coasting limit, or, failing that, a shortest braking that ends above the curve where
    // uklonResistence is positive.
    const bool limitStartAhead =
        _in.velLimBrakeType(xAhead) == kBrakeTypeLimit && v - kEarlyStepSpeedMargin > _in.velLimVybeg(xAhead);
    if (!limitStartAhead) {
        if (_in.uklonResistence(rM.end.x) <= 0.0 || _in.velLimBrake(rM.end.x) >= rM.end.v) return false;
    }
    // The grades under the head and the tail must both be below 1, so a train still partly on a
    // rise gets no early step.
    if (gHead >= 1 || gTail >= 1 || _in.uklonResistence(xAhead) >= kFallingResistance) return false;
    // Getting to the traced point without meeting the curve means there is nothing to brake for
    // yet.
    if (rC.reason == RunResult::Reached) return false;
    if (_in.velLimBrake(traced) >= v && !_in.isVelLimBrakeFlat(xAhead)) return false;
    if (!_in.isPermissiveLight(_in.light())) return false;
    // The validity test takes the curve's speed at that place, not the train's.
    return isValidVelocity(_in.velLimBrake(xAhead));
}

bool PneumoLogic::isMomentToSecondStep(double tFirst, double depth, int steps) {
    const double x = _in.x();
    const double v = _in.v();
    if (v > _in.operatingVLim()) return false;
    const auto s = _in.brakeSettings();
    // When the first step is set smaller than secondStep2, the first-step test, asked as if no
    // electric brake were active, can call for the second step by itself. A negative answer does
    // not end the method.
    if (s.firstStep < s.secondStep2 && steps < 2 && isMomentToStartStep(false)) return true;
    if (v > _in.velLims(x) + kSecondStepOverspeed) return true;
    // With steps set to 0.6 and 0.3 atm, a depth above 0.8 atm shortens the look ahead from 25 s
    // to 5 s, so an already deep braking is deepened only for a near overspeed.
    const double dT = depth > s.secondStep + s.firstStep - kDepthMargin ? kSecondStepHorizonDeep : kSecondStepHorizon;
    // The forecast counts on 0.1 atm less depth than was commanded, which leans towards making the
    // step. The time of the first step must come from the same clock as now().
    const RunResult r = _in.probeg(
        Run::forTime({x, v}, dT).pneumo(depth - kDepthMargin, _in.now() - tFirst, dT).limited(Run::Limit::Stop));
    return !r.avoidsLimit && r.end.v > _in.velLims(r.end.x);
}

bool PneumoLogic::isMomentToStepFromOtpusk(double tStep) {
    const double x = _in.x();
    const double v = _in.v();
    if (v > _in.velLims(x) + kFromOtpuskOverspeed) return true;
    // Armature current holds back the forecast-based step only; the overspeed test above has
    // already been made.
    if (isArmatureLoaded()) return false;
    const auto s = _in.brakeSettings();
    const RunResult r = _in.probeg(Run::forTime({x, v}, kFromOtpuskHorizon)
                                       .pneumo(s.firstStep - kDepthMargin, _in.now() - tStep, kFromOtpuskHorizon)
                                       .limited(Run::Limit::Stop));
    return !r.avoidsLimit && r.end.v > _in.velLims(r.end.x);
}

bool PneumoLogic::isMomentToOtpusk(double tStep, double depth) {
    const double x = _in.x();
    const double v = _in.v();
    const int light = _in.light();
    // No release is given at a red or red-yellow light. Between 1 and 2.5 km/h the driver is told
    // to release by hand.
    if (light == LightRedYellow || light == LightRed) {
        if (v > kPopupLow && v < kPopupHigh)
            _in.message(" Внимание"_cp, " отпускать из кнопочного контр!"_cp, 4, 0, 0, 0);
        return false;
    }
    if (_in.perekrRemaining() > 0.0 || _in.bduState() != BduLap) return false;
    if (!isValidVelocity(v)) {
        // The director asks again and again while the speed stays too low, so the flag keeps the
        // sound from repeating.
        if (!_lowSpeedWarned) {
            _in.play(SoundInvalidSpeed);
            _lowSpeedWarned = true;
        }
        return false;
    }
    // The electric brake is normally asked to hold for 300 s. If losing 3 km/h would make the
    // speed invalid, as at 32 km/h with the 30 km/h threshold, it has to cover only the times of
    // the release itself.
    double tRel = kReleaseHorizon;
    if (!isValidVelocity(v - kReleaseDv))
        tRel = isArmatureLoaded() ? _in.zavyshenieTime()
                                  : _in.zavyshenieTime() + _in.fullOtpuskTime() + _in.razradkaTime();
    if (_in.isEnabledElectro() && (light == LightGreen || light == LightYellow)) {
        // The electric brake alone may keep the train under the curve over the whole release.
        if (_electro.isEnoughForBraking({x, v}, x + v * tRel)) return true;
    }
    const auto s = _in.brakeSettings();
    const double dv = _in.isRtOff() ? kReleaseDv : kReleaseDvRt;
    // The forecast starts faster than the train runs, by at least 3 km/h with isRtOff and 7
    // otherwise: 60 km/h is checked as 67 or more.
    const double vR = v + std::max(s.releaseDeltaSpeed, dv);

    double tAdd = kReleaseAddTime;
    const double zavyshenie = std::max(_in.zavyshenieTime(), kMinZavyshenie);
    if (light == LightYellow || _in.isPoUdaleniju()) {
        const SignalAhead signal = _in.signalAhead(x);
        // If the signal is nearer in time than the over-charge, taken as at least 60 s, the
        // reserve follows the acceleration: 0.05 m/s² gives 12.5 s, 0.2 is cut from 50 to 20 s,
        // and a negative value gives 3 s. The log shows the value before the upper cut.
        if (vR > 0.0 && (signal.x - x) / vR < zavyshenie) {
            const double a = _in.trainAccelSum(x + _in.trainLength() / 2.0, vR, false);
            tAdd = std::max(kReleaseAddMin, kReleaseAddPerAccel * a);
            _log(logs::Brake, logs::Debug,
                 " PneumoLogic::isMomentToOtpusk() additional time  tAdd = " +
                     util::signedTimeToString(tAdd, 0, false, true, false) +
                     " v = " + util::speedToString(vR, 4, 1, false));
            tAdd = std::min(tAdd, kReleaseAddMax);
        }
    }
    const double horizon = _in.fullOtpuskTime() + zavyshenie + _in.razradkaTime() + tAdd;
    const RunResult r =
        _in.probeg(Run::forTime({x, vR}, horizon).pneumo(depth, _in.now() - tStep, 0.0).limited(Run::Limit::Stop));
    if (!r.avoidsLimit) return false;
    Point e = r.end;
    // A run that ends above the braking curve gets 10 s more, and both checks below judge this
    // later point.
    if (e.v > _in.velLimBrake(e.x)) e = _in.probeg(Run::forTime(e, kReleaseCoast).limited(Run::Limit::Stop)).end;
    // From the end of the release a braking to a stop must still keep to the limits; otherwise the
    // brakes stay applied.
    if (!_in.brakeVEnd(e.x, e.v, 0.0).avoidsLimit) return false;
    // Close to the speed where a release is no longer allowed, the last check is skipped: with a 7
    // km/h margin and the 30 km/h threshold this happens at 37.5 km/h and below.
    if (!isValidVelocity(v - dv - kMinValidSpeed) || _in.isStopped()) {
        _log(logs::Brake, logs::Debug,
             " PneumoLogic::isMomentToOtpusk() true  isValidVelocity()  xv.v = " +
                 util::speedToString(vR, 4, 1, false) + " v = " + util::speedToString(v, 4, 1, false));
        return true;
    }
    return isOtpuskSafe(e);
}

bool PneumoLogic::isOtpuskSafe(Point e) {
    const double vE = e.v + _in.brakeSettings().releaseDeltaSpeed;
    const double pit = std::max(_in.pitfall(), kSafePitfall);
    const double vyb = _in.velLimVybeg(e.x);
    if (vyb < vE) {
        const double gap = _in.velLimBrake(e.x) - vyb;
        const double over = vE - vyb;
        // With pit at 20 km/h, a coasting limit of 60 and a braking curve of 85, an end speed of
        // 72 goes on, since the gap is 25 and the excess 12; 68 is refused, its excess of 8 being
        // under half of pit.
        const bool goOn = (gap >= pit && over >= pit / 2.0) || over >= pit || _in.isVelLimVybegNull(e.x);
        if (!goOn) return false;
    }
    // Coasts for 70 s: a slowest point more than pit below the curve, or a run that does not end
    // on the curve, permits the release.
    const RunResult r = _in.probeg(Run::forTime({e.x, vE}, kSafeCoast).limited(Run::Limit::BrakeCurve));
    if (_in.velLimBrake(r.minVel.x) - r.minVel.v > pit) return true;
    if (r.reason != RunResult::Upper) return true;
    // If the curve is met, only a speed-limit start about 167 m further on, with the curve at the
    // release's end above the final speed, still permits it.
    return _in.velLimBrakeType(r.end.x + kSafeLookAhead) == kBrakeTypeLimit && _in.velLimBrake(e.x) > r.end.v;
}

std::optional<double> PneumoLogic::estimateCoefBrake(Point start, double tA, double tB) {
    const double x = _in.x();
    const double v = _in.v();
    // Returns the neutral 1.0, not an empty result, because armature current would add its own
    // braking to the measurement.
    if (v < kEstimateMinSpeed || isArmatureLoaded()) return 1.0;
    const RunResult r = _in.probeg(
        Run::forTime(start, tA).pneumo(_in.brakeSettings().firstStep, tB, tA + 1.0).limited(Run::Limit::Stop));
    const double forecastRun = r.end.x - start.x;
    const double measuredRun = x - start.x;
    if (forecastRun == 0.0 || measuredRun == 0.0) return std::nullopt;
    // Slopes per metre are compared, so the two runs may differ in length: measured -4 m/s over
    // 400 m against forecast -3 over 375 m gives 0.01 / 0.008 = 1.25, a brake stronger than
    // forecast.
    const double forecastSlope = (r.end.v - start.v) / forecastRun;
    if (forecastSlope == 0.0) return std::nullopt;
    double measuredSlope = (v - start.v) / measuredRun;
    // Keeps the coefficient from becoming exactly zero when the speed has not changed.
    if (measuredSlope == 0.0) measuredSlope = kZeroSlope;
    const double k = measuredSlope / forecastSlope;
    if (!std::isfinite(k)) return std::nullopt;
    return k;
}

}  // namespace brake
