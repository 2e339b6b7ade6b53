#include "host/faults/driver.h"

#include <fmt/format.h>

#include "facades/controller.h"
#include "host/faults/screen_texts.h"
#include "host/runner.h"

namespace host::faults {
namespace {

/// Program s after which the driver reads the driving screen's state row again when it gave a failing write: the row
/// gives it half of the time, and what it says otherwise (a start request) the other half.
constexpr double kLookAgain = 1.0;
/// Program s with automatic driving off, after it had been on, after which the driver gives the trip up.
constexpr double kGiveUp = 900.0;
/// The driving screen's state row when the pre-trip test must pass before the start, when shunting mode is on, and
/// the test screen once the traction test (the last of the two) has passed.
constexpr const char* kTestRequest = "ПРОЙД. ТЕСТ";
constexpr const char* kShuntingMode = "МАНЕВРОВЫЙ";
constexpr const char* kTestPassed = "ТЯГИ ПРОЙДЕН";
/// The popup with which the traction device tells that the locomotive's control unit takes no set-point of automatic
/// driving (the system has withdrawn its request for control, as when a record reads the driver's controller in
/// position 1): automatic driving stays on until the driver switches it off and on again.
constexpr const char* kNoControl = "нет управл.";
/// Program s the driver of a restored train waits for the units to come up before he runs the pre-trip test again,
/// and gives the test before he gives it up.
constexpr double kUnitsComeUp = 30.0;
constexpr double kLongestTest = 300.0;

}  // namespace

void Driver::releaseTheRestoredTrain(const TraceSample& s) {
    if (_trip.rig && _trip.plan.locomotiveX && s.automatic && !_released) {
        _released = true;
        _trip.rig->loco.holdSpeed(-1.0);
    }
}

void Driver::act(double t) {
    while (!_actions.empty() && _actions.front().at <= t) {
        _trip.cab.postKey(_actions.front().key);
        _actions.pop_front();
    }
    _restartTheTrain(t);
    _askForDriving(t);
}

void Driver::closeWhatAKeyOpened(double t) {
    // `_askForDriving` does the rest.
    for (int i = 0; i < 3; ++i) _actions.push_back({t + kDriverReturns + i * kKeySettle, ui::Key::Back});
}

bool Driver::holdsTheDriver() const {
    return (_trip.driving && !_trip.automatic) || _kinds.controlSystemSilent() || _retestState != Retest::None ||
           (_trip.restoring() && !_actions.empty());
}

void Driver::_press(double t, std::initializer_list<ui::Key> keys) {
    for (const ui::Key key : keys) _actions.push_back({t += 1.0, key});
}

/// Shunting mode off from the driving screen, as the driver switches it: 6, then 9.
bool Driver::_leaveShunting(double t) {
    if (!_trip.shows(kShuntingMode)) return false;
    _trip.report.line("seen shunting mode on; the driver switches it off");
    _press(t, {ui::Key::Digit6, ui::Key::Digit9});
    return true;
}

/// The restored train before it drives: a power cut soon after the start key can come before the passed pre-trip
/// test is saved, and a restart record can bring back shunting mode. The driver switches shunting mode off, waits
/// for the units, runs the test again through "Диагностика" and returns to the driving screen once it has passed.
void Driver::_restartTheTrain(double t) {
    if (!_trip.restoring() || _trip.driving || !_actions.empty()) return;
    if (_retestState != Retest::None) return _retest(t);
    if (t - _lastStartKey < kDriverReturns) return;
    if (_leaveShunting(t) || _retested || !_trip.shows(kTestRequest)) {
        _lastStartKey = t;
        return;
    }
    _retestState = Retest::WaitingForUnits;
    _retestSince = t;
}

void Driver::_retest(double t) {
    if (_retestState == Retest::WaitingForUnits) {
        if (t - _retestSince < kUnitsComeUp) return;
        _trip.report.line("seen the pre-trip test asked for again; the driver runs it");
        // As on the locomotive: the start key of the test twice, a second one while it runs is refused.
        _press(t, {ui::Key::Back, ui::Key::Down, ui::Key::Enter, ui::Key::Enter});
        _actions.push_back({t + 7.0, ui::Key::Digit1});
        _actions.push_back({t + 10.0, ui::Key::Digit1});
        _retestState = Retest::Running;
        return;
    }
    if (!_trip.shows(kTestPassed) && t - _retestSince < kLongestTest) return;
    if (_trip.shows(kTestPassed)) _press(t, {ui::Key::Back, ui::Key::Back, ui::Key::Back});
    _retestState = Retest::None;
    _retested = true;
}

/// Once the trip has driven and automatic driving is off, the driver presses the start key where the driving
/// screen asks for it, and "back" elsewhere, which leaves a menu for the driving screen (or opens the main menu
/// from a driving screen that does not ask, to come back the next time): one key every `kDriverReturns`, and
/// none while other keys of his are under way; a state row that gives a failing write he reads again
/// `kLookAgain` later, as it alternates. Where automatic driving is on but the system tells him that it has no
/// control of the locomotive, he switches it off with the start key, to switch it on again.
void Driver::_askForDriving(double t) {
    if (!_trip.driving || !_actions.empty() || t - _lastStartKey < kDriverReturns) return;
    if (controller::isAuto()) {
        if (!_trip.shows(kNoControl)) return;
        _lastStartKey = t;
        _trip.report.line("seen automatic driving without control of the locomotive; the driver switches it off");
        _trip.cab.postKey(ui::Key::Start);
        return;
    }
    if (_trip.shows(kWriteFailure) && !_trip.shows(kStartRequest)) {
        _lastStartKey = t - kDriverReturns + kLookAgain;
        return;
    }
    _lastStartKey = t;
    if (_leaveShunting(t)) return;
    _trip.cab.postKey(_trip.shows(kStartRequest) ? ui::Key::Start : ui::Key::Back);
}

void Driver::giveUpWhenOff(const TraceSample& s) {
    if (!_trip.driving || s.automatic) {
        _offSince.reset();
        return;
    }
    if (!_offSince) _offSince = s.t;
    if (s.t - *_offSince < kGiveUp) return;
    _gaveUp = true;
    _trip.report.line(fmt::format("ended early: automatic driving stayed off for {:.0f} s at {:.0f} m", kGiveUp, s.x));
}

}  // namespace host::faults
