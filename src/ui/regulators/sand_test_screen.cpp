#include "ui/regulators/sand_test_screen.h"

#include <algorithm>

#include "drivers/vora/vora_cmd_exch.h"
#include "drivers/vora/vora_state.h"
#include "kernel/sync/lock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "ui/core/keys.h"

namespace ui {

namespace {

using driver::CVORACmdExch;
using regulators::glyph;

constexpr int kPositionZero = 1;  // the controller position that keeps the test from acting
constexpr double kUnitsPerSecond = 51.0;

}  // namespace

CScrVORASandTest::CScrVORASandTest(std::string_view title)
    : RegulatorScreen(title, "CScrVORASandTest::mxSync", false),
      _closing([](CVORACmdExch& x) { return x.sendTest(0, 0); }) {}

std::uint8_t CScrVORASandTest::timeByte(double seconds) {
    return static_cast<std::uint8_t>(std::clamp(seconds * kUnitsPerSecond, 0.0, 255.0));
}

void CScrVORASandTest::write(std::ostream& out) {
    driver::VORAState* state = driver::VORAState::instance();
    const bool zeroPosition = state != nullptr && state->getControllerPosition() == kPositionZero;
    out << "Тест подачи песка"_cp
        << "\n";
    out << (zeroPosition ? "УСТАНОВИТЕ 'П' тяги!"_cp : ""_cp) << "\n";
    out << "период:       "_cp << util::format("%.1f", _period) << "c\n";
    out << "длительность: "_cp << util::format("%3.1f", _duration) << "c\n";
    out << "\n";
    out << glyph(1) << "," << glyph(2) << " период  -/+ "_cp
        << "0.5с"_cp
        << "\n";
    out << glyph(3) << "," << glyph(4) << " длит-ть -/+ "_cp
        << "0.5с"_cp
        << "\n";
    out << glyph(9) << "Ввод"_cp
        << "   " << glyph(0) << "Отключение"_cp;
}

void CScrVORASandTest::onKey(Key key) {
    switch (key) {
        case Key::Digit1:
        case Key::Digit2:
            _period = std::clamp(_period + (key == Key::Digit1 ? -kStep : kStep), 0.0, kMax);
            break;
        case Key::Digit3:
        case Key::Digit4:
            _duration = std::clamp(_duration + (key == Key::Digit3 ? -kStep : kStep), 0.0, kMax);
            break;
        default:
            break;
    }
}

bool CScrVORASandTest::MsgKey(UserInterface& ui, Key key) {
    double period = 0.0;
    double duration = 0.0;
    {
        os::Lock lock(mutex());
        onKey(key);
        period = _period;
        duration = _duration;
    }
    // The commands go out with the mutex released.
    CVORACmdExch* exchange = CVORACmdExch::instance();
    if (key == Key::Digit9 && exchange != nullptr) {
        _closing.cancel();
        if (exchange->startRequest() == CVORACmdExch::kOk) exchange->sendTest(timeByte(period), timeByte(duration));
    }
    // The zero goes first; the request closes once the exchange has taken it.
    if (key == Key::Digit0) _closing.begin();
    return CUITextWindow::MsgKey(ui, key);
}

}  // namespace ui
