// What the brake director tells the driver, the controller and the host: status and target texts, the target speed,
// the brake indicator and the countdown.
#include <cmath>

#include "brake/director/brake_units.h"
#include "brake/director/braker_director.h"
#include "brake/electro/electro_brake.h"
#include "condevs/text/si_text.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/number_text.h"
#include "kernel/util/to_int.h"

namespace brake {

using namespace units;

namespace {

constexpr double kTextForecast = 1000.0;      // m
constexpr double kTextNear = 50.0;            // m: nearer steps show this distance
constexpr double kElectroBrakeAhead = 300.0;  // m
constexpr double kElectroSpeedMargin = kmh(0.5);
constexpr double kElectroFallback = 5.0;  // a fifth of the braking forecast's distance to the limit
constexpr double kCoastBelow = kmh(-0.55);
constexpr double kCoastAboveBend = kmh(5.0);
constexpr double kStepLead = 9.5;       // s of travel before the curve point
constexpr double kSoundEvery = 1000.0;  // m
constexpr double kVybegTypeMargin = kmh(20.0);
constexpr int kModeExtended = 64;

std::string speedText(double v) {
    return util::speedToString(v, 4, 1, true);
}

std::string wholeText(double value) {
    return std::to_string(util::toInt<long long>(value));
}

}  // namespace

// Runs with m_lock held, as both callers do, because it moves m_lastSoundX. The distance is
// written only together with a text that shows one, so a value the caller has preset survives when
// there is nothing to count down.
std::string BrakerDirector::_waitStepText(int* distance) {
    const double x = _in.x();
    const double v = _in.v();
    std::string text = _in.isEnabledElectro() ? std::string("ожид.рекуп"_cp) : std::string("ожид.ступ."_cp);
    bool shown = false;
    if (_electro.isActive()) {
        text = _electro.stateText();
        // Forecasts 1000 m at full electric force; vlimReached is used only when this run does not
        // avoid the limit.
        const RunResult rE = _in.probeg(
            Run::toCoordinate({x, v}, x + kTextForecast).by(Run::Force::ElectroFull).limited(Run::Limit::Stop));
        bool reaches = !rE.avoidsLimit;
        double L = rE.vlimReached.x;
        // Above the braking curve a second forecast, started 300 m ahead and 0.5 km/h faster than
        // the first one ended, overrides the first result. Only a fifth of its distance is used: a
        // limit met 2000 m ahead gives L = x + 400.
        if (_in.velLimBrake(x) < v) {
            const RunResult rB =
                _in.brakeVEnd(x + kElectroBrakeAhead, rE.end.v + kElectroSpeedMargin, kElectroSpeedMargin);
            if (!rB.avoidsLimit) {
                reaches = true;
                L = x + (rB.vlimReached.x - x) / kElectroFallback;
            }
        }
        // A point behind the train or 1000 m and more away is dropped, and the electric brake's
        // own state text stays. A point 30 m ahead is shown as 50.
        if (reaches && L >= x && L < x + kTextForecast) {
            const double d = L > x + kTextNear ? L - x : kTextNear;
            text = std::string("ступ.:"_cp) + wholeText(d);
            if (distance) *distance = util::toInt<int>(d);
            shown = true;
        }
    } else {
        // The run starts from a shifted speed: at 60 km/h it begins at 59.45 on a flat curve and
        // at 65 before a bend, where the curve is then met earlier and the step announced sooner.
        const double dv = _in.isVelLimBrakeFlat(x) ? kCoastBelow : kCoastAboveBend;
        const RunResult r =
            _in.probeg(Run::toCoordinate({x, v + dv}, x + kTextForecast).limited(Run::Limit::BrakeCurve));
        const Point C = r.brakeCurve;
        if (r.reason == RunResult::Upper && C.x > x + kTextNear) {
            // Travel of 9.5 s is taken off so that the count ends before the curve point: at 20
            // m/s a point 500 m ahead shows 310, and one 150 m ahead shows 0 instead of a negative
            // number.
            const double d = std::max(0.0, std::trunc(C.x - x - v * kStepLead));
            text = std::string("ступ.:"_cp) + wholeText(d);
            if (distance) *distance = util::toInt<int>(d);
            shown = true;
        }
    }
    // Text and countdown share this mark, so whichever is asked first gives the sound and the
    // other stays silent for the next 1000 m.
    if (shown && x > m_lastSoundX + kSoundEvery) {
        _in.play(SoundStepNear);
        m_lastSoundX = x;
    }
    return text;
}

// The pneumatic state speaks first. Only the passive state, a wait for the step with the electric
// brake started or active, and an unknown state fall through to the second switch, where the
// electric sub-state chooses the text.
std::string BrakerDirector::asString() {
    os::Lock lock(m_lock);
    switch (m_state) {
        case WaitStep:
            if (m_eState == EOff) return _waitStepText(nullptr);
            break;
        case WaitPerekr:
            return std::string("ступень "_cp) + si::asString_atm(m_p_step, 2, 1, false);
        case WaitOtpusk: {
            // Once the lap time has run out, the text tells whether the present speed permits a
            // release or forbids it.
            const double remaining = _in.perekrRemaining();
            if (remaining > 0.0) return std::string("перекрыша "_cp) + wholeText(remaining);
            return m_logic.isValidVelocity(_in.v()) ? std::string("ожид. отп"_cp) : std::string("запр. отп"_cp);
        }
        case WaitPoezdn:
            return std::string("завыш "_cp) + si::asString_atm(m_p_otpusk, 2, 1, false);
        case WaitFinish:
            return std::string("отпуск "_cp) + wholeText(_in.zavyshenieRemaining()) +
                   (_in.isZavyshenieRecent() ? "!" : "");
        default:
            break;
    }
    switch (m_eState) {
        case EOff:
            return m_logic.isArmatureLoaded() ? std::string("торм. пассив."_cp) : _electro.stateText();
        case EStarting:
        case EActive:
            return _electro.stateText();
        default:
            return std::string("торм: неопр"_cp);
    }
}

// The unit is set on every path, also when the result is -1: metres while waiting for the first
// step without the electric brake, otherwise seconds.
short BrakerDirector::getCountdown(bool& isTime) {
    os::Lock lock(m_lock);
    isTime = true;
    if (m_state == WaitStep && m_eState == EOff) {
        isTime = false;
        int distance = -1;
        // Uses the same calculation as the status text, so both follow one rule; the -1 set before
        // stays if no distance is found.
        _waitStepText(&distance);
        return util::toInt<short>(distance);
    }
    if (m_state == WaitOtpusk) {
        const double remaining = _in.perekrRemaining();
        return remaining > 0.0 ? util::toInt<short>(remaining) : short{-1};
    }
    if (m_state == WaitFinish) return util::toInt<short>(_in.zavyshenieRemaining());
    return -1;
}

// A started or active electric brake replaces the pneumatic target. Otherwise the states from the
// first step to the release show the braking curve, and the rest show the coasting limit where it
// is usable.
std::string BrakerDirector::getTargetText() {
    os::Lock lock(m_lock);
    const double x = _in.x();
    const double v = _in.v();
    std::string text;
    if (m_eState == EStarting || m_eState == EActive) {
        text = std::string("э:"_cp) + speedText(_electro.shownVst());
    } else {
        const double vlb = _in.velLimBrake(x);
        switch (m_state) {
            case WaitStep:
            case WaitPerekr:
            case WaitOtpusk:
                text = std::string("т:"_cp) + speedText(vlb);
                break;
            case Passive:
            case WaitPoezdn:
            case WaitFinish:
                // At low speed the kind code of the coasting limit outweighs the speed: the braking curve is shown.
                if (_in.isVelLimVybegNull(x) || _in.velLimVybegType(x) - v > kVybegTypeMargin)
                    text = std::string("т:"_cp) + speedText(vlb);
                else
                    text = std::string("в:"_cp) + speedText(_in.velLimVybeg(x));
                break;
            default:
                break;
        }
        // The warning mark compares the speed with the braking curve even when the coasting limit
        // is the number shown.
        text += vlb < v ? std::string("!") : _in.velLimVybegTypeText(x, v);
    }
    // The decision is asked first, so its forecasts and log entries happen whatever the mode bit
    // and the permission say.
    if (m_logic.isMomentToStartStep(_electro.isActive()) && (_in.userMode() & kModeExtended) != 0 &&
        _in.isAutoBrakeAllowed())
        text += "V";
    return text;
}

// Groups the states as getTargetText does; the electric target comes first, and an unknown state
// gives 0.
double BrakerDirector::getTargetSpeed() {
    os::Lock lock(m_lock);
    if (m_eState == EStarting || m_eState == EActive) return _electro.shownVst();
    const double x = _in.x();
    switch (m_state) {
        case WaitStep:
        case WaitPerekr:
        case WaitOtpusk:
            return _in.velLimBrake(x);
        case Passive:
        case WaitPoezdn:
        case WaitFinish:
            return _in.isVelLimVybegNull(x) ? _in.velLimBrake(x) : _in.velLimVybeg(x);
        default:
            return 0.0;
    }
}

int BrakerDirector::getExpectedBrake() {
    int state, eState;
    {
        // Both states are copied under one lock so that they belong together; the inputs and the
        // electric brake are then asked without holding it.
        os::Lock lock(m_lock);
        state = m_state;
        eState = m_eState;
    }
    if (state == WaitStep) {
        if (eState == EOff) return _in.isEnabledElectro() ? 2 : 1;
        if (eState == EStarting) return 2;
        // An active electric brake is announced only while it is still assembling; afterwards
        // nothing more is expected.
        if (eState == EActive) return _electro.isAssembling() ? 2 : 0;
        return 0;
    }
    if (state == Passive) return _electro.isActive() && _electro.isAssembling() ? 2 : 0;
    return 0;
}

}  // namespace brake
