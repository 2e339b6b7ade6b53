/*
 * Turns the digit keys into traction tasks and draws the screen that shows them. A digit changes a
 * set-point in `_key`, then `_apply` takes over from automatic driving and sends the whole task
 * through `_io`, to the slave and the coupled train too where there are any. `getText` does more
 * than draw: it first runs `_track`, which refreshes the key steps and the set-points not in use,
 * and it drops the task when the driver's controller stands at zero. `_active` joins the two
 * paths: a task sets it, a zero task or automatic driving clears it.
 */
#include "ui/manual/manual_traction_screen.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "condevs/connection/connection.h"
#include "facades/condevs.h"
#include "facades/controller.h"
#include "facades/drivers.h"
#include "facades/rt.h"
#include "facades/sensors.h"
#include "facades/storage.h"
#include "facades/virtrt.h"
#include "kernel/logs/log_stream.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/number_text.h"
#include "kernel/util/text.h"
#include "kernel/util/to_int.h"
#include "platform/thread.h"
#include "sensors/sensors.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/core/user_interface.h"
#include "ui/driving/main_screen.h"

namespace ui {

namespace {

constexpr std::uint8_t kServiceBit = 32;
constexpr double kKmh = 1.0 / 3.6;                // m/s
constexpr double kMaxCurrent = 1200.0;            // A, of every task
constexpr double kForceModeSpeed = 201.0;         // km/h: force mode has no speed of its own
constexpr double kNoTargetSpeed = 200.0;          // km/h, sent to the coupled train when no target applies
constexpr double kSlaveSpeedBelow = 0.49;         // km/h: the slave aims this much below the own target
constexpr double kLowestCurrentSetpoint = 300.0;  // A: 4 motors x 75 A
constexpr double kLowestForceLimit = 40000.0;     // N: 10 x 4000
constexpr int kControllerZero = 1;                // the driver's controller position that drops manual traction
constexpr int kMaxStage = 3;
constexpr double kLightTrain = 500000.0;   // kg
constexpr double kHeavyTrain = 4000000.0;  // kg

constexpr int kResetTextId = 79;
constexpr int kSpeedUnitId = 80;
constexpr int kForceUnitId = 81;
constexpr int kActiveTextId = 83;
constexpr int kKmLabelId = 84;
constexpr int kSpeedLabelId = 85;

bool inServiceMode() {
    return (UserInterface::getMode() & kServiceBit) != 0;
}
// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int nearest(double value) {
    return util::toInt<int>(std::floor(value + 0.5));
}
/// The measured speed as a set-point, whole km/h. The factor is exactly 3.6: dividing by kKmh would round 10.5 km/h
/// down. @param v  m/s
int wholeKmh(double v) {
    return nearest(v * 3.6);
}
std::string glyph(int digit) {
    return std::string(1, static_cast<char>(kDigitGlyph0 + digit));
}
std::string str(std::string_view text) {
    return std::string(text);
}
void warn(std::string_view caption, std::string_view text) {
    UserInterface::message(caption, text, 4, 1, 0, 0);
}

}  // namespace

CUiManualTraction::CUiManualTraction(ManualIo& io) : CUILangTextWindow("Ручная тяга"_cp, kTitleId), _io(io) {}

// Does nothing without virtual coupling, so callers need not test for it. @param speed  m/s
void CUiManualTraction::_tellCoupledTrain(double speed) {
    if (_io.isVirtualCoupling()) _io.setCoupledTargetV(speed);
}

// Sends nothing: the next digit steps from this value and `_apply` sends the result. It also
// replaces the set-point of a running speed task, which `_track` leaves alone.
void CUiManualTraction::update() {
    _speed = wholeKmh(_io.v());
}

// The cancellation of the task has to pass through the catch-all, hence the rethrow before the log
// line. After any other exception a set-point may already be stepped although its task did not go
// out, because `_key` changes it before `_apply` runs.
bool CUiManualTraction::MsgKey(UserInterface& ui, Key key) {
    try {
        _key(ui, key);
    } catch (...) {
        platform::rethrowIfCancelled();
        logs::get(logs::App) << logs::Error << "UI: Engine pos switch interface: Error 256237" << std::endl;
    }
    return false;
}

void CUiManualTraction::_key(UserInterface& ui, Key key) {
    if (!isDigit(key)) return;
    const int digit = digitOf(key);
    const bool speedMode = _selectedMode == SpeedMode;
    const auto down = [](int& value, int step) { value = std::max(value - step, 0); };
    // The limit also pulls down a set-point that tracking left above it: at a measured 95 km/h,
    // key 2 gives min(96, 90) = 90 km/h.
    const auto up = [](int& value, int step, int limit) { value = std::min(value + step, limit); };
    switch (digit) {
        case 1:
            speedMode ? down(_speed, 1) : down(_force, _smallStep);
            break;
        case 2:
            speedMode ? up(_speed, 1, kMaxSpeed) : up(_force, _smallStep, kMaxForce);
            break;
        case 3:
            speedMode ? down(_speed, 5) : down(_force, _largeStep);
            break;
        case 4:
            speedMode ? up(_speed, 5, kMaxSpeed) : up(_force, _largeStep, kMaxForce);
            break;
        case 5:
            down(_stage, 1);
            break;
        case 6:
            // Only raising the stage needs permission; key 5 lowers it at any time. A refused key
            // still reaches `_apply`, which sends the task again with the stage unchanged.
            if (_io.isControlOP() || (ui.mode() & kServiceBit) != 0) up(_stage, 1, kMaxStage);
            break;
        // The slave's force is a set-point of force mode only; the task goes out in either mode, as for every
        // digit but 9.
        case 7:
            if (!speedMode && _io.isRtMaster()) down(_slaveForce, _largeStep);
            break;
        case 8:
            if (!speedMode && _io.isRtMaster()) up(_slaveForce, _largeStep, kMaxForce);
            break;
        case 9:
            // Returns before `_apply`, so a running task keeps its mode and values until another
            // digit is pressed.
            _selectedMode = speedMode ? ForceMode : SpeedMode;
            return;
        default:
            // Digit 0: the zeros go on to `_apply`, which recognises them and sends the zero task.
            _reset();
            break;
    }
    _apply();
}

void CUiManualTraction::_reset() {
    _speed = _force = _slaveForce = _stage = 0;
}

// The force and speed tasks end here. The coupled train gets 200 km/h rather than 0, which would
// be a target to stop. Clearing `_active` lets the set-points follow the measured values again.
void CUiManualTraction::_sendZero() {
    _io.operate(0.0, 0.0, 0, kMaxCurrent);
    if (_io.isRtMaster() && !_io.isShuntingMode()) _io.commandForce(0.0, 0.0);
    _tellCoupledTrain(kNoTargetSpeed * kKmh);
    _active = false;
}

void CUiManualTraction::_apply() {
    _io.setManualTraction(true);
    if (_io.isAuto()) _io.switchOff(true);
    if (!_io.isTractionActive()) _io.activateTraction();
    // A refusal does not return early: the cleared set-points lead to the zero branch below, so a
    // zero task goes out instead of the one the driver keyed.
    if (!_io.requestControl()) {
        warn(" Внимание!"_cp, " управл. не получ."_cp);
        _reset();
    } else if (!_active) {
        // Warnings only, on the first task: the task goes out all the same.
        if (std::min({_io.iUstDangerous(), _io.iUstStart(), _io.iUst()}) < kLowestCurrentSetpoint)
            warn(" Проверьте"_cp, " уставки токов"_cp);
        if (_io.tractionForceLimit() < kLowestForceLimit) warn(" Проверьте"_cp, " уставки силы"_cp);
    }
    // Set before the zero test, because `_sendZero` has to be able to clear it again.
    _active = true;
    _appliedMode = _selectedMode;
    const bool toSlave = _io.isRtMaster() && !_io.isShuntingMode();
    // The stage is not looked at: with all three set-points at zero, a stage of 2 still ends in a
    // zero task with stage 0.
    if (_speed == 0 && _force == 0 && _slaveForce == 0) {
        _sendZero();
    } else if (_appliedMode == SpeedMode) {
        const double v = _speed * kKmh;
        const double force = _io.tractionForceLimit();
        _io.operate(v, force, _stage, kMaxCurrent);
        // With a set-point of 60 km/h the slave is given 59.51 km/h, with the same force limit as
        // the own task.
        if (toSlave) _io.commandForce(force, v - kSlaveSpeedBelow * kKmh);
        _tellCoupledTrain(v);
    } else {
        const double v = kForceModeSpeed * kKmh;
        _io.operate(v, _force * 1000.0, _stage, kMaxCurrent);
        if (toSlave) _io.commandForce(_slaveForce * 1000.0, v);
        _tellCoupledTrain(kNoTargetSpeed * kKmh);
    }
}

// Both limits belong to the outer classes: exactly 500 t still gives steps of 1 and 5 kN, exactly
// 4000 t already gives 10 and 50 kN.
void CUiManualTraction::_setSteps() {
    const double mass = _io.trainMass();
    if (mass <= kLightTrain) {
        _smallStep = 1;
        _largeStep = 5;
    } else if (mass < kHeavyTrain) {
        _smallStep = 5;
        _largeStep = 25;
    } else {
        _smallStep = 10;
        _largeStep = 50;
    }
}

// Runs with each text, so the set-points follow only while the text is being asked for. `_active`
// is cleared first, so that they follow automatic driving in the same pass.
void CUiManualTraction::_track() {
    if (_io.isAuto()) {
        _active = false;
        _tellCoupledTrain(kNoTargetSpeed * kKmh);
    }
    _measuredForce = nearest(std::fabs(_io.tractionForce()));
    // Has to come before the tracking below, which rounds to these steps.
    _setSteps();
    // Rounds to a multiple of the small step, so that the keys move over round numbers: 123400 N
    // with a step of 5 kN is 24.68 steps, which gives 25 steps or 125 kN.
    const auto trackForce = [this] { _force = nearest(_measuredForce / 1000.0 / _smallStep) * _smallStep; };
    const auto trackSlave = [this] {
        if (_io.isRtMaster()) _slaveForce = nearest(_io.remoteTraction() / 1000.0 / _largeStep) * _largeStep;
    };
    const int measuredSpeed = wholeKmh(_io.v());
    // The set-point that the running task uses must not be touched here, or the driver's value
    // would be lost. The one of the other mode follows the measurement, so that a change of mode
    // starts from the present state.
    if (!_active) {
        trackForce();
        _speed = measuredSpeed;
        trackSlave();
    } else if (_appliedMode == SpeedMode) {
        trackSlave();
        trackForce();
    } else {
        _speed = measuredSpeed;
    }
}

std::string CUiManualTraction::getText() {
    _track();
    // Tested after `_track`: if automatic driving has just cleared `_active`, no zero task is sent
    // across it. `_sendZero` clears the flag too, so the zero goes out once and not with each
    // text.
    if (_active && _io.controllerPosition() == kControllerZero) {
        _reset();
        _sendZero();
    }
    const bool service = inServiceMode();
    const bool speedApplied = _appliedMode == SpeedMode;
    const bool speedSelected = _selectedMode == SpeedMode;
    std::ostringstream out;

    std::string title;
    if (service)
        title = str(_active ? "Т. "_cp : "т. "_cp) + str("з"_cp) + std::to_string(condevs::traction::GetZone()) + " " +
                util::floatToString(condevs::traction::GetAlpha(), 3, 1, false);
    else
        title = _active ? lang::getString(kActiveTextId) : str(" тяга "_cp);
    CMainScreen::printStatusLine(out, title);

    std::string traction;
    out << "а:"_cp << CMainScreen::accelerationText() << " "
        << util::alignText(condevs::traction::asString(traction, 1), 10, util::Align::Left) << "\n";

    out << lang::getString(kSpeedLabelId) << util::speedToString(_io.v(), 4, 1, true);
    // The layout follows the mode of the last task, the arrow shows that it is active: "<-[60]"
    // for a speed, "[ 250]->" for a force.
    if (speedApplied)
        out << (_active ? "<" : " ") << "-[" << util::format("%2d", _speed) << "]";
    else
        out << "[" << util::format("%4d", _force) << "]-" << (_active ? ">" : " ");
    out << util::format("%4d", nearest(_measuredForce / 1000.0)) << lang::getString(kForceUnitId) << "\n";

    if (!rt::isOff()) {
        if (_io.isRtMaster())
            out << (speedApplied ? str("[ведомый] "_cp) : str("[вед.]["_cp) + util::format("%4d", _slaveForce) + "]->");
        else if (_io.isRtSlave())
            out << "[ведущий] "_cp;
        out << CMainScreen::printRadioLinkLine();
    } else {
        out << lang::getString(kKmLabelId)
            << util::alignText(storage::formatKmPiket(storage::FindKmPiketByCoord(_io.x())), 7, util::Align::Left);
        if (!service)
            out << (sensors::misc::isVIP() ? "(ВИП)"_cp : "(вип)"_cp) << " "
                << (condevs::traction::isTractionScheme() ? "(+)" : "(-)");
        else
            out << "Оп:"_cp << condevs::traction::GetOp() << " " << (_io.isControlOP() ? "разр."_cp : "запр."_cp);
    }
    out << "\n";

    out << glyph(0) << "->" << lang::getString(kResetTextId) << util::alignText(" Uдв:"_cp, 7, util::Align::Right)
        << util::floatToString(sensors::voltage::Ueng(consts::OwnSection, 1), 3, 0, false) << "\n";

    // The key hints follow the selected mode, the set-point line above the applied one. After key
    // 9 they differ until the next digit sends a task.
    if (speedSelected)
        out << glyph(1) << "," << glyph(2) << "-> V: -/+1 " << lang::getString(kSpeedUnitId) << "\n";
    else
        out << glyph(1) << "," << glyph(2) << "->F:-/+" << util::format("%3d", _smallStep)
            << lang::getString(kForceUnitId) << "\n";
    if (speedSelected)
        out << glyph(3) << "," << glyph(4) << "-> V: -/+5 " << lang::getString(kSpeedUnitId) << "\n";
    else
        out << glyph(3) << "," << glyph(4) << "->F:-/+" << util::format("%3d", _largeStep)
            << lang::getString(kForceUnitId) << (_io.isRtMaster() ? glyph(7) + "," + glyph(8) : "") << "\n";

    const bool controlInput = _io.isControlOP();
    if (controlInput || _stage != 0 || service)
        out << glyph(5) << "," << glyph(6) << "Оп"_cp << (controlInput ? "+" : "-") << _stage;
    // Names the mode that key 9 would choose, not the present one.
    out << util::alignText(glyph(9), 10, util::Align::Right) << (speedSelected ? "F" : "V");
    return out.str();
}

}  // namespace ui
