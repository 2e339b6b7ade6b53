#include "host/menu_walk.h"

#include <fmt/format.h>
#include <regex>

#include "host/runner.h"

namespace host {
namespace {

ui::Key digitKey(int digit) {
    return static_cast<ui::Key>(static_cast<int>(ui::Key::Digit0) + digit);
}

}  // namespace

bool MenuWalk::run() {
    const auto lines = _cab.menuLines();
    if (!lines) return false;
    const std::uintptr_t menu = _cab.shownScreen();
    const std::string title = _cab.menuTitle();
    _walk(menu, title, 1);
    for (const auto& [digit, line] : _cab.keyScreens(true)) {
        if (_stopped) break;
        if (line.kind == MenuLine::Kind::Action) continue;
        const std::string here = fmt::format("{} / F1 {} {}", title, digit, line.title);
        // Only the screen itself: back from anything opened below it returns straight to where the function key was
        // pressed (the jump's return screen stays set), and the tree's walk has met those screens already.
        if (!_visit(line, {ui::Key::Function, digitKey(digit)}, menu, here, kDeepest)) break;
    }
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
        _cab.pointAt(line);
        if (!_visit(item, {ui::Key::Enter}, menu, path + " / " + item.title, depth)) return;
    }
    // The cursor back on the first line, where the driver's digit keys count from.
    if (!_stopped && _cab.shownScreen() == menu) _cab.pointAt(0);
}

void MenuWalk::_walkKeys(std::uintptr_t screen, const std::string& path, int depth) {
    for (const auto& [digit, line] : _cab.keyScreens(false)) {
        if (_stopped) return;
        if (line.kind == MenuLine::Kind::Action) continue;
        if (!_visit(line, {digitKey(digit)}, screen, fmt::format("{} / {} {}", path, digit, line.title), depth)) return;
    }
}

bool MenuWalk::_visit(const MenuLine& line, const std::vector<ui::Key>& keys, std::uintptr_t from,
                      const std::string& here, int depth) {
    for (const ui::Key key : keys)
        if (!_press(key)) return false;
    ++_opened;
    if (std::string fault = _look(); !fault.empty()) _faults.push_back(here + ": " + fault + "\n" + _rows());
    if (_stopped) return false;
    if (_cab.shownScreen() == line.screen && depth < kDeepest) {
        if (line.kind == MenuLine::Kind::Menu && _cab.menuLines())
            _walk(line.screen, here, depth + 1);
        else
            _walkKeys(line.screen, here, depth + 1);
    }
    for (int n = 0; n < kMostBackKeys && !_stopped && _cab.shownScreen() != from; ++n) _press(ui::Key::Back);
    if (_stopped) return false;
    if (_cab.shownScreen() == from) return true;
    _faults.push_back(here + ": the back key does not lead back\n" + _rows());
    // The walk goes on from the screen put back; where the host cannot, the rest cannot be reached.
    if (!_cab.showScreen(from)) return false;
    if (!_pass(kKeySettle)) _stopped = true;
    return !_stopped;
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
