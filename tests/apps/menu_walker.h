#pragma once
// The driver's walk through the menu tree of a running system: every line that is a screen is opened by the keys,
// looked at over a few paints and left with the back key; a menu is walked in its turn. No screen may show a missing
// language text ("ID" and a number), an exception's text or "EInvalidIdInMask", and each must lead back to its menu.
// Actions are not opened: they act at once (the hang and crash tests, deleting files, restoring limits) and show no
// screen of their own. Shared by the walks on the stand and on the simulated locomotive.
#include <array>
#include <regex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "host/library_cab.h"
#include "host/runner.h"
#include "host/screen_text.h"
#include "kernel/util/cp1251.h"
#include "ui/core/screen.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"

namespace host::test {

class MenuWalker {
public:
    static constexpr int kMostBackKeys = 4;  // a screen that needs more to return to its menu is a fault
    static constexpr int kDeepest = 6;       // menu levels

    /// A screen as the walk found it: the path of its row, its class, its mask and its rows (UTF-8) after a few paints.
    struct Seen {
        std::string path;
        const std::type_info* type;
        std::uint8_t mask;
        std::array<std::string, kScreenRows> rows;
    };

    explicit MenuWalker(LibraryCab& cab) : _cab(cab) {}

    static ui::UserInterface& interface() { return ui::UIProcess::running()->ui(); }

    void press(ui::Key key) {
        _cab.postKey(key);
        _cab.advance(kKeySettle);
    }
    std::string rows() {
        std::string text;
        for (const auto& row : _cab.screen()) text += "  |" + row + "|\n";
        return text;
    }

    /// Opens each line of `menu` that is a screen, looks at it, walks it when it is a menu, and goes back.
    void walk(ui::CUIScreen& menu, const std::string& path, int depth = 1) {
        int line = -1;
        for (const auto& item : menu.items()) {
            if (!item->isVisible()) continue;
            ++line;
            // Actions act at once; a plain line of a choice list (a station, a section, a route) is a choice that
            // moves the train or loads a route, not a screen.
            if (item->getKind() == ui::ScreenKind::Action || typeid(*item) == typeid(ui::CUIScreen)) continue;
            const std::string here = path + " / " + util::cp1251::toUtf8(item->getTitle());
            // The cursor on the line, as the arrow keys would put it, then enter. The user interface's task waits
            // for its next key meanwhile: on simulated time no other task runs.
            menu.setCursor(line, line);
            press(ui::Key::Enter);
            ++opened;
            _look(here);
            if (ui::CUIScreen* shown = interface().current(); shown && shown != &menu)
                seen.push_back({here, &typeid(*shown), item->getMask(), _cab.screen()});
            if (item->getKind() == ui::ScreenKind::Menu && interface().current() == item.get() && depth < kDeepest)
                walk(*item, here, depth + 1);
            for (int n = 0; n < kMostBackKeys && interface().current() != &menu; ++n) press(ui::Key::Back);
            if (interface().current() != &menu) {
                ADD_FAILURE() << here << " does not lead back to its menu:\n" << rows();
                interface().setCurrent(&menu);
                _cab.advance(kKeySettle);
            }
        }
    }

    /// The screens walked whose path ends with `row`.
    std::vector<const Seen*> found(std::string_view row) const {
        std::vector<const Seen*> screens;
        for (const Seen& s : seen)
            if (std::string_view(s.path).ends_with(row)) screens.push_back(&s);
        return screens;
    }
    bool walked(std::string_view row) const { return !found(row).empty(); }

    int opened = 0;
    std::vector<Seen> seen;

private:
    /// The screen as it is and a few paints later (a popup hides it for up to four paints).
    void _look(const std::string& path) {
        static const std::regex missingText("ID[0-9]");
        for (int paint = 0; paint < 6; ++paint) {
            for (const auto& row : _cab.screen())
                if (std::regex_search(row, missingText) || row.find("EInvalidIdInMask") != std::string::npos ||
                    row.find("xception") != std::string::npos) {
                    ADD_FAILURE() << path << " shows a fault:\n" << rows();
                    return;
                }
            _cab.advance(0.5);
        }
    }

    LibraryCab& _cab;
};

}  // namespace host::test
