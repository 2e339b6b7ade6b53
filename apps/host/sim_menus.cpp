// The simulated-time cab's view of the menu tree, for the walk of the menus. Needs the library's internal symbols.
#include <functional>
#include <typeinfo>

#include "host/library_cab.h"
#include "host/screen_text.h"
#include "ui/core/screen.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"

namespace host {
namespace {

ui::CUIScreen* shown() {
    const auto task = ui::UIProcess::running();
    return task ? task->ui().current() : nullptr;
}

/// The menu on the screen, or null.
ui::CUIScreen* shownMenu() {
    ui::CUIScreen* screen = shown();
    return screen != nullptr && screen->getKind() == ui::ScreenKind::Menu ? screen : nullptr;
}

MenuLine::Kind kindOf(const ui::CUIScreen& item) {
    // A plain line of a choice list (a station, a section, a route) moves the train or loads a route.
    if (item.getKind() == ui::ScreenKind::Action || typeid(item) == typeid(ui::CUIScreen))
        return MenuLine::Kind::Action;
    return item.getKind() == ui::ScreenKind::Menu ? MenuLine::Kind::Menu : MenuLine::Kind::Screen;
}

}  // namespace

std::optional<std::vector<MenuLine>> SimulatedCab::menuLines() {
    const ui::CUIScreen* menu = shownMenu();
    if (menu == nullptr) return std::nullopt;
    std::vector<MenuLine> lines;
    for (const auto& item : menu->items())
        if (item->isVisible())
            lines.push_back(
                {textToUtf8(item->getTitle()), kindOf(*item), reinterpret_cast<std::uintptr_t>(item.get())});
    return lines;
}

std::vector<std::pair<int, MenuLine>> SimulatedCab::keyScreens(bool function) {
    std::vector<std::pair<int, MenuLine>> screens;
    const auto task = ui::UIProcess::running();
    ui::CUIScreen* screen = shown();
    if (!task || screen == nullptr) return screens;
    for (int digit = 0; digit <= 9; ++digit) {
        const auto key = static_cast<ui::Key>(static_cast<int>(ui::Key::Digit0) + digit);
        ui::CUIScreen* target = function ? task->ui().getKeyReference(key) : screen->getKeyReference(key);
        if (target != nullptr && target->isVisible())
            screens.emplace_back(digit, MenuLine{textToUtf8(target->getTitle()), kindOf(*target),
                                                 reinterpret_cast<std::uintptr_t>(target)});
    }
    return screens;
}

std::string SimulatedCab::menuTitle() {
    ui::CUIScreen* screen = shown();
    return screen != nullptr ? textToUtf8(screen->getTitle()) : std::string();
}

void SimulatedCab::pointAt(std::size_t line) {
    if (ui::CUIScreen* menu = shownMenu()) menu->setCursor(static_cast<int>(line), static_cast<int>(line));
}

std::uintptr_t SimulatedCab::shownScreen() {
    return reinterpret_cast<std::uintptr_t>(shown());
}

bool SimulatedCab::showScreen(std::uintptr_t screen) {
    const auto task = ui::UIProcess::running();
    if (!task || screen == 0) return false;
    // Only a screen of the tree: the identity of a screen deleted meanwhile must not be followed.
    std::function<ui::CUIScreen*(ui::CUIScreen&)> find = [&](ui::CUIScreen& s) -> ui::CUIScreen* {
        if (reinterpret_cast<std::uintptr_t>(&s) == screen) return &s;
        for (const auto& item : s.items())
            if (ui::CUIScreen* found = find(*item)) return found;
        return nullptr;
    };
    ui::CUIScreen* main = task->ui().getMainMenu();
    ui::CUIScreen* found = main != nullptr ? find(*main) : nullptr;
    if (found == nullptr) return false;
    task->ui().setCurrent(found);
    return true;
}

}  // namespace host
