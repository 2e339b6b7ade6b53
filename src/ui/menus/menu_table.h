#pragma once
/// The menus are written as tables: one row per line of the menu, in display order, giving the title, its language
/// id, the user-mode mask, the condition under which the line exists, the digit key of the F1 shortcut and what the
/// line opens. `addRows` creates each line whose condition holds, appends it, registers its shortcut and then, for a
/// sub-menu, fills it. Conditions are read once, while the tree is built.
///
/// A screen whose subsystem is not there yet comes from a factory that answers null; its line is then not created.
/// Built by the caller of `createMainMenu` under "UI_proc_sync".
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "facades/ui.h"
#include "ui/core/screen.h"

namespace ui {

/// What a factory builds a line's screen from.
struct ScreenSpec {
    std::string_view title;  ///< code page 1251
    std::uint32_t langId = 0;
    std::uint8_t mask = kDriverMode;
};

using ScreenFactory = std::function<std::unique_ptr<CUIScreen>(const ScreenSpec& spec)>;
/// Fills a menu that has been appended to its parent.
using MenuFiller = std::function<void(CUIScreen& menu)>;
/// Creates a menu, appends it to the parent and fills it.
using MenuBuilder = std::function<void(CUIScreen& parent)>;

struct MenuRow {
    ScreenSpec spec;
    ScreenFactory make;        ///< the line's screen; null answer: no line
    bool when = true;          ///< the line exists
    Key shortcut = Key::None;  ///< F1 + this digit opens the screen from anywhere
    MenuFiller fill = {};      ///< the content of a sub-menu, filled after it is appended
    MenuBuilder builder = {};  ///< instead of `make`: a builder of its own that appends to the parent
};

/// Appends the rows whose condition holds, in order. @return the last appended screen, or null
CUIScreen* addRows(CUIScreen& parent, const std::vector<MenuRow>& rows);

// ---- factories of the framework's own lines ----

/// A `CUIMenu` (without language id) or `CUILangMenu`.
ScreenFactory menu();
/// A `CUISwitchItem` over a state function.
ScreenFactory switchLine(CUISwitchItem::StateFunction state, std::string_view onText, std::string_view offText);
/// A line over a flag that another subsystem keeps: choosing it inverts the flag; "вкл" / "выкл".
ScreenFactory flagLine(std::function<bool()> get, std::function<void(bool)> set);
/// A `CUILangSwitchItem` with "вкл" (id 11) and "выкл" (id 12).
ScreenFactory langSwitchLine(CUISwitchItem::StateFunction state);
/// A `CUIAction` or `CUILangAction` (argument 0).
ScreenFactory action(CUIAction::Callback callback);
/// A row that calls a builder of its own, under a condition.
MenuRow built(MenuBuilder builder, bool when = true);

/// The user-interface object that shortcuts are registered with while a tree is built; null when none.
class UserInterface;
UserInterface* buildingInterface();

}  // namespace ui
