// The menu lines and windows that menus are built from.
#include "ui/core/items.h"

#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"
#include "ui/core/lang.h"
#include "ui/ui_fixture.h"

namespace {

using kelvo::test::row20;
using ui::Key;

class MenuLines : public kelvo::test::UiFixture {};

TEST_F(MenuLines, SwitchLinesShowTheStateTheirFunctionReports) {
    // The lambda flips state only when toggle is true. With false it just reports, so asking for
    // the title can't change anything.
    bool state = false;
    ui::CUISwitchItem item(
        "Звук"_cp, [&](bool toggle) { return toggle ? (state = !state) : state; }, "вкл"_cp, "выкл"_cp);
    EXPECT_EQ(item.CUIScreen::getTitle(), "??") << "until asked";
    EXPECT_EQ(item.getTitle(), "Звук:выкл"_cp);
    item.execute();
    EXPECT_TRUE(state);
    EXPECT_EQ(item.getTitle(), "Звук:вкл"_cp);

    std::vector<std::pair<int, std::int32_t>> calls;
    // Op 0 asks and op 1 toggles; the last constructor argument, 2, comes back as arg in both.
    ui::CUIArgSwitchItem channel(
        "Канал 2",
        [&](int op, std::int32_t arg) {
            calls.emplace_back(op, arg);
            return op == 1;
        },
        "да", "нет", 2);
    EXPECT_EQ(channel.getTitle(), "Канал 2:нет");
    channel.execute();
    // Read through the base class on purpose: the item's own getTitle() would ask again with op 0,
    // get false, turn the title back to "нет" and add a third entry to calls.
    EXPECT_EQ(channel.CUIScreen::getTitle(), "Канал 2:да");
    EXPECT_EQ(calls, (std::vector<std::pair<int, std::int32_t>>{{0, 2}, {1, 2}}));

    bool variable = true;
    // The item works on the variable through the pointer, so the variable must outlive the item.
    ui::CUIBoolItem flag("Флаг", &variable, "1", "0");
    flag.execute();
    EXPECT_FALSE(variable);
    EXPECT_EQ(flag.getTitle(), "Флаг:0");
}

TEST_F(MenuLines, AFlagLineShowsItsOwnFlagAndTellsTheCallback) {
    std::vector<std::pair<int, std::int32_t>> calls;
    // The callback returns 0 both before and after the change, yet the title goes from "день" to
    // "ночь": the item shows its own flag and not the answer. The single recorded call {0, 0}
    // carries the new flag, and reading the titles adds none.
    ui::CUIFlagItem item(
        "Яркость"_cp,
        [&](int op, std::int32_t flag) {
            calls.emplace_back(op, flag);
            return 0;
        },
        true, "день"_cp, "ночь"_cp);
    EXPECT_EQ(item.getTitle(), "Яркость:день"_cp);
    item.execute();
    EXPECT_EQ(item.getTitle(), "Яркость:ночь"_cp);
    EXPECT_EQ(calls, (std::vector<std::pair<int, std::int32_t>>{{0, 0}}));
    EXPECT_EQ(item.getMask(), ui::kDriverMode);
}

TEST_F(MenuLines, LanguageLinesFallBackToTheirLiterals) {
    // Ids 26, 29, 30 and 41 are left out of the table, so lines using them must show their
    // literals. Label and state text fall back separately, as in "Метка:off".
    put("langs/lang_19h.txt", util::cp1251::fromUtf8("27\tМетка\n28\tда\n40\tМеню\n"));
    lang::loadDefault();
    bool on = true;
    ui::CUILangSwitchItem known(
        "label", 27, [&](bool) { return on; }, "on", 28, "off", 29);
    EXPECT_EQ(known.getTitle(), "Метка:да"_cp);
    on = false;
    EXPECT_EQ(known.getTitle(), "Метка:off"_cp);
    ui::CUILangSwitchItem unknown(
        "label", 26, [&](bool) { return on; }, "on", 0, "off", 0);
    EXPECT_EQ(unknown.getTitle(), "label:off");
    // With a null callback execute() still flips the flag.
    ui::CUILangFlagItem flag("label", 27, nullptr, false, "on", 28, "off", 30);
    EXPECT_EQ(flag.getTitle(), "Метка:off"_cp);
    flag.execute();
    EXPECT_EQ(flag.getTitle(), "Метка:да"_cp);
    EXPECT_EQ(ui::CUILangMenu("literal", 40).getTitle(), "Меню"_cp);
    EXPECT_EQ(ui::CUILangMenu("literal", 41).getTitle(), "literal");
}

TEST_F(MenuLines, AFunctionWindowPaintsItsFunctionAndHearsItsKeys) {
    std::vector<Key> heard;
    // The returned "a@1b" paints as "a b": the mark and its digit together take one cell.
    ui::CUIFuncWindow window("W", [&](Key key) {
        heard.push_back(key);
        return std::string("a@1b");
    });
    ui().setHomeScreen(&window);
    press(Key::Digit5);
    EXPECT_EQ(shownRow(0), row20("a b")) << "a field mark paints as a blank";
    EXPECT_EQ(heard.front(), Key::Digit5);
}

TEST_F(MenuLines, AListWindowRebuildsItsLinesEachTimeItOpens) {
    int builds = 0;
    auto window = std::make_unique<ui::CUIListWindow>("List", [&](ui::CUIListWindow& w) {
        ++builds;
        // Without this the second opening would add its two lines to the five old ones.
        w.deleteChildren();
        for (int i = 0; i < (builds == 1 ? 5 : 2); ++i)
            w.addChild(std::make_unique<ui::CUIAction>("line " + std::to_string(i), nullptr));
    });
    auto menu = std::make_unique<ui::CUIMenu>("Menu");
    // The menu takes ownership; list remains valid as long as menu lives.
    auto* list = menu->addChild(std::move(window));
    ui().setHomeScreen(menu.get());
    press(Key::Digit1);
    EXPECT_EQ(ui().current(), list);
    EXPECT_EQ(builds, 1);
    for (int i = 0; i < 4; ++i) press(Key::Down);
    EXPECT_EQ(list->cursor(), 4);
    press(Key::Back);
    press(Key::Digit1);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(list->items().size(), 2u);
    EXPECT_EQ(list->cursor(), 0) << "a cursor beyond the new lines goes back to the first";
    EXPECT_EQ(shownRow(1).substr(0, 1), ">");
}

}  // namespace
