// The screen base classes: the list painter, the cursor keys, the user mode's effect on lists, the buffer rules.
#include "ui/core/screen.h"

#include <gtest/gtest.h>

#include "kernel/error.h"
#include "ui/ui_fixture.h"

namespace {

using kelvo::test::row20;
using ui::Key;

// Drives ui::CUIMenu through its cursor keys, its painter and the filter of the user mode, and
// reads the outcome from cursor(), top() and rowText(). Each test builds its own menu, with
// menuOf() or by hand where the items need mode masks, and paints or writes a row before it reads
// one. The cursor and top() count items from 0, whereas the painted numbers start at 1.
class Screens : public kelvo::test::UiFixture {
protected:
    /// A menu of n actions "item 1" ... "item n".
    static std::unique_ptr<ui::CUIMenu> menuOf(int n) {
        // The actions get a null callback, which is enough because these tests move the cursor and
        // never execute an item.
        auto menu = std::make_unique<ui::CUIMenu>("Menu");
        for (int i = 1; i <= n; ++i)
            menu->addChild(std::make_unique<ui::CUIAction>("item " + std::to_string(i), nullptr));
        return menu;
    }
    static std::string glyphs(std::string_view digits) {
        std::string s(digits);
        // Digit 0 becomes the byte A0 and 9 becomes A9, so "10" turns into the two bytes A1 A0.
        for (char& c : s) c = static_cast<char>('\xA0' + (c - '0'));
        return s;
    }
};

TEST_F(Screens, TheListScrollsSoThatTheCursorStaysOnTheScreen) {
    auto menu = menuOf(10);
    for (int i = 0; i < 9; ++i) menu->moveCursor(Key::Down);
    EXPECT_EQ(menu->cursor(), 9);
    // The title takes row 0 and seven items fit below it, so with the cursor at 9 the first item
    // shown is 9 - 7 + 1 = 3, painted as number 4.
    EXPECT_EQ(menu->top(), 3);
    menu->paint();
    EXPECT_EQ(menu->rowText(0), row20("Menu: "));
    EXPECT_EQ(menu->rowText(1), row20(" " + glyphs("4") + " item 4"));
    EXPECT_EQ(menu->rowText(7), row20(">" + glyphs("10") + " item 10"));
    menu->moveCursor(Key::Down);
    EXPECT_EQ(menu->cursor(), 9) << "the cursor stops at the last item";
    for (int i = 0; i < 7; ++i) menu->moveCursor(Key::Up2);
    EXPECT_EQ(menu->cursor(), 2);
    // Going up, the list stands still until the cursor passes its first row: top stays 3 down to
    // cursor 3 and follows to 2.
    EXPECT_EQ(menu->top(), 2);
}

TEST_F(Screens, ADigitChoosesItsItemAndKeepsItNearTheTop) {
    for (const auto& [digit, cursor, top] : {std::tuple{Key::Digit3, 2, 0}, {Key::Digit9, 8, 6}}) {
        auto menu = menuOf(12);
        menu->moveCursor(digit);
        EXPECT_EQ(menu->cursor(), cursor);
        // Digit 9 gives cursor 8 and top 6, two items above the chosen one. Items 7 to 12 then
        // fill six of the seven rows.
        EXPECT_EQ(menu->top(), top);
        EXPECT_EQ(menu->lastAction(), ui::LastAction::Accept);
    }
    auto menu = menuOf(3);
    menu->moveCursor(Key::Digit2);
    menu->moveCursor(Key::Digit9);
    EXPECT_EQ(menu->cursor(), 1) << "a digit beyond the list leaves the cursor";
    menu->moveCursor(Key::Digit0);
    EXPECT_EQ(menu->cursor(), 1);
}

TEST_F(Screens, TheUserModeDecidesWhichItemsExist) {
    auto menu = std::make_unique<ui::CUIMenu>("M");
    menu->addChild(std::make_unique<ui::CUIAction>("driver", nullptr, 0, 128));
    menu->addChild(std::make_unique<ui::CUIAction>("extended", nullptr, 0, 64));
    menu->addChild(std::make_unique<ui::CUIAction>("service", nullptr, 0, 1));
    menu->paint();
    EXPECT_EQ(menu->getVisibleCount(), 1);
    EXPECT_EQ(menu->rowText(2), row20(""));
    menu->moveCursor(Key::Down);
    EXPECT_EQ(menu->getSelected()->getTitle(), "driver");
    ui::UserInterface::setMode(ui::kExtendedMode);
    // No paint comes between the mode change and the key, so the key itself must go by the new
    // mode.
    menu->moveCursor(Key::Down);
    EXPECT_EQ(menu->getSelected()->getTitle(), "extended");
    menu->paint();
    EXPECT_EQ(menu->rowText(2), row20(">" + glyphs("2") + " extended"));
    ui::UserInterface::setMode(ui::kServiceMode);
    menu->paint();
    EXPECT_EQ(menu->rowText(3), row20(" " + glyphs("3") + " service"));
}

TEST_F(Screens, LinesAndRowsAreCutAtTwentyColumnsAndNulShowsAsDollar) {
    auto menu = std::make_unique<ui::CUIMenu>("A title that is far too long");
    menu->addChild(std::make_unique<ui::CUIAction>("a line that is far too long", nullptr));
    menu->paint();
    EXPECT_EQ(menu->rowText(0), "A title that is far ");
    // Cursor mark, digit glyph and blank take three columns, which leaves 17 for the title.
    EXPECT_EQ(menu->rowText(1), ">" + glyphs("1") + " a line that is fa");
    // The explicit length 5 is needed: built from the literal alone, the string would end before
    // the NUL.
    menu->writeRow(2, std::string("ab\0cd", 5));
    EXPECT_EQ(menu->rowText(2), row20("ab$cd"));
    EXPECT_THROW(menu->writeRow(8, "x"), kernel::Error);
    EXPECT_THROW(menu->setKeyReference(std::make_unique<ui::CUIScreen>("x"), Key::Enter), kernel::Error);
}

TEST_F(Screens, AnItemHiddenByTheModeIsNeitherPaintedNorCounted) {
    auto menu = std::make_unique<ui::CUIMenu>("M");
    menu->addChild(std::make_unique<ui::CUIAction>("a", nullptr, 0, 128));
    menu->addChild(std::make_unique<ui::CUIAction>("hidden", nullptr, 0, 32));
    menu->addChild(std::make_unique<ui::CUIAction>("b", nullptr, 0, 128));
    menu->paint();
    EXPECT_EQ(menu->rowText(2), row20(" " + glyphs("2") + " b"));
    // Numbers count visible items only, so digit 2 reaches the third child.
    menu->moveCursor(Key::Digit2);
    EXPECT_EQ(menu->getSelected()->getTitle(), "b");
}

}  // namespace
