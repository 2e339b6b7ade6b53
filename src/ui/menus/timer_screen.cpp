#include "ui/menus/timer_screen.h"

#include <cmath>
#include <string>

#include "facades/rt.h"
#include "facades/virtrt.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "kernel/util/to_int.h"

namespace ui {

namespace {

std::string clockText(double seconds) {
    const long long whole = util::toInt<long long>(seconds);
    return util::format("%02lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
}

/// The scale after a key, or a negative value for a key that does not change it.
double scaleAfter(Key key, double scale) {
    switch (key) {
        case Key::Digit2:
        case Key::Up:
        case Key::Enter2:
        case Key::Up2:
            scale *= 2.0;
            break;
        case Key::Digit1:
        case Key::Down:
        case Key::Back2:
        case Key::Down2:
            scale /= 2.0;
            if (scale < CTimerScr::kMinimumScale) scale = CTimerScr::kMinimumScale;
            break;
        case Key::Digit0:
            return 1.0;
        default:
            return -1.0;
    }
    return scale > CTimerScr::kSnapLow && scale < CTimerScr::kSnapHigh ? 1.0 : scale;
}

}  // namespace

CTimerScr::CTimerScr(std::string_view title) : CUITextWindow(title, "os::timer", true) {}

bool CTimerScr::MsgKey(UserInterface& ui, Key key) {
    const double scale = scaleAfter(key, os::timeScale());
    if (scale > 0.0) {
        os::setTimeScale(scale);
        rt::setTimerScale(scale);
        virtrt::setTimerScale(scale);
    }
    return CUITextWindow::MsgKey(ui, key);
}

std::string CTimerScr::getText() {
    const double now = os::time();
    const double tenths = std::trunc(os::timeScale() * 10.0) * 0.1;
    std::string help;
    for (const auto& [digit, word] : {std::pair{0, "NORM"}, {1, "SLOW"}, {2, "FAST"}}) {
        if (!help.empty()) help += ' ';
        help += static_cast<char>(kDigitGlyph0 + digit);
        help += '-';
        help += word;
    }
    return clockText(now) + "    " + clockText(os::dayTime()) +
           "\nseconds:" + std::to_string(util::toInt<long long>(now)) + "\nscale:" + util::format("%.1f", tenths) +
           "\n\n\n" + help;
}

}  // namespace ui
