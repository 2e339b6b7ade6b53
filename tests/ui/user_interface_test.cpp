// The screen tree and the standard keys: function combinations, back and enter, the main menu, levels, and the
// clearing of a tree.
#include "ui/core/user_interface.h"

#include <gtest/gtest.h>

#include "ui/core/items.h"
#include "ui/ui_fixture.h"

namespace {

using kelvo::test::ProbeScreen;
using kelvo::test::row20;
using ui::Key;

// The home screen is a member of the fixture and the interface gets only its address, so it
// outlives each test body. The tests compare current() with &home to see where a key led.
class StandardKeys : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ui().setHomeScreen(&home);
    }
    ProbeScreen home{"Home"};
};

TEST_F(StandardKeys, TheFunctionKeyShowsItsMarkUntilTheNextKey) {
    press(Key::Function);
    EXPECT_TRUE(ui().isFunctionState());
    // A row is 20 characters wide, so substr(16) is its last four: the mark covers the right end
    // of the row, and each of its four cells carries the '*' attribute.
    EXPECT_EQ(shownRow(0).substr(16), " F1 ");
    EXPECT_EQ(shownAttributes(0).substr(16), "****");
    // Function pressed twice makes no combination: the second press only ends the state, and row 0
    // is the home screen's again.
    press(Key::Function);
    EXPECT_FALSE(ui().isFunctionState());
    EXPECT_EQ(shownRow(0), row20("Home: "));
    EXPECT_EQ(ui().current(), &home);
}

TEST_F(StandardKeys, AFunctionDigitOpensItsScreenAndBackReturns) {
    auto menu = std::make_unique<ui::CUIMenu>("Main");
    // addChild gives back a plain pointer to the child. It stays good after std::move(menu), which
    // hands over the ownership but does not move the menu or its children.
    auto* bound = menu->addChild(std::make_unique<ProbeScreen>("Bound"));
    auto* here = menu->addChild(std::make_unique<ProbeScreen>("Here"));
    ui().setMainMenu(std::move(menu));
    ui().setKeyReference(bound, Key::Digit7);
    ui().setCurrent(here);
    press(Key::Function);
    press(Key::Digit7);
    EXPECT_EQ(ui().current(), bound);
    EXPECT_EQ(bound->executed, 1);
    EXPECT_EQ(bound->keys, 0) << "the combination is not a key of the screen";
    press(Key::Back);
    EXPECT_EQ(ui().current(), here);
}

TEST_F(StandardKeys, ScreensThatARebuiltListDeletesAreForgotten) {
    // A list window that rebuilds its line each time it opens, bound to F1 7.
    auto menu = std::make_unique<ui::CUIMenu>("Main");
    ui::CUIScreen* main = menu.get();
    // Each rebuild destroys the old line, so a pointer to a line is dead after it. That is why the
    // test takes items().front() anew instead of keeping it.
    auto* list = menu->addChild(std::make_unique<ui::CUIListWindow>("List", [](ui::CUIListWindow& window) {
        window.deleteChildren();
        window.addChild(std::make_unique<ProbeScreen>("Line"));
    }));
    // Filled once by hand, because items().front() below needs a line before the list has been
    // opened by a key.
    list->rebuild();
    ui().setMainMenu(std::move(menu));
    ui().setKeyReference(list, Key::Digit7);

    // F1 7 from the list's own line: the list opens and deletes the line it was called from, so back leads to the
    // list's parent, not to the line.
    ui().setCurrent(list->items().front().get());
    press(Key::Function);
    press(Key::Digit7);
    EXPECT_EQ(ui().current(), list);
    EXPECT_EQ(ui().getReturnScreen(), nullptr);
    press(Key::Back);
    EXPECT_EQ(ui().current(), main);

    // A current screen that goes gives way to the home screen.
    ui().setCurrent(list->items().front().get());
    list->rebuild();
    EXPECT_EQ(ui().current(), &home);
    // No expectation follows: the key must simply reach a live screen, which it would not if the
    // deleted line were still held as current.
    press(Key::Enter);
}

TEST_F(StandardKeys, AReferenceHiddenByTheModeIsUnbound) {
    ProbeScreen extended("Extended", 64);
    ui().setKeyReference(&extended, Key::Digit1);
    // The binding is hidden, not lost: the lookup gives null and F1 1 stays on the home screen,
    // yet after setMode the same lookup finds the screen without a second setKeyReference.
    EXPECT_EQ(ui().getKeyReference(Key::Digit1), nullptr);
    press(Key::Function);
    press(Key::Digit1);
    EXPECT_EQ(ui().current(), &home);
    ui::UserInterface::setMode(ui::kExtendedMode);
    EXPECT_EQ(ui().getKeyReference(Key::Digit1), &extended);
}

TEST_F(StandardKeys, BackFromHomeLeadsToTheMainMenuAndBack) {
    press(Key::Back2);
    EXPECT_EQ(ui().current(), &home) << "key 9 does nothing on the home screen";
    press(Key::Back);
    EXPECT_EQ(ui().current(), &home) << "no main menu yet";
    auto menu = std::make_unique<ui::CUIMenu>("Main");
    menu->addChild(std::make_unique<ProbeScreen>("First"));
    ui::CUIScreen* main = menu.get();
    ui().setMainMenu(std::move(menu));
    // With a menu set, back toggles: from home to the main menu, and from the main menu, which has
    // no parent here, to home.
    press(Key::Back);
    EXPECT_EQ(ui().current(), main);
    EXPECT_EQ(shownRow(0), row20("Main: "));
    press(Key::Back);
    EXPECT_EQ(ui().current(), &home);
}

TEST_F(StandardKeys, MenuDigitsOpenTheirLineAndActionsStayInTheMenu) {
    int calls = 0;
    auto menu = std::make_unique<ui::CUIMenu>("Main");
    menu->addChild(std::make_unique<ui::CUIAction>(
        "act",
        [&](int op, std::int32_t arg) {
            // The 42 is the last constructor argument of CUIAction, handed back unchanged when the
            // line is chosen.
            EXPECT_EQ(op, 0);
            EXPECT_EQ(arg, 42);
            return ++calls;
        },
        42));
    auto* second = menu->addChild(std::make_unique<ProbeScreen>("Second"));
    ui::CUIScreen* main = menu.get();
    ui().setMainMenu(std::move(menu));
    ui().setCurrent(main);
    press(Key::Digit1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ui().current(), main) << "an action never becomes the current screen";
    press(Key::Digit2);
    EXPECT_EQ(ui().current(), second);
    EXPECT_EQ(second->executed, 1);
}

TEST_F(StandardKeys, ALevelThatPassesTheFocusOnOpensItsChild) {
    struct Passing : ProbeScreen {
        using ProbeScreen::ProbeScreen;
        // Level 0 is the root, but since it passes the focus on, selectLevel(0) ends on the child
        // and executes that one.
        bool passesFocus() const override { return true; }
    };
    Passing root("Root");
    ProbeScreen child("Child");
    root.setChild(&child, true);
    ui().setScreenTree(&root);
    EXPECT_EQ(child.getChild(), &home) << "the home screen hangs below the deepest screen";
    ui().selectLevel(0);
    EXPECT_EQ(ui().current(), &child);
    EXPECT_EQ(child.executed, 1);
    // The tree has root at 0, child at 1 and home at 2, so 5 lies below its end.
    ui().selectLevel(5);
    EXPECT_EQ(ui().current(), &home) << "a level below the tree gives the home screen";
}

TEST_F(StandardKeys, ClearingTheTreeForgetsEveryReferenceIntoIt) {
    auto menu = std::make_unique<ui::CUIMenu>("Main");
    auto* bound = menu->addChild(std::make_unique<ProbeScreen>("Bound"));
    auto* inner = bound->addChild(std::make_unique<ProbeScreen>("Inner"));
    ui().setMainMenu(std::move(menu));
    ui().setKeyReference(bound, Key::Digit3);
    ui().setCurrent(inner);
    press(Key::Function);
    press(Key::Digit3);
    // Checked first, so that the null after clearScreens() proves the reference was dropped and
    // not that it was never set.
    ASSERT_EQ(ui().getReturnScreen(), inner);
    ui().clearScreens();
    EXPECT_TRUE(ui().isCleared());
    EXPECT_EQ(ui().current(), &home);
    EXPECT_EQ(ui().getReturnScreen(), nullptr);
    EXPECT_EQ(ui().getKeyReference(Key::Digit3), nullptr);
    press(Key::Function);
    press(Key::Digit3);  // nothing left to open
    // Back from home leads to the main menu, so the interface must still have one after the
    // clearing.
    press(Key::Back);
    EXPECT_EQ(ui().current(), ui().getMainMenu());
}

TEST_F(StandardKeys, WithoutAScreenKeysAreDroppedAndTheDisplaySaysSo) {
    ui().setHomeScreen(nullptr);
    press(Key::Enter);
    EXPECT_EQ(shownRow(0), "No screens selected ");
}

}  // namespace
