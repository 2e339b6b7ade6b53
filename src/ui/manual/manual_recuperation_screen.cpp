/*
 * Runs manual recuperation as a state machine driven by keys and by drawing. Keys only change
 * set-points and the state; the requests to the locomotive go out from _controlStep(), which
 * getText() calls, so control stops when the text is no longer drawn. A start passes through Start
 * and PickUp to Hold, a change of set-point goes through Change back to Hold, and digit 0 leads
 * through Release to Ready. In current mode the driver sets the armature and field currents, in
 * speed mode the brake regulator derives them from a target speed. One lock covers each key and
 * each text, and the private methods rely on their caller holding it.
 */
#include "ui/manual/manual_recuperation_screen.h"

#include <cmath>
#include <sstream>

#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "kernel/logs/log_stream.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "kernel/util/text.h"
#include "kernel/util/to_int.h"
#include "sensors/sensors.h"
#include "ui/core/keys.h"
#include "ui/driving/main_screen.h"

namespace ui {

namespace {

constexpr double kKmh = 1.0 / 3.6;                 // m/s
constexpr double kNoTargetSpeed = 200.0;           // km/h, sent to the coupled train when no target applies
constexpr double kPickedArmature = 120.0;          // A: the start is complete once the currents have risen this far
constexpr double kPickedField = 270.0;             // A
constexpr double kLowestSetpoint = 50.0;           // A
constexpr double kFieldAboveArmature = 150.0;      // A: a field set-point closer to the armature one is raised
constexpr double kFieldRaise = 20.0;               // A
constexpr int kLargestCorrection = 20;             // A per corrector run
constexpr double kRegulatorForceLimit = 500000.0;  // N
constexpr int kRheostaticScheme = 3;
constexpr int kDefaultSections = 2;
// km/h per m/s. Speeds are cut to whole km/h here, so the factor is exactly 3.6: dividing by kKmh turns 70 km/h
// into 69.99999999999999.
constexpr double kKmhPerMs = 3.6;

using State = CUiManualRecuper::State;

/// A speed in whole tens of km/h, the start of speed mode. @param v  m/s
int speedInTens(double v) {
    // Integer division drops the units: 20 m/s is 72 km/h and becomes 70, while 9 km/h becomes 0.
    return util::toInt<int>(v * kKmhPerMs) / 10 * 10;
}
std::string glyph(int digit) {
    return std::string(1, static_cast<char>(kDigitGlyph0 + digit));
}
std::string whole(double value, int width) {
    return util::floatToString(value, width, 0, false);
}
// Tested before a log line is built, so the formatting costs nothing while debug output is off.
bool brakeloDebug() {
    return logs::isEnabled(logs::Brakelo, logs::Debug);
}
std::string dayTimeText() {
    return util::signedTimeToString(os::dayTime(), 0, false, true, true);
}

}  // namespace

CUiManualRecuper::CUiManualRecuper(std::string_view title, ManualIo& io)
    : CUITextWindow(title, {}, true, kDriverMode), _io(io) {}

// Takes m/s and does nothing outside virtual coupling, so callers need no test of their own.
void CUiManualRecuper::_tellCoupledTrain(double speed) {
    if (_io.isVirtualCoupling()) _io.setCoupledTargetV(speed);
}

// Returns the armature limit first and the field limit second, in A. With three sections the
// armature limit climbs from 625 at 63 km/h to 700 at 80 km/h, cut to whole amperes: 70 km/h gives
// 625 + 7 x 75 / 17 = 655.88, so 655. The field limit drops from 850 to 650 as soon as 63 km/h is
// passed.
std::pair<double, double> CUiManualRecuper::currentLimits(int sections, double kmh) {
    switch (sections) {
        case 3:
            if (kmh <= 63.0) return {625.0, 850.0};
            if (kmh < 80.0) return {std::trunc((kmh - 63.0) * 75.0 / 17.0 + 625.0), 650.0};
            return {700.0, 650.0};
        case 4:
            return {500.0, 850.0};
        default:
            return {970.0, 850.0};
    }
}

CUiManualRecuper::State CUiManualRecuper::state() const {
    os::Lock lock(_lock);
    return _state;
}
int CUiManualRecuper::mode() const {
    os::Lock lock(_lock);
    return _mode;
}
double CUiManualRecuper::armatureSetpoint() const {
    os::Lock lock(_lock);
    return _iarmTask;
}
double CUiManualRecuper::fieldSetpoint() const {
    os::Lock lock(_lock);
    return _ifldTask;
}
int CUiManualRecuper::speedSetpoint() const {
    os::Lock lock(_lock);
    return _speed;
}
bool CUiManualRecuper::isSuspended() const {
    os::Lock lock(_lock);
    return _suspended;
}

bool CUiManualRecuper::MsgKey(UserInterface&, Key key) {
    os::Lock lock(_lock);
    _key(key);
    return false;
}

void CUiManualRecuper::_key(Key key) {
    // Accepted in every state. Only the state changes here; the stop request follows from the next
    // control step.
    if (key == Key::Digit0) {
        _state = State::Release;
        _tellCoupledTrain(kNoTargetSpeed * kKmh);
        return;
    }
    if (key == Key::Digit9) {
        // The mode changes only at rest or in a settled hold, so a start, change or release in
        // progress is never switched halfway.
        if (_state != State::Ready && _state != State::Hold) return;
        if (_mode == CurrentMode) {
            _mode = SpeedMode;
            _speed = speedInTens(_io.v());
            _resetPending = true;
        } else {
            _mode = CurrentMode;
            // Under the rheostatic scheme the set-points continue from the measured currents;
            // under any other they go back to the start values.
            if (_io.electroBrakeScheme() == kRheostaticScheme) {
                _iarmTask = _io.iarmMean();
                _ifldTask = _io.ifldMax();
            } else {
                _iarmTask = kStartArmature;
                _ifldTask = kStartField;
            }
        }
        // Holds back the new mode's commands until a digit 1-4 adjusts the set-point in Hold or a
        // pick-up completes.
        _suspended = true;
        return;
    }
    if (key < Key::Digit1 || key > Key::Digit4) return;
    // In Ready any of the digits 1-4 merely starts recuperation; its step is not applied to a
    // set-point.
    if (_state == State::Ready) {
        _state = State::Start;
        return;
    }
    if (_state != State::Hold) return;
    static constexpr int kCurrentSteps[] = {-50, 50, -100, 100};  // A, digits 1-4
    static constexpr int kSpeedSteps[] = {-1, 1, -5, 5};          // km/h
    const int index = digitOf(key) - 1;
    if (_mode == CurrentMode) {
        _calculatorI(kCurrentSteps[index]);
        // Makes the Change state send the new field together with _iarmPrevious first, the
        // armature value that _calculatorI() has just saved.
        _fieldFirst = true;
    } else {
        _speed = std::clamp(_speed + kSpeedSteps[index], 0, kMaxSpeed);
    }
    _suspended = false;
    _state = State::Change;
}

// Takes the set-points over from automatic driving, never below the start values. The currents are
// read before the switch-off, so the set-points continue from what was flowing under automatic
// control.
void CUiManualRecuper::_takeMeasured() {
    _iarmTask = std::max(_io.iarmMean(), kStartArmature);
    _iarmPrevious = _iarmTask;
    _ifldTask = std::max(_io.ifldMax(), kStartField);
    _io.switchOff(true);
}

void CUiManualRecuper::_controlStep() {
    // Limits the control work to one step per period, however often the text is drawn.
    if (!(os::timeSince(_lastStep) > kStepPeriod)) return;
    _lastStep = os::time();

    // Automatic recuperation is taken over from whatever state the screen was in. The switch below
    // then already sees Hold, so the limit check can run in this same step.
    if (_io.isAuto() && _io.isRecupSchemeOn()) {
        _takeMeasured();
        _state = State::Hold;
        _io.setManualTraction(true);
    }

    switch (_state) {
        case State::Ready:
            _speed = speedInTens(_io.v());
            break;
        case State::Start:
            _io.setManualTraction(true);
            // Reached with automatic driving on only if the scheme was not on at the test above,
            // since that case has already moved to Hold.
            if (_io.isAuto()) {
                _takeMeasured();
            } else {
                _iarmTask = _iarmPrevious = kStartArmature;
                _ifldTask = kStartField;
            }
            // On any other answer the state stays Start and the whole case is repeated at the next
            // step.
            if (_io.startRequest() == 0) _state = State::PickUp;
            break;
        case State::PickUp:
            // The call comes first in the condition, so the set-points are sent again at each step
            // while the currents build up. Hold needs an accepted command and both measured
            // currents at their thresholds.
            if (_io.setCurrentRecuperation(_iarmTask, 0.0, _ifldTask, true) == 0 && _io.iarmMax() >= kPickedArmature &&
                _io.ifldMax() >= kPickedField) {
                _suspended = false;
                _state = State::Hold;
            }
            break;
        case State::Release:
            // The set-points are cleared only after the stop is accepted; until then the request
            // is repeated at each step.
            if (_io.stopRequest() == 0) {
                _iarmTask = 0.0;
                _ifldTask = 0.0;
                _suspended = true;
                _state = State::Ready;
                _tellCoupledTrain(kNoTargetSpeed * kKmh);
            }
            break;
        case State::Change:
            if (_mode == SpeedMode) {
                // Nothing is sent here, because _speedStep() below works with the new speed in
                // this same step.
                _state = State::Hold;
                break;
            }
            if (_suspended) break;
            // The new field set-point goes out first, with the old armature one; the armature follows a step later.
            if (_fieldFirst) {
                if (_io.setCurrentRecuperation(_iarmPrevious, 0.0, _ifldTask, true) == 0) _fieldFirst = false;
            } else if (_io.setCurrentRecuperation(_iarmTask, 0.0, _ifldTask, true) == 0) {
                _state = State::Hold;
            }
            _tellCoupledTrain(kNoTargetSpeed * kKmh);
            break;
        case State::Hold:
            if (_mode == CurrentMode && !_suspended) _correctorI();
            break;
    }
    // Runs after the switch in whatever state it left; _suspended, not the state, decides whether
    // currents are commanded.
    if (_mode == SpeedMode) _speedStep();
}

void CUiManualRecuper::_speedStep() {
    // Comes before the suspension test, so the regulator is reset even while the new mode still
    // waits for its first adjustment. The reset uses up the whole step.
    if (_resetPending) {
        _io.resetBrakeRegulator();
        _resetPending = false;
        return;
    }
    if (_suspended) return;
    const double force = _io.trainForceSum(_io.x(), _io.v());
    const ManualIo::Currents answer = _io.regulateBraking(force, kRegulatorForceLimit, _speed * kKmh);
    // Without a regulated answer no new currents are sent, but the coupled train still gets the
    // target speed.
    if (answer.regulated) _io.setCurrentRecuperation(answer.armature, 0.0, answer.field, false);
    _tellCoupledTrain(_speed * kKmh);
}

// Moves both set-points by delta amperes and fits them to the limits for the present speed. With
// three sections at 50 km/h, 600 and 800 A with +50 become 625, cut by the limit, and 850.
void CUiManualRecuper::_calculatorI(int delta) {
    const double kmh = _io.v() * kKmhPerMs;
    if (brakeloDebug())
        logs::get(logs::Brakelo) << logs::Debug << dayTimeText()
                                 << " _calculatorI() input vf = " << util::floatToString(kmh, 4, 1, false)
                                 << " delta = " << delta << " m_IarmTask = " << _iarmTask
                                 << " m_IfldTask = " << _ifldTask << std::endl;
    const int sections = _io.locoSections();
    // A section count of zero or less is treated as two sections.
    const auto [armatureLimit, fieldLimit] = currentLimits(sections > 0 ? sections : kDefaultSections, kmh);
    _iarmPrevious = _iarmTask;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    _iarmTask = std::clamp(_iarmTask + delta, kLowestSetpoint, std::max(armatureLimit, kLowestSetpoint));
    _ifldTask += delta;
    // The gap is measured after the armature has been limited, and the raise is applied once. From
    // 400 and 500 A a step of +50 gives 450 and 550, a gap of 100, so the field goes to 570 before
    // its own limit.
    if (_ifldTask - _iarmTask < kFieldAboveArmature) _ifldTask += kFieldRaise;
    _ifldTask = std::clamp(_ifldTask, kLowestSetpoint, std::max(fieldLimit, kLowestSetpoint));
    if (brakeloDebug())
        logs::get(logs::Brakelo) << logs::Debug << dayTimeText() << " _calculatorI() output m_IarmTask = " << _iarmTask
                                 << " m_IfldTask = " << _ifldTask << std::endl;
}

// Brings the armature set-point down when the limit has fallen below it, as happens with three
// sections when the train slows. With 700 A set at 70 km/h the limit is 655, the excess of 45 is
// cut to a step of 20, and the clamp in _calculatorI() brings 720 down to 655 while the field
// moves up.
void CUiManualRecuper::_correctorI() {
    const double kmh = _io.v() * kKmhPerMs;
    if (brakeloDebug())
        logs::get(logs::Brakelo) << logs::Debug << dayTimeText()
                                 << " _correctorI() input vf = " << util::floatToString(kmh, 4, 1, false)
                                 << " m_IarmTask = " << _iarmTask << " m_IfldTask = " << _ifldTask << std::endl;
    const int sections = _io.locoSections();
    const double armatureLimit = currentLimits(sections > 0 ? sections : kDefaultSections, kmh).first;
    if (_iarmTask > armatureLimit) {
        // A positive step, absorbed by the limit: both set-points are corrected and sent again.
        _calculatorI(std::min(util::toInt<int>(_iarmTask - armatureLimit), kLargestCorrection));
        // _fieldFirst is not set here, so unless it is still pending both values go out together
        // at the next step.
        _state = State::Change;
    }
    if (brakeloDebug())
        logs::get(logs::Brakelo) << logs::Debug << dayTimeText() << " _correctorI() output m_IarmTask = " << _iarmTask
                                 << " m_IfldTask = " << _ifldTask << std::endl;
}

std::string CUiManualRecuper::getText() {
    os::Lock lock(_lock);
    // Runs before the text is built and under the same lock, so the text shows the state this step
    // left behind.
    _controlStep();
    return _text();
}

std::string CUiManualRecuper::_text() {
    const bool current = _mode == CurrentMode;
    std::ostringstream out;
    CMainScreen::printStatusLine(out, _io.electroBrakeScheme() == kRheostaticScheme ? "РЕКУП_ИЯ"_cp : "рекуп_ия"_cp);
    const bool settled = _state == State::Ready || _state == State::Hold;
    out << "к:"_cp
        << util::alignText(storage::formatKmPiket(storage::FindKmPiketByCoord(_io.x())), 8, util::Align::Left)
        << (settled ? "готов"_cp : "выполняю..."_cp) << "\n";
    out << "с:"_cp << util::speedToString(_io.v(), 5, 1);
    if (current)
        out << "       ";
    else
        out << " [" << util::format("%3d", _speed) << "] ";
    out << "а:"_cp << CMainScreen::accelerationText() << "\n";
    out << "Iя: "_cp << whole(_io.iarmMax(), 4);
    if (current) out << "      [" << whole(_iarmTask, 4) << "]";
    out << "\n";
    out << "Iв: "_cp << whole(_io.ifldMax(), 4);
    if (current) out << "      [" << whole(_ifldTask, 4) << "]";
    out << "\n";
    // These labels repeat kCurrentSteps and kSpeedSteps from _key() by hand, so a change there has
    // to be made here too.
    if (current) {
        out << glyph(1) << ">-50   " << glyph(2) << ">+50   А"_cp
            << "\n";
        out << glyph(3) << ">-100  " << glyph(4) << ">+100  А"_cp
            << "\n";
    } else {
        out << glyph(1) << ">-1    " << glyph(2) << ">+1    кмч"_cp
            << "\n";
        out << glyph(3) << ">-5    " << glyph(4) << ">+5    кмч"_cp
            << "\n";
    }
    // Digit 9 is labelled with the mode it switches to, not with the present one.
    out << glyph(9) << (current ? "скорость"_cp : "ток     "_cp);
    if (_state != State::Ready) out << "     " << glyph(0) << "сброс"_cp;
    return out.str();
}

}  // namespace ui
