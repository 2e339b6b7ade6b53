#pragma once
// A user interface with a home screen and the menu tree built over it, distributed traction off; the lines of a menu
// read by their titles in UTF-8.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"
#include "rt/role.h"
#include "ui_fixture.h"

namespace kelvo::test {

class MenuFixture : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ui().setHomeScreen(&home);
        rt::setOff();
    }
    void TearDown() override {
        ui().setMainMenu(nullptr);
        ui().clearScreens();
        rt::setOff();
        UiFixture::TearDown();
    }

    static ui::CUIScreen& main() { return *ui().getMainMenu(); }
    /// The titles of the lines that exist in the present user mode.
    static std::vector<std::string> lines(const ui::CUIScreen& menu) {
        std::vector<std::string> titles;
        for (const auto& item : menu.items())
            if (item->isVisible()) titles.push_back(util::cp1251::toUtf8(item->getTitle()));
        return titles;
    }
    /// The line of that title under the menu, or with `prefix` the first whose title begins with it; fails the test
    /// when there is none.
    static ui::CUIScreen& line(const ui::CUIScreen& menu, std::string_view title, bool prefix = false) {
        for (const auto& item : menu.items()) {
            const std::string shown = util::cp1251::toUtf8(item->getTitle());
            if (shown == title || (prefix && shown.starts_with(title))) return *item;
        }
        ADD_FAILURE() << "no line " << title;
        return *ui().getMainMenu();
    }
    static bool has(const ui::CUIScreen& menu, std::string_view title) {
        for (const auto& item : menu.items())
            if (util::cp1251::toUtf8(item->getTitle()) == title) return true;
        return false;
    }

    ProbeScreen home{"Home"};
};

}  // namespace kelvo::test
