#include "host/menu_walk.h"

#include <regex>

#include "host/runner.h"

namespace host {

bool MenuWalk::run() {
    const auto lines = _cab.menuLines();
    if (!lines) return false;
    _walk(_cab.shownScreen(), _cab.menuTitle(), 1);
    return true;
}

bool MenuWalk::_press(ui::Key key) {
    _cab.postKey(key);
    if (!_pass(kKeySettle)) _stopped = true;
    return !_stopped;
}

void MenuWalk::_walk(std::uintptr_t menu, const std::string& path, int depth) {
    ++_menus;
    // The lines are read again after each screen: opening one may rebuild the menu.
    for (std::size_t line = 0; !_stopped; ++line) {
        const auto lines = _cab.menuLines();
        if (!lines || line >= lines->size()) break;
        const MenuLine item = (*lines)[line];
        if (item.kind == MenuLine::Kind::Action) continue;
        const std::string here = path + " / " + item.title;
        _cab.pointAt(line);
        if (!_press(ui::Key::Enter)) return;
        ++_opened;
        if (std::string fault = _look(); !fault.empty()) _faults.push_back(here + ": " + fault + "\n" + _rows());
        if (_stopped) return;
        if (item.kind == MenuLine::Kind::Menu && _cab.shownScreen() == item.screen && _cab.menuLines() &&
            depth < kDeepest)
            _walk(item.screen, here, depth + 1);
        for (int n = 0; n < kMostBackKeys && !_stopped && _cab.shownScreen() != menu; ++n) _press(ui::Key::Back);
        if (_stopped) return;
        if (_cab.shownScreen() != menu) {
            _faults.push_back(here + ": the back key does not lead back to its menu\n" + _rows());
            // The rest of the menu is walked from the menu put back; where the host cannot, it cannot be reached.
            if (!_cab.showScreen(menu) || !_pass(kKeySettle)) return;
        }
    }
    // The cursor back on the first line, where the driver's digit keys count from.
    if (!_stopped && _cab.shownScreen() == menu) _cab.pointAt(0);
}

std::string MenuWalk::_look() {
    static const std::regex missingText("ID[0-9]");
    for (int paint = 0; paint < kPaints; ++paint) {
        for (const auto& row : _cab.screen()) {
            if (std::regex_search(row, missingText)) return "a missing language text";
            if (row.find("EInvalidIdInMask") != std::string::npos) return "\"EInvalidIdInMask\"";
            if (row.find("xception") != std::string::npos) return "an exception's text";
        }
        if (!_pass(kPaintStep)) {
            _stopped = true;
            break;
        }
    }
    return {};
}

std::string MenuWalk::_rows() {
    std::string text;
    for (const auto& row : _cab.screen()) text += "  |" + row + "|\n";
    return text;
}

}  // namespace host
