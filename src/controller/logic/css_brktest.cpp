/*
 * Steps a state machine that coasts or holds the train to the test speed, brakes past the place
 * and waits for the release. getAction drives it: isActive refreshes _place first, _update then
 * moves _state, and _stateAction turns the state into a command. getTargetSpeed and getStateText
 * use the _place left by the last isActive, so that call must come before them.
 */
#include "controller/logic/css_brktest.h"

#include <algorithm>
#include <cmath>

#include "controller/settings/brake_settings.h"
#include "kernel/util/cp1251.h"

namespace controller {

namespace {
constexpr int kHolder = static_cast<int>(ElectroHolder::BrakeTest);
constexpr double kZoneBefore = 4000.0;  // m
constexpr double kZoneAfter = 500.0;    // m
constexpr double kNear = 200.0;         // m before the place
constexpr double kTestStep = kmh(10.0);
constexpr double kNearSlack = kmh(3.0);
constexpr double kFarSlack = kmh(2.0);
constexpr double kHysteresis = kmh(0.5);
constexpr double kHoldAbove = kmh(1.0);
constexpr int kPneumoReleased = 0;
constexpr int kPneumoBraked = 2;
constexpr int kPneumoCommanded = 3;
}  // namespace

// More than a query: it stores the place, takes or returns the electric brake hold and may reset
// the state. The search starts 500 m back so that a place just passed still counts. For a place at
// 10000 m the zone lies between 6000 m and 10500 m, and the hold can begin above 9800 m.
bool css_brktest::isActive() {
    const double x = _world.x();
    _place = _world.brakeTestPlace(x - kZoneAfter);
    const double p = _place.begin;
    // Without a place the record is empty; the found flag keeps a place at 0 m from holding a train near the start.
    if (_place.found && x < p + kZoneAfter && p - x < kZoneBefore) {
        if (p - x < kNear && isEnabledBrkChk() && isEnabledElectro()) {
            _world.holdElectroOff(kHolder, true);
            _electroHeld = true;
        }
        return true;
    }
    if (_place.found && x < p + kZoneAfter && (_state == CoastDown || _state == TestBraking || _state == WaitRelease))
        return true;
    _state = Idle;
    _restoreElectro();
    return false;
}

// The hold goes with the zone, and the driver's choice, as it stands now, comes back.
void css_brktest::_restoreElectro() {
    // Only a hold taken by this object is returned, and only once, so repeated calls outside the
    // zone do nothing.
    if (!_electroHeld) return;
    _world.holdElectroOff(kHolder, false);
    _electroHeld = false;
}

void css_brktest::_update() {
    const double x = _world.x();
    const double v = _world.v();
    const double p = _place.begin;
    const double vt = _place.startVel;
    const double vF = coastTo(_world, x, v, p, integrator::ProbegLimitations::probeg_lim_stop).end.v;
    // Has no upper bound, so it stays true after the place is passed.
    const bool near = x >= p - kNear;
    switch (_state) {
        case Idle:
            // For a 60 km/h place, a far forecast of 62 or more starts coasting and a lower one
            // holds speed; near the place 57 is enough to coast.
            _state = !(vt - (near ? kNearSlack : -kFarSlack) > vF) ? CoastDown : Hold;
            break;
        case CoastDown:
            if (!near) {
                // At 60 km/h this leaves coasting below 59.5 and Hold returns to it above 60.5, so
                // a forecast wavering around 60 does not flip the state.
                if (vF < vt - kHysteresis) _state = Hold;
            } else if (x > p && v > vt - kNearSlack) {
                // Near the place coasting is no longer given up for Hold. Braking needs the place
                // passed and, for 60 km/h, a speed above 57.
                _state = TestBraking;
            }
            break;
        case Hold:
            if (!near) {
                if (vF > vt + kHysteresis) _state = CoastDown;
            } else if (vF > vt - kNearSlack) {
                _state = CoastDown;
            }
            break;
        case TestBraking:
            if (_world.pneumoBrakeState() == kPneumoBraked) _state = WaitRelease;
            break;
        case WaitRelease:
            if (_world.pneumoBrakeState() == kPneumoReleased) _state = Idle;
            break;
        default:
            break;
    }
}

action::Action css_brktest::_stateAction() {
    switch (_state) {
        case CoastDown:
            return action::createTractor(tractor::CComand(tractor::sbros, 0.0));
        case Hold:
            return action::createTractor(tractor::CComand(tractor::stabilisate, _place.startVel + kHoldAbove));
        case TestBraking: {
            const double vt = _place.startVel;
            // A train at 58 km/h on a 60 km/h place gets a step from 60 to 48. The step is kept in
            // _brake because WaitRelease repeats it unchanged.
            _brake = action::brakeStep(vt, std::min(_world.v(), vt) - kTestStep);
            return action::createBrake(_brake);
        }
        case WaitRelease:
            return action::createBrake(_brake);
        default:
            return action::tolerance();
    }
}

action::Action css_brktest::getAction() {
    if (isActive() && isEnabledBrkChk()) {
        _engaged = true;
        _update();
        return _stateAction();
    }
    _engaged = false;
    return action::tolerance();
}

double css_brktest::getTargetSpeed() {
    const double vt = _place.startVel;
    switch (_world.pneumoBrakeState()) {
        case kPneumoReleased:
            return _world.x() > _place.begin ? _world.v() : vt;
        case kPneumoBraked:
            return vt - kTestStep;
        case kPneumoCommanded:
            return std::min(_brake.vStart, _brake.vEnd);
        default:
            return vt;
    }
}

std::string css_brktest::getStateText() {
    double kmhValue = _place.startVel * 3.6;
    if (_world.x() > _place.begin) kmhValue -= 10.0;
    return std::to_string(static_cast<long long>(std::trunc(kmhValue)));
}

std::string css_brktest::getCause() {
    return std::string("пробат"_cp);
}

}  // namespace controller
