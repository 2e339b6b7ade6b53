#include "ui/regulators/force_regul_screens.h"

#include <algorithm>

#include "brake/electro/test_recup.h"
#include "brake/regulator/br_regulator.h"
#include "condevs/connection/connection.h"
#include "condevs/regulator/traction_regulator.h"
#include "drivers/vora/vora_cmd_exch.h"
#include "facades/condevs.h"
#include "kernel/journal/journal.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/to_int.h"
#include "ui/core/keys.h"
#include "ui/regulators/regulator_frame.h"

namespace ui {

namespace regulators {

namespace {

constexpr double kKmh = 3.6;
constexpr double kMaxShownAcceleration = 50.0;    // m/s², above it the value is noise
constexpr std::int64_t kJournalReserve = 500000;  // bytes the journal keeps free before it stops
constexpr int kMaxShownCode = 99;

/// A value stepped by delta within 0..max, wrapping to the other end.
double wrapped(double value, double delta, double max) {
    const double next = value + delta;
    if (next < 0.0) return max;
    if (next > max) return 0.0;
    return next;
}

/// Digits 3 to 8: the speed by -1, +1, -5, +5, the force by -50, +50, each wrapping within its range and copied into
/// the test inputs that the regulators share. @return the key was one of them
bool editKey(Key key, double& speed, double maxSpeed, double& force, double maxForce) {
    static constexpr double kSpeedSteps[] = {-1.0, 1.0, -5.0, 5.0};
    static constexpr double kForceSteps[] = {-50.0, 50.0};
    if (!isDigit(key)) return false;
    const int digit = digitOf(key);
    condevs::RegulatorDisplay& inputs = condevs::regulatorDisplay();
    if (digit >= 3 && digit <= 6) {
        speed = wrapped(speed, kSpeedSteps[digit - 3], maxSpeed);
        inputs.in_V0 = speed;
        return true;
    }
    if (digit == 7 || digit == 8) {
        force = wrapped(force, kForceSteps[digit - 7], maxForce);
        inputs.in_F0 = util::toInt<int>(force);
        return true;
    }
    return false;
}

/// A status code in two characters, blank when unset; a code above 99 is stored back as 99.
std::string codeText(std::atomic<int>& code) {
    if (code > kMaxShownCode) code = kMaxShownCode;
    const int shown = code;
    return shown < 0 ? std::string("  ") : util::format("%2d", shown);
}

void stopRequest() {
    if (driver::CVORACmdExch* exchange = driver::CVORACmdExch::instance()) exchange->stopRequest();
}

class SystemTractionDevice final : public TractionDevice {
public:
    void operate(double v, double maxForce, int op, double maxI) override {
        condevs::traction::operate(v, maxForce, op, maxI);
    }
    bool isFree() override { return condevs::traction::isFree(); }
};

}  // namespace

TractionDevice& systemTractionDevice() {
    static SystemTractionDevice device;
    return device;
}

std::string accelerationText(double a) {
    if (a > kMaxShownAcceleration) a = 0.0;
    std::string text = util::format("%.4f", a);
    if (a > 0.0)
        text[0] = '+';
    else if (a < 0.0)
        text.erase(1, 1);
    else
        text[0] = ' ';
    return text;
}

std::string journalText(std::int64_t freeSpace, std::int64_t written) {
    const std::int64_t left = std::max<std::int64_t>((freeSpace - written - kJournalReserve) / 1024, 0);
    return util::format("%5dj", static_cast<int>(left));
}

std::string speedLine(double shownSpeed, bool running) {
    const condevs::RegulatorDisplay& shown = condevs::regulatorDisplay();
    std::string line = shownSpeed >= 100.0 ? util::format("V %.0f", shownSpeed) : util::format("V%4.1f", shownSpeed);
    line += " " + util::format("%4.1f", std::max(shown.speed.load(), 0.0) * kKmh);
    const double V0 = shown.calcV0;
    // A negative target is a code of the calculation, shown as it is.
    line += " " + (V0 < 0.0 ? util::format("%4.0f", V0) : util::format("%4.1f", V0 * kKmh));
    if (!running) return line + " OFF";
    const ExchangeView x = exchangeView();
    return line + util::format(" %d%d%d%d", x.state, x.lastError, x.curError, x.result);
}

std::string forceLine(int force, char atMaxMark) {
    const condevs::RegulatorDisplay& shown = condevs::regulatorDisplay();
    return "F" + std::string(1, shown.stepMark.load()) + util::format("%4d", force) +
           util::format("%4d", shown.sumFKN.load()) + util::format("%4d", shown.needFKN.load()) +
           std::string(1, atMaxMark) + util::format("%5d", shown.tFaKN.load());
}

}  // namespace regulators

using regulators::glyph;

// ---- the traction force regulator ------------------------------------------------------------------------------

CTractionRegulCtrl::CTractionRegulCtrl(std::string_view title, regulators::TractionDevice& device)
    : RegulatorScreen(title, "CTractionRegulCtrl::mxSync", true), _device(device) {}

CTractionRegulCtrl::CTractionRegulCtrl(std::string_view title)
    : CTractionRegulCtrl(title, regulators::systemTractionDevice()) {}

std::string CTractionRegulCtrl::_title() const {
    std::string title(std::string_view("*РЕГ.ТЯГИ*"_cp));
    title[0] = static_cast<char>('0' + _deletes);
    if (condevs::regulatorDisplay().climb != 0) title[4] = 'o';
    title[9] = static_cast<char>('0' + _rotates);
    return title;
}

void CTractionRegulCtrl::write(std::ostream& out) {
    condevs::RegulatorDisplay& shown = condevs::regulatorDisplay();
    regulators::statusLine(out, _title());
    out << "I " << util::format("%4d", shown.setOUT.load()) << "o " << util::format("%4d", shown.shownCurrent.load())
        << "i " << regulators::accelerationText(shown.curA) << "\n";
    out << regulators::speedLine(_running ? _speed : shown.in_V0.load(), _running) << "\n";
    out << regulators::forceLine(_running ? util::toInt<int>(_force) : shown.in_F0.load(),
                                 shown.needReachesMaxF != 0 ? '.' : ' ')
        << "\n";
    // The traction regulator keeps no count of current-limit errors: their column stays blank.
    out << "V" << glyph(3) << ">-1 " << glyph(4) << ">+1 "
        << "  "
        << " " << regulators::journalText(jou::getFreeSpace(), jou::getSize()) << "\n";
    out << "V" << glyph(5) << ">-5 " << glyph(6) << ">+5 " << condevs::traction::GetCurOP() << "<-"
        << shown.setOP.load() << " " << util::format("%4d", shown.maxI.load()) << "\n";
    out << "F" << glyph(7) << ">-50" << glyph(8) << ">+50"
        << "  \n";
    out << glyph(1) << regulators::codeText(shown.startSec) << regulators::codeText(shown.sobrSec) << glyph(2)
        << "ввод"_cp << glyph(9) << "выход"_cp << glyph(0) << "   ";
    if (_running && os::timeSince(_stepTime) >= kStepPeriod) _renew();
}

void CTractionRegulCtrl::_renew() {
    regulators::leaveAutomatic();
    _stepTime = os::time();
    _device.operate(_runSpeed / 3.6, std::min(_runForce * 1000.0, 1000000.0), 0, kMaxArmatureCurrent);
    if (_countdown <= 0) return;
    if (!_device.isFree()) {
        if (driver::CVORACmdExch* exchange = driver::CVORACmdExch::instance())
            exchange->setCurrentTraction(0, 0, 0, false);
    } else {
        _countdown = 1;
    }
    if (--_countdown == 0) {
        _running = false;
        regulators::stopRequest();
    }
}

void CTractionRegulCtrl::onKey(Key key) {
    condevs::RegulatorDisplay& inputs = condevs::regulatorDisplay();
    if (regulators::editKey(key, _speed, kMaxSpeed, _force, kMaxForce)) return;
    switch (key) {
        case Key::Back2:
        case Key::Enter2:
            // The device would go on with the run's task where the control system still takes it (the stand's
            // emulator does without a request): a run left at once ends the task too.
            if (_running) _device.operate(0.0, 0.0, 0, kMaxArmatureCurrent);
            _running = false;
            _countdown = 0;
            regulators::stopRequest();
            break;
        case Key::Digit0:
            if (++_rotates == kJournalPresses) {
                _rotates = 0;
                jou::requestRename();
            }
            break;
        case Key::Digit1:
            if (++_deletes == kJournalPresses) {
                _deletes = 0;
                jou::requestDelete();
            }
            break;
        case Key::Digit2:
            _runSpeed = _speed;
            inputs.in_V0 = _speed;
            _runForce = _force;
            inputs.in_F0 = util::toInt<int>(_force);
            _countdown = 0;
            if (driver::CVORACmdExch* exchange = driver::CVORACmdExch::instance()) exchange->startRequest();
            _stepTime = os::time();
            _running = true;
            _deletes = _rotates = 0;
            break;
        case Key::Digit9:
            _runSpeed = 0.0;
            _countdown = kStopRenewals;
            _deletes = _rotates = 0;
            break;
        default:
            break;
    }
}

// ---- the recuperation test -------------------------------------------------------------------------------------

CRecupRegulatorCtrl::CRecupRegulatorCtrl(std::string_view title)
    : RegulatorScreen(title, "CRecupRegulatorCtrl::mxSync", true) {}

void CRecupRegulatorCtrl::write(std::ostream& out) {
    const condevs::RegulatorDisplay& shown = condevs::regulatorDisplay();
    const brake::BrakeRegulatorDisplay& currents = brake::brakeRegulatorDisplay();
    regulators::statusLine(out, "*РЕГ.РЕК2*"_cp);
    _active = brake::isTestRecupActive();
    out << "Ia" << util::format("%4d", currents.setIa.load()) << "o " << util::format("%4d", currents.curIa.load())
        << "i " << regulators::accelerationText(shown.curA) << "\n";
    out << "Ib" << util::format("%4d", currents.setIb.load()) << "o " << util::format("%4d", currents.curIb.load())
        << "i " << regulators::journalText(jou::getFreeSpace(), jou::getSize()) << "\n";
    out << regulators::speedLine(_active ? _speed : shown.in_V0.load(), _active) << "\n";
    out << regulators::forceLine(_active ? util::toInt<int>(_force) : shown.in_F0.load(), ' ') << "\n";
    out << "V" << glyph(3) << ">-1 " << glyph(4) << ">+1 " << util::format("%4d", currents.maxIa.load()) << " "
        << util::format("%4d", currents.maxIb.load()) << "\n";
    out << "V" << glyph(5) << ">-5 " << glyph(6) << ">+5"
        << "    " << glyph(2) << "ввод"_cp
        << "\n";
    out << "F" << glyph(7) << ">-50" << glyph(8) << ">+50"
        << "   " << glyph(9) << "выход"_cp;
}

void CRecupRegulatorCtrl::onKey(Key key) {
    condevs::RegulatorDisplay& inputs = condevs::regulatorDisplay();
    if (regulators::editKey(key, _speed, kMaxSpeed, _force, kMaxForce)) return;
    switch (key) {
        case Key::Back2:
        case Key::Enter2:
        case Key::Digit0:
        case Key::Digit9:
            brake::recupTestStop = 1;
            break;
        case Key::Digit2:
            brake::recupTestV0 = _speed;
            inputs.in_V0 = _speed;
            brake::recupTestMaxF = _force;
            inputs.in_F0 = util::toInt<int>(_force);
            brake::recupTestRequest = 1;
            break;
        default:
            break;
    }
}

}  // namespace ui
