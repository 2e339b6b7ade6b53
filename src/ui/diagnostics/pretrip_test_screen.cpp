/*
 * Turns digit keys into a choice of view or into calls on the test, and draws the test's state as
 * one block of text. A key changes only the selection or the test; getText() then builds the whole
 * text anew from getResult() and the detail accessors. The selection serves twice, as the view to
 * draw and as the argument of the start call. A start code other than Started is looked up in one
 * table, which supplies the popup's caption and text.
 */
#include "ui/diagnostics/pretrip_test_screen.h"

#include <array>
#include <sstream>

#include "condevs/text/si_text.h"
#include "controller/pretrip/brd.h"
#include "facades/sensors.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/to_int.h"
#include "ui/core/user_interface.h"
#include "ui/menus/entries.h"

namespace ui {

namespace {

using controller::BRD;

// A single bit tested with a mask: mode 33 (32 + 1) passes, mode 31 does not.
constexpr std::uint8_t kServiceBit = 32;  ///< of the user mode: digit 9 may stop a running test

// The views point at string literals, so a row owns nothing and the table can be constexpr.
struct Refusal {
    int code;
    std::string_view caption;
    std::string_view text;
};

constexpr std::string_view kNotStarted = "Тест не запущен!"_cp;

// Searched by code, so the order of the rows is free, but each code must be unique because the
// first match wins. Codes 5 and 8 have no row and bring up no popup. Code 3 carries its whole
// message in the caption, since there a test is in fact running.
constexpr std::array kRefusals{
    Refusal{2, kNotStarted, "Вставьте картридж"_cp},
    Refusal{3, "Тест уже выполняется!"_cp, ""},
    Refusal{4, kNotStarted, "Отключены цепи"_cp},
    Refusal{6, kNotStarted, "Выключите автоведение!"_cp},
    Refusal{7, kNotStarted, "Остановите состав!"_cp},
    Refusal{9, kNotStarted, "Низкое давление УР!"_cp},
    Refusal{10, kNotStarted, "Отключены цепи ОЗЕМБ!"_cp},
    Refusal{11, kNotStarted, "Включите Авто регулирование!"_cp},
    Refusal{12, kNotStarted, "Установите режим ВПЕРЕД!"_cp},
    Refusal{13, kNotStarted, "Установите режим ТЯГА!"_cp},
    Refusal{14, kNotStarted, "Задайте максимальный ток!"_cp},
    Refusal{15, kNotStarted, "Задайте нулевую скорость!"_cp},
    Refusal{16, kNotStarted, "Сигнал ТД!"_cp},
    Refusal{17, kNotStarted, "Включите поз. П тяги!"_cp},
    Refusal{18, kNotStarted, "Снятие импульсов ВИП!"_cp},
    Refusal{19, kNotStarted, "Включите торможение с БХВ!"_cp},
    Refusal{20, kNotStarted, "Нет связи с БХВ!"_cp},
};

// Takes one digit from 0 to 9; a larger number would run past the digit glyphs into other
// characters.
std::string glyph(int digit) {
    return std::string(1, static_cast<char>(kDigitGlyph0 + digit));
}
// Makes an owning string, because std::string and std::string_view cannot be joined with +
// directly.
std::string str(std::string_view text) {
    return std::string(text);
}
// Pads to two places so that the closing bracket stays put while the time runs down: 7 gives " 7",
// 12 gives "12".
std::string seconds2(double seconds) {
    return util::format("%2d", util::toInt<int>(seconds));
}
std::string shortText(int verdict) {
    return testVerdictText(verdict, false);
}

/// The first lines after the heading: why the last test stopped early.
std::string causeText(int cause) {
    // Any other cause gives an empty string, so getText() can add the result without a check.
    switch (cause) {
        case BRD::CommandFailed:
            return str("тестир. остановлено\n ошибка\n  выполнения команды\n"_cp);
        case BRD::SystemFault:
            return str(" тестирование\n        остановлено\n системный сбой"_cp);
        case BRD::Timeout:
            return str(" тестирование\n        остановлено\n отказ оборудования"_cp);
        default:
            return {};
    }
}

// The test prints its step only to a stream, so the text is collected in a temporary one.
std::string stepText(BRD& test) {
    std::ostringstream out;
    test.printState(out);
    return out.str();
}

}  // namespace

// The short forms are one character each, which keeps the columns of the detail views aligned. An
// unknown code gives nothing, and the rest of its line then moves one place to the left.
std::string testVerdictText(int verdict, bool full) {
    switch (verdict) {
        case BRD::NotDone:
            return str(full ? "НЕ выполнялся"_cp : "?");
        case BRD::Passed:
            return str(full ? "ПРОЙДЕН"_cp : "+");
        case BRD::Failed:
            return str(full ? "НЕ ПРОЙДЕН"_cp : "-");
        case BRD::Running:
            return str(full ? "выполняется"_cp : ".");
        case BRD::Aborted:
            return str(full ? "остановлен"_cp : "x");
        default:
            return {};
    }
}

// Ends at the first matching row; if the loop runs out, the refused start stays without a popup.
void showTestRefusal(int code) {
    for (const Refusal& refusal : kRefusals)
        if (refusal.code == code) return UserInterface::message(refusal.caption, refusal.text, 5, 1, 0, 0);
}

CPretripTestScr::CPretripTestScr(std::string_view title, std::uint16_t id, std::uint8_t mask)
    : CPretripTestScr(title, id, mask, controller::theBRD()) {}

// Only a reference to the test is kept, so the test must outlive the screen.
CPretripTestScr::CPretripTestScr(std::string_view title, std::uint16_t id, std::uint8_t mask, controller::BRD& test)
    : CUITextWindow(title, " Предрейсовый тест"_cp, true, mask, id), _test(test) {}

// Digits 0, 2 and 3 only switch the view and then go on to the base class, like any key not
// handled here. Digit 1 is the exception: it returns the result of the start and never reaches the
// base class.
bool CPretripTestScr::MsgKey(UserInterface& ui, Key key) {
    switch (key) {
        case Key::Digit0:
            _selection = Overview;
            break;
        case Key::Digit1:
            return startTest();
        case Key::Digit2:
            _selection = PneumoDetail;
            break;
        case Key::Digit3:
            _selection = TractionDetail;
            break;
        case Key::Digit9:
            // Without the service bit the key stops nothing, but it is still passed on to the base
            // class.
            if ((ui.mode() & kServiceBit) != 0) _test.stop();
            break;
        default:
            break;
    }
    return CUITextWindow::MsgKey(ui, key);
}

bool CPretripTestScr::startTest() {
    // The selection goes to the test as a plain number, so the values of Selection must stay in
    // step with what start() accepts: 0 for both tests, 1 for the brake, 2 for traction.
    const int code = _test.start(_selection);
    if (code == BRD::Started) return true;
    showTestRefusal(code);
    return false;
}

std::string CPretripTestScr::getText() {
    BRD::Verdicts verdicts;
    // One call returns the running state and fills both verdicts. A state.test of 0 means that no
    // test is running.
    const BRD::State state = _test.getResult(&verdicts);
    std::string text = str("Предрейсовый тест:\n"_cp) + causeText(state.cause);
    if (_selection == Overview) {
        _overview(text, state.test);
        text += glyph(2) + str("ПТ   "_cp) + testVerdictText(verdicts.pneumo, true) + "\n";
        text += glyph(3) + str("ТЯГИ "_cp) + testVerdictText(verdicts.traction, true) + "\n";
        return text;
    }
    text += glyph(0) + str("к гл. экрану\n"_cp);
    // Hides only the hint while either test runs, whichever detail is open. Digit 1 still calls
    // start(), and it is the test that refuses.
    if (state.test == 0)
        text += glyph(1) + str("запуск теста "_cp) + str(_selection == PneumoDetail ? "ПТ"_cp : "тяга"_cp) + "\n";
    else
        text += str(" тест выполняется\n"_cp);
    if (_selection == PneumoDetail)
        _pneumoDetail(text, verdicts.pneumo);
    else
        _tractionDetail(text, verdicts.traction);
    return text;
}

// Offers the start key when nothing runs, else shows the current step. An unknown test number
// leaves just the two blank lines, so the verdict lines below still follow.
void CPretripTestScr::_overview(std::string& text, int running) {
    text += "\n";
    switch (running) {
        case 0:
            text += glyph(1) + str("Запуск тестирования\n"_cp);
            break;
        case BRD::Pneumo: {
            // Zeroed first, so that no element is read uninitialised. The braces of this case keep
            // the array's initialisation out of the path of the later labels.
            BRD::PneumoDetails steps{};
            _test.getPneumoDetails(&steps);
            text += stepText(_test) + "\n TM" + shortText(steps[4]) + shortText(steps[5]) + _test.bduKeyText() + "\n";
            break;
        }
        case BRD::Traction:
            text += stepText(_test) + "\n";
            break;
        default:
            break;
    }
    text += "\n";
}

// Elements 0 to 3 are the stages in the order of the lines; elements 4 and 5 are the two marks
// after "TM" in the heading line, as in the overview.
void CPretripTestScr::_pneumoDetail(std::string& text, int verdict) {
    BRD::PneumoDetails steps{};
    _test.getPneumoDetails(&steps);
    text += str(" ПТ"_cp) + shortText(verdict) + "  TM" + shortText(steps[4]) + shortText(steps[5]) + "  " +
            _test.bduKeyText() + "\n";
    // The pressure is the sensor's value at this paint, not one recorded by the test.
    text += str("ступень  "_cp) + shortText(steps[0]) + str(" [УР: "_cp) +
            si::asString_atm(sensors::pressure::Pers(), 3, 1, false) + "]\n";
    text += str("перекр.  "_cp) + shortText(steps[1]) + "      [" + seconds2(_test.lapTimeLeft()) + "]\n";
    text += str("отпуск   "_cp) + shortText(steps[2]) + "\n";
    // The last line has no line break, unlike the ones above it.
    text += str("поездное "_cp) + shortText(steps[3]) + "      [" + seconds2(_test.holdTimeLeft()) + "]";
}

void CPretripTestScr::_tractionDetail(std::string& text, int verdict) {
    BRD::TractionDetails steps{};
    _test.getTractionDetails(&steps);
    text += str("-ТЯГА "_cp) + shortText(verdict) + "\n";
    text += str("вкл. тяги  "_cp) + shortText(steps[0]) + "\n";
    // The current is likewise read live. This line is left open, and the next statement begins
    // with the line break that ends it.
    text += str("дт. тока   "_cp) + shortText(steps[1]) + "  [" + si::asString(sensors::current::IMax(), 3, 0, false) +
            str("A]");
    text += "\n" + str("откл. тяги "_cp) + shortText(steps[2]) + "\n";
}

}  // namespace ui

namespace ui::entry {

// The screen number is fixed here; only the title and the mask come from the menu's entry.
std::unique_ptr<CUIScreen> pretripTestScr(const ScreenSpec& spec) {
    constexpr std::uint16_t kScreenNumber = 1;
    return std::make_unique<CPretripTestScr>(spec.title, kScreenNumber, spec.mask);
}

}  // namespace ui::entry
