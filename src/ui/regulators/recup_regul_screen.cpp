/*
 * Edits a target speed and force by keys and feeds them to a brake regulator, whose chosen
 * currents go to the command exchange. The edited pair is separate from the pair a run uses: digit
 * 2 copies one to the other, so later edits wait for the next digit 2. Painting is what drives the
 * run, as `write` calls `_step` once the period has passed. Digit 2 does not open the command
 * request, so digit 1 has to come first. The base screen calls both `write` and `onKey` under its
 * mutex, which protects the fields they share.
 */
#include "ui/regulators/recup_regul_screen.h"

#include <algorithm>

#include "brake/regulator/rbr_regulator.h"
#include "drivers/vora/vora_cmd_exch.h"
#include "facades/controller.h"
#include "facades/sensors.h"
#include "integrator/motion/motion.h"
#include "integrator/motion/rule_forecast.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "sensors/sensors.h"
#include "ui/core/keys.h"
#include "ui/regulators/regulator_frame.h"

namespace ui {

namespace {

using driver::CVORACmdExch;
using regulators::glyph;

constexpr int kMotorsPerSection = 4;
constexpr double kStartArmature = 150.0;  // A
constexpr double kStartField = 300.0;     // A
constexpr double kLowering = 50.0;        // A, digit 9's step below the present currents

}  // namespace

CRecupRegulCtrl::CRecupRegulCtrl(std::string_view title, brake::RBR_regulator& regulator)
    : RegulatorScreen(title, "CRecupRegulCtrl::mxSync", true), _regulator(regulator) {}

CRecupRegulCtrl::CRecupRegulCtrl(std::string_view title) : CRecupRegulCtrl(title, brake::theRBRregulator()) {}

std::optional<double> CRecupRegulCtrl::perMotorForce(double forceKN, int sections) {
    // Zero sections would divide by zero below, so the caller gets no value and skips the step.
    if (sections < 1) return std::nullopt;
    // 500 kN over two sections is 500000 / 8 = 62500 N per motor.
    return forceKN * 1000.0 / (kMotorsPerSection * sections);
}

void CRecupRegulCtrl::write(std::ostream& out) {
    const regulators::ExchangeView x = regulators::exchangeView();
    regulators::statusLine(out, "*РЕГ.РЕК.*"_cp);
    out << regulators::schemeLine("Cr:", true) << "R" << x.result << "\n";
    // The edited speed is already in km/h, while the measured one comes in m/s: 15 m/s prints as
    // 54.0.
    out << "V:" << util::format("%2g", _speed) << " / " << util::format("%-4.1f", sensors::dps::v() * 3.6) << "\n";
    out << "F:" << util::format("%2g", _force) << " KN\n";
    out << "V: " << glyph(3) << ">-1   " << glyph(4) << ">+1   "
        << "кмч"_cp
        << "\n";
    out << "V: " << glyph(5) << ">-5   " << glyph(6) << ">+5   "
        << "кмч"_cp
        << "\n";
    out << "F: " << glyph(7) << ">-100 " << glyph(8) << ">+100 KN\n";
    out << glyph(1) << "вход"_cp << glyph(2) << "ввод"_cp << glyph(9) << "выход"_cp << glyph(0) << "отк"_cp;
    // The step comes after the text, so what it changes shows at the next paint.
    if (_running && os::timeSince(_stepTime) > kStepPeriod) _step();
}

void CRecupRegulCtrl::_step() {
    // The time is taken before the early returns, so a disabled regulator or a missing section
    // count is checked again once per period and not at every paint.
    _stepTime = os::time();
    if (_regulator.settings().Enable == 0) return;
    const std::optional<double> perMotor = perMotorForce(_runForce, controller::amountLocoSections());
    if (!perMotor) return;
    const double x = sensors::dps::x();
    const double v = sensors::dps::v();
    const double trainForce = integrator::trainForceSum(x, v, true);
    const bool notDescent = integrator::IsNotDescent(x, 0);
    // The run speed is kept in km/h and passed in m/s: 60 becomes about 16.67.
    const brake::RbrOut result = _regulator.regulate(*perMotor, _runSpeed / 3.6, trainForce, notDescent);
    // A pair lowered because the force stood above the limit must go out too, or the excess force stays.
    if (result.code != brake::RbrOut::Regulated && !result.changed) return;
    if (CVORACmdExch* exchange = CVORACmdExch::instance())
        exchange->setCurrentRecuperation(result.setIa, 0, result.setIb, false);
}

void CRecupRegulCtrl::onKey(Key key) {
    CVORACmdExch* exchange = CVORACmdExch::instance();
    // The return below ends only this screen's part: the base `MsgKey` still hands the key to the
    // text window.
    if (key == Key::Back2 || key == Key::Enter2 || key == Key::Digit0) {
        // The run ends with the request: a run left flagged would feed set-points into the next request.
        _running = false;
        if (exchange != nullptr) exchange->stopRequest();
        return;
    }
    switch (key) {
        case Key::Digit1:
            if (exchange != nullptr) {
                exchange->startRequest();
                exchange->setCurrentRecuperation(kStartArmature, 0, kStartField, true);
            }
            // The reset does not depend on the exchange being there. Digit 2 does not reset, so
            // pressing it during a run changes the targets and leaves the regulator's state as it
            // is.
            _regulator.reset();
            break;
        case Key::Digit2:
            _runSpeed = _speed;
            _runForce = _force;
            _running = true;
            break;
        case Key::Digit3:
        case Key::Digit4:
            _speed = std::clamp(_speed + (key == Key::Digit3 ? -1.0 : 1.0), 0.0, kMaxSpeed);
            break;
        case Key::Digit5:
        case Key::Digit6:
            // The clamp makes steps near a limit shorter: from 3 km/h digit 5 gives 0, and digit 6
            // then gives 5.
            _speed = std::clamp(_speed + (key == Key::Digit5 ? -5.0 : 5.0), 0.0, kMaxSpeed);
            break;
        case Key::Digit7:
        case Key::Digit8:
            _force = std::clamp(_force + (key == Key::Digit7 ? -100.0 : 100.0), 0.0, kMaxForce);
            break;
        case Key::Digit9:
            // Clearing the flag first keeps the next paint from sending a regulated set-point over
            // the lowered currents. Readings of 200 A and 320 A lead to set-points of 150 A and
            // 270 A.
            _running = false;
            // Below 50 A the set-point goes out as 0: the exchange carries no negative current.
            if (exchange != nullptr)
                exchange->setCurrentRecuperation(sensors::current::IMax() - kLowering, 0,
                                                 sensors::current::IfldMax() - kLowering, true);
            break;
        default:
            break;
    }
}

}  // namespace ui
