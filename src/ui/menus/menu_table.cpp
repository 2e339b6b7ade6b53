/*
 * Turns tables of menu rows into screens and supplies the factories those tables name. A factory
 * captures its callbacks and texts first and builds its screen later, when addRows hands it the
 * row's spec. addRows then gives the screen to the parent, registers the shortcut and runs the
 * row's filler, which usually calls addRows again one level down, so the tree grows depth first.
 * Shortcuts go to the running UI process rather than to the parent, so without a process the tree
 * is still built, but no keys are registered.
 */
#include "ui/menus/menu_table.h"

#include "kernel/util/cp1251.h"
#include "ui/core/items.h"
#include "ui/core/ui_process.h"

namespace ui {

namespace {
constexpr std::uint32_t kOnId = 11;   ///< "вкл"
constexpr std::uint32_t kOffId = 12;  ///< "выкл"
}  // namespace

// The shared pointer is released on return, so the result does not keep the process alive; use it
// at once and do not store it.
UserInterface* buildingInterface() {
    const std::shared_ptr<UIProcess> process = UIProcess::running();
    return process ? &process->ui() : nullptr;
}

// The result covers just the screens this call appended itself: a row with a builder leaves it
// unchanged, and a table made only of builder rows returns null.
CUIScreen* addRows(CUIScreen& parent, const std::vector<MenuRow>& rows) {
    CUIScreen* last = nullptr;
    for (const MenuRow& row : rows) {
        if (!row.when) continue;
        // A builder takes precedence: the row's spec, make, shortcut and fill are not looked at.
        if (row.builder) {
            row.builder(parent);
            continue;
        }
        // A row with neither make nor builder ends here as null and is skipped, like a factory
        // that declined.
        std::unique_ptr<CUIScreen> screen = row.make ? row.make(row.spec) : nullptr;
        if (!screen) continue;
        // Ownership passes to the parent here; the shortcut and the filler below work on the plain
        // pointer, so they have to come after this line.
        last = parent.addChild(std::move(screen));
        if (row.shortcut != Key::None)
            if (UserInterface* ui = buildingInterface()) ui->setKeyReference(last, row.shortcut);
        if (row.fill) row.fill(*last);
    }
    return last;
}

ScreenFactory menu() {
    return [](const ScreenSpec& spec) -> std::unique_ptr<CUIScreen> {
        // Language id 0 means the title has no id: {"Тяга"} gives a CUIMenu, while {"Параметры",
        // 45} gives a CUILangMenu.
        if (spec.langId == 0) return std::make_unique<CUIMenu>(spec.title, 0, spec.mask);
        return std::make_unique<CUILangMenu>(spec.title, spec.langId, 0, spec.mask);
    };
}

ScreenFactory switchLine(CUISwitchItem::StateFunction state, std::string_view onText, std::string_view offText) {
    // The texts are copied into strings because the factory may run after the views' source is
    // gone.
    return [state = std::move(state), on = std::string(onText),
            off = std::string(offText)](const ScreenSpec& spec) -> std::unique_ptr<CUIScreen> {
        // The state function is copied, not moved, so the same factory can build more than one
        // line.
        return std::make_unique<CUISwitchItem>(spec.title, state, on, off, spec.mask);
    };
}

ScreenFactory flagLine(std::function<bool()> get, std::function<void(bool)> set) {
    return switchLine(
        [get = std::move(get), set = std::move(set)](bool toggle) {
            // With the flag at false, a toggle calls set(true); get() is then asked again, so the
            // line shows what the subsystem kept and not what was requested.
            if (toggle) set(!get());
            return get();
        },
        "вкл"_cp, "выкл"_cp);
}

ScreenFactory langSwitchLine(CUISwitchItem::StateFunction state) {
    return [state = std::move(state)](const ScreenSpec& spec) -> std::unique_ptr<CUIScreen> {
        return std::make_unique<CUILangSwitchItem>(spec.title, spec.langId, state, "вкл"_cp, kOnId, "выкл"_cp, kOffId,
                                                   spec.mask);
    };
}

ScreenFactory action(CUIAction::Callback callback) {
    return [callback = std::move(callback)](const ScreenSpec& spec) -> std::unique_ptr<CUIScreen> {
        if (spec.langId == 0) return std::make_unique<CUIAction>(spec.title, callback, 0, spec.mask);
        return std::make_unique<CUILangAction>(spec.title, spec.langId, callback, 0, spec.mask);
    };
}

MenuRow built(MenuBuilder builder, bool when) {
    // The spec and make stay at their defaults, since addRows does not read them when a builder is
    // set.
    MenuRow row;
    row.builder = std::move(builder);
    row.when = when;
    return row;
}

}  // namespace ui
