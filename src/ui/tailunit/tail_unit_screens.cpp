/*
 * Turns key presses into commands to the tail unit and paints text pages from its latest readings,
 * the pressure sensors and the source of the pneumatic brake commands. The key handlers act on the
 * keys they know and then pass the key to CUITextWindow, so the base window sees it as well. Each
 * getText builds its page row by row and returns early with a short notice when the data behind
 * the page are absent. The blow-through runs outside the key handling: the screen owns a
 * BhvBlower, whose thread sends the braking, waits and sends the release, and the _stopping event
 * links the two threads.
 */
#include "ui/tailunit/tail_unit_screens.h"

#include <sstream>

#include "brake/pneumo/pneumo_brake_controller.h"
#include "condevs/text/si_text.h"
#include "drivers/bhv/bhv_before_run.h"
#include "drivers/bhv/bhv_device.h"
#include "drivers/bhv/bhv_kkm_braking.h"
#include "drivers/layer/section_state.h"
#include "facades/sensors.h"
#include "facades/ui.h"
#include "kernel/settings/ini_file.h"
#include "kernel/util/cp1251.h"
#include "sensors/sensors.h"
#include "ui/core/user_interface.h"
#include "ui/diagnostics/pretrip_test_screen.h"
#include "ui/driving/main_screen.h"

namespace ui {

namespace {

using driver::bhv::BhvBeforeRun;
using driver::bhv::BhvDevice;
using driver::bhv::CommandKind;

constexpr const char* kSection = "BHV";
constexpr int kPopupLife = 3;                // paints
constexpr double kReleaseTarget = 500000.0;  // Pa: what a release aims at, for the hint marks
constexpr double kHintWindow = 5000.0;       // Pa either side of a hint's pressure that marks it
constexpr double kStepPerDigit = 10000.0;    // Pa: 0.1 atm
constexpr int kSpinnerSteps = 2;             // paints per glyph of the header's spinner
constexpr int kBlowRow = 3;                  // the row of the blow-through line

std::string str(std::string_view text) {
    return std::string(text);
}
// The digit glyphs are taken as consecutive codes from kDigitGlyph0 on, so the argument must be 0
// to 9.
std::string glyph(int digit) {
    return std::string(1, static_cast<char>(kDigitGlyph0 + digit));
}
/// A pressure (Pa) in atm, three wide with one decimal.
std::string atm(double pressure) {
    return si::asString_atm(pressure, 3, 1, false);
}
double brakeLine() {
    return sensors::pressure::Plin(consts::OwnSection);
}
/// Blinks with every answer of the unit: ":" after an odd one, "." after an even one.
std::string answerMark(const BhvDevice& unit) {
    return unit.getCycleCounter() % 2 != 0 ? ":" : ".";
}
/// The pneumatic brake controller's last command came from automatic driving: the brake valve's data are not the
/// driver's, so the screens offer nothing that works from them.
bool commandsFromAutoDriving() {
    return brake::thePneumoBrakeController().getSource() == brake::SourceAutoDrive;
}

const std::string_view kNoUnit = "БХВ ВЫКЛЮЧЕН"_cp;
const std::string_view kNoSection = "ВСТАВЬТЕ КАРТРИДЖ"_cp;

}  // namespace

// Only the step from off to on needs a unit; switching off works without one, so the valve's
// control can still be withdrawn after the unit is gone. The running flag changes at once, while
// the setting goes out through a delayed save.
bool switchValveControl(bool toggle) {
    const bool on = driver::bhv::isBhvBrakingEnabled();
    if (!toggle) return on;
    if (!on && !BhvDevice::exists()) {
        ui::messageBox("Ошибка"_cp, "Включите БХВ"_cp, kPopupLife, 0, 0, 0);
        return on;
    }
    driver::bhv::setBhvBrakingEnabled(!on);
    kernel::mainSettings().setBool(kSection, "LastCtrlEn", !on);
    kernel::saveSettingsDelayed();
    return !on;
}

// ---- the blow-through ----

BhvBlower::BhvBlower() : Process(0, "BhvBlower", 0x10000) {}

// The thread runs this class's code() and waits on _stopping, so it must be joined here, before
// the members are destroyed.
BhvBlower::~BhvBlower() {
    end();
}

// The event is cleared before the thread starts; one left set by an earlier end() would cut the
// new hold to nothing. Pressing the key again during a run neither restarts nor lengthens the
// hold.
void BhvBlower::begin() {
    if (isRunning()) return;
    _stopping.reset();
    start();
}

// The event is set before the join: it wakes the thread from its hold, so the caller does not sit
// through the rest of the 5.5 s.
void BhvBlower::end() {
    _stopping.set();
    join(-1.0);
}

// A tail at 480000 Pa gives 480000 - 55000 = 425000 Pa. At 380000 Pa the difference would be
// 325000, so 340000 is taken instead; the floor decides for tail pressures below 395000 Pa.
double BhvBlower::targetFor(double tailPressure) {
    return std::max(tailPressure - kDrop, kLowestTarget);
}

// The target is worked out once, from the tail pressure read at the start, and does not follow the
// pressure during the hold. With no unit at the start the run ends at once, without the wait.
void BhvBlower::code() {
    // The unit is asked for afresh at each command: it may be switched off during the hold.
    if (const BhvDevice::Pointer unit = BhvDevice::instance())
        unit->submitCommand(driver::bhv::ServiceBraking, targetFor(unit->getPressure()));
    else
        return;
    (void)_stopping.waitFor(kHold);
    if (const BhvDevice::Pointer unit = BhvDevice::instance()) unit->submitCommand(driver::bhv::Release, 0.0);
}

// ---- "Проба с хвоста" ----

CBhvMainScr::CBhvMainScr(std::string_view title, std::uint16_t id, std::uint8_t mask)
    : CUITextWindow(title, {}, true, mask, id) {}

CBhvMainScr::~CBhvMainScr() {
    _blower.end();
}

bool CBhvMainScr::MsgKey(UserInterface& ui, Key key) {
    if (BhvDevice::exists()) {
        if (key == Key::Digit1) _blower.begin();
        if (key == Key::Digit2) (void)switchValveControl(true);
    }
    return CUITextWindow::MsgKey(ui, key);
}

std::string CBhvMainScr::getText() {
    // A mark left by an earlier paint must not outlive the line it belonged to.
    resetAttributes();
    // The first lack found is the only one shown: with neither a section nor a unit the page asks
    // for the cartridge.
    if (!driver::isSectionDefined()) return str(kNoSection);
    if (!BhvDevice::exists()) return str(kNoUnit);
    if (commandsFromAutoDriving()) return str("НЕТ ДАННЫХ ОТ ККМ"_cp);

    std::string text =
        CMainScreen::stateMarks() + str("Пр.с хвоста"_cp) + CMainScreen::spinnerGlyph(kSpinnerSteps) + "\n";
    text += str("ТМ  "_cp) + atm(brakeLine()) + str("  УР "_cp) + atm(sensors::pressure::Pers()) + " " +
            (sensors::misc::isTM() ? str("(ТМ)"_cp) : str("    ")) + "\n";
    text += _unitLines();
    const bool fromValve = driver::bhv::isBhvBrakingEnabled();
    text += "\n" + str("упр.от крана:"_cp) + (fromValve ? str(" с БХВ"_cp) : str("без БХВ"_cp)) + "\n";
    text += glyph(2) + (fromValve ? str(" выключить"_cp) : str(" включить"_cp));
    return text;
}

// Each path returns two rows, so the valve-control rows below keep their place whether the unit
// answers or not. Counted from 0, the header is row 0, the line pressures row 1 and these are rows
// 2 and 3; that is why kBlowRow is 3, and a row added above must move it too.
std::string CBhvMainScr::_unitLines() {
    const BhvDevice::Pointer unit = BhvDevice::instance();
    if (!unit || !unit->isOnline())
        return str("БХВ -.- .           \n"_cp) + (unit ? unit->stateText() : std::string()) + "\n";
    std::string text = str("БХВ "_cp) + atm(unit->getPressure()) + " " + answerMark(*unit) + " " + unit->valveText() +
                       "   " + unit->valveLetter() + "\n";
    if (isBlowing()) {
        markRow(kBlowRow, 0, kColumns);
        return text + str("  идет продувка\n"_cp);
    }
    return text + glyph(1) + str("продувка с хвоста\n"_cp);
}

// ---- "Ручные тесты" ----

CBhvPressureScr::CBhvPressureScr(std::string_view title, std::uint16_t id, std::uint8_t mask)
    : CUITextWindow(title, {}, true, mask, id) {}

// Range 4 with digit 5 gives (4 * 10 + 5) * 10000 = 450000 Pa. Ranges 2 to 4 with digits 1 to 9
// reach from 210000 to 490000 Pa.
double CBhvPressureScr::_digitTarget(int digit) const {
    return (_range * 10 + digit) * kStepPerDigit;
}

// Without a unit even the range arrows do nothing here. _commandSent follows the commands: service
// and emergency braking set it, digit 0 clears it, and a back key sends a release only while it is
// set.
bool CBhvPressureScr::MsgKey(UserInterface& ui, Key key) {
    const BhvDevice::Pointer unit = BhvDevice::instance();
    if (!unit) return CUITextWindow::MsgKey(ui, key);
    const auto brakeTo = [&](int digit) {
        unit->submitCommand(driver::bhv::ServiceBraking, _digitTarget(digit));
        _commandSent = true;
    };
    switch (key) {
        case Key::Back:
        case Key::Back2:
            if (_commandSent) unit->submitCommand(driver::bhv::Release, 0.0);
            _commandSent = false;
            break;
        case Key::List:
            unit->submitCommand(driver::bhv::EmergencyBraking, 0.0);
            _commandSent = true;
            break;
        case Key::Up:
        case Key::Up2:
            _range = std::min(_range + 1, kHighestRange);
            break;
        case Key::Down:
        case Key::Down2:
            _range = std::max(_range - 1, kLowestRange);
            break;
        case Key::Digit0:
            unit->submitCommand(driver::bhv::Release, 0.0);
            _commandSent = false;
            break;
        case Key::Digit9:
            if (driver::bhv::isAutoPoezdnoe())
                brakeTo(9);
            else
                (void)unit->setPoezdnoe();
            break;
        default:
            // The subtraction needs the digit keys to be consecutive in Key: Digit4 minus Digit0
            // gives 4.
            if (key >= Key::Digit1 && key <= Key::Digit8)
                brakeTo(static_cast<int>(key) - static_cast<int>(Key::Digit0));
            break;
    }
    return CUITextWindow::MsgKey(ui, key);
}

// The window is closed below, open above and exactly as wide as the step between two digits, so no
// more than one digit is marked. A target of 425000 Pa covers 420000 up to just under 430000 and
// marks 4.2, not 4.3.
std::string CBhvPressureScr::_hint(int digit, double presentTarget) const {
    if (digit == 9 && !driver::bhv::isAutoPoezdnoe()) return glyph(9) + str(" зар  "_cp);
    const double pressure = _digitTarget(digit);
    const bool present = presentTarget - kHintWindow <= pressure && pressure < presentTarget + kHintWindow;
    return glyph(digit) + (present ? ">" : " ") + std::to_string(_range) + "." + std::to_string(digit) + "  ";
}

std::string CBhvPressureScr::getText() {
    const BhvDevice::Pointer unit = BhvDevice::instance();
    if (!unit) return str(kNoUnit);
    double value = 0.0;
    const int kind = unit->getCommand(value);
    std::string text;
    if (unit->isOnline()) {
        text += str("Давл "_cp) + atm(unit->getPressure()) + " " + unit->stateText() + " \n";
        text += str("Акб  "_cp) + unit->voltageText() + " " + answerMark(*unit) + "\n";
        if (driver::bhv::isAutoPoezdnoe())
            text += str("Л: УР "_cp) + atm(sensors::pressure::Pers()) + str("  ТМ "_cp) + atm(brakeLine()) + "\n";
        else
            text += unit->getDebugText() + "\n";
    } else {
        // The state and two empty rows take the place of the three rows of a unit that answers, so
        // the hints below do not jump.
        text += unit->stateText() + "\n\n\n";
    }
    // Only a service braking passes on its own pressure. A release gives 500000 Pa, whose window
    // starts at 495000, above the highest digit target of 490000; any other command gives 0, far
    // below the lowest. So neither marks a digit.
    const double target = kind == driver::bhv::Release          ? kReleaseTarget
                          : kind == driver::bhv::ServiceBraking ? value
                                                                : 0.0;
    if (commandsFromAutoDriving()) {
        text += driver::isSectionDefined() ? str("\nНет данных от ККМ\n"_cp) : str("\nВставьте картридж\n"_cp);
        return text;
    }
    text += str("Стрелки - др. давл.\n"_cp);
    for (int digit = 1; digit <= 9; ++digit) {
        text += _hint(digit, target);
        if (digit % 3 == 0) text += " \n";
    }
    text += glyph(0) + (kind == driver::bhv::Release ? ">" : " ") + str("отп #"_cp) +
            (kind == driver::bhv::EmergencyBraking ? ">" : " ") + str("экстр"_cp);
    return text;
}

// ---- "Тест БХВ" ----

CBhvTestScr::CBhvTestScr(std::string_view title, std::uint16_t id, std::uint8_t mask)
    : CUITextWindow(title, {}, true, mask, id) {}

bool CBhvTestScr::MsgKey(UserInterface& ui, Key key) {
    if (key == Key::Digit1 && BhvDevice::exists()) {
        // startTest answers 0 when it accepts the start; another number is the refusal that the
        // popup explains.
        if (const int refusal = driver::bhv::theBhvBeforeRun().startTest(); refusal != 0) showTestRefusal(refusal);
    }
    return CUITextWindow::MsgKey(ui, key);
}

std::string CBhvTestScr::getText() {
    const BhvDevice::Pointer unit = BhvDevice::instance();
    if (!unit) return str(kNoUnit);
    const BhvBeforeRun& test = driver::bhv::theBhvBeforeRun();
    const int state = test.getValidResult();
    std::ostringstream step;
    test.printStepText(step);
    const auto brief = [](int verdict) { return testVerdictText(verdict, false); };

    std::string text = str("Тест: "_cp) + testVerdictText(state, true) + "\n";
    text += step.str() + "\n";
    // While the test runs, an empty row replaces the start hint, so the rows below stay where they
    // are.
    text += state != BhvBeforeRun::Running ? glyph(1) + str("запуск теста БХВ"_cp) + "\n" : "\n";
    text += str("-БХВ  [Л:"_cp) + atm(brakeLine()) + str(" Х:"_cp) +
            (unit->isOnline() ? atm(unit->getPressure()) : str("-.-")) + "] " + answerMark(*unit) + "\n";
    text += str("ККМ      "_cp) + brief(test.kkmState()) + "\n";
    text += str("поездное "_cp) + brief(test.poezdnoeState()) + "\n";
    text += str("продувка "_cp) + brief(test.brakeState()) + "\n";
    return text;
}

// ---- "Напряжение" ----

CBhvStateRequestScr::CBhvStateRequestScr(std::string_view title, std::uint16_t id, std::uint8_t mask)
    : CUITextWindow(title, {}, true, mask, id) {}

void CBhvStateRequestScr::execute() {
    if (const BhvDevice::Pointer unit = BhvDevice::instance()) unit->askFullStatus();
}

std::string CBhvStateRequestScr::getText() {
    const BhvDevice::Pointer unit = BhvDevice::instance();
    if (!unit) return str(kNoUnit);
    // Readiness is tested again at each paint, so the page replaces this line without a further
    // key once the status asked for in execute() has been read.
    if (!unit->isFullStatusReady()) return str("Запрос состояния..."_cp);
    return unit->getFullStatusText((UserInterface::getMode() & kExtendedBit) != 0);
}

}  // namespace ui
