// Popups over the current screen and the history of the messages sent to the display unit.
#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "ui/core/lang.h"
#include "ui/core/message_box.h"
#include "ui/ui_fixture.h"

namespace {

using kelvo::test::ProbeScreen;
using kelvo::test::row20;

class Popups : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        ui().setHomeScreen(&home);
    }
    ProbeScreen home{"Home"};
};

TEST_F(Popups, TheTextIsLaidOutOnTwoRows) {
    struct Case {
        std::string text;
        std::string row1;
        std::string row2;
    };
    for (const Case& c :
         {Case{"before&after", "before", "after"}, Case{"&short", "", "&short"},
          Case{"abcdefghijklmnopq rstuvwx", "abcdefghijklmnopq", " rstuvwx"},
          Case{"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst", "uvwxyz"}, Case{"short", "", "short"}}) {
        ui::CUIMessageBox box("Caption", c.text, 5, false);
        box.paint();
        EXPECT_EQ(box.rowText(0), row20("Caption !")) << c.text;
        EXPECT_EQ(box.rowText(1), row20(c.row1)) << c.text;
        EXPECT_EQ(box.rowText(2), row20(c.row2)) << c.text;
    }
}

TEST_F(Popups, APopupHidesTheScreenForItsLifeInPaintsAndCountsSeconds) {
    ui().messageBox("Внимание"_cp, "text", 3, 1, 0, 0);
    for (int paint = 1; paint <= 4; ++paint) {
        ui().paint();
        EXPECT_EQ(shownRow(0), row20("Внимание !"_cp)) << paint;
        EXPECT_EQ(shownAttributes(0), " *****************  ") << paint;
        os::delay(0.5);
    }
    EXPECT_EQ(shownRow(3), row20("                 1")) << "the whole seconds since it appeared";
    EXPECT_EQ(home.paints, 0);
    ui().paint();
    EXPECT_EQ(shownRow(0), row20("Home: "));
    EXPECT_FALSE(ui().hasPopup());
}

TEST_F(Popups, APopupWithoutLifeStaysUntilReplaced) {
    ui().messageBox("First", "", 0, 0, 0, 0);
    for (int i = 0; i < 10; ++i) ui().paint();
    EXPECT_EQ(shownRow(0), row20("First !"));
    ui().messageBox("Second", "", 0, 0, 0, 0);
    ui().paint();
    EXPECT_EQ(shownRow(0), row20("Second !"));
}

TEST_F(Popups, AHeldPopupStandsItsLifeAndTheNewestLaterOneShowsAfterIt) {
    ui().messageBox("Held", "", 2, 0, 0, 0, {.held = true});
    ui().messageBox("Later", "", 2, 0, 0, 0);
    ui().messageBox("Latest", "", 2, 0, 0, 0);
    for (int paint = 1; paint <= 3; ++paint) {
        ui().paint();
        EXPECT_EQ(shownRow(0), row20("Held !")) << paint;
    }
    for (int paint = 1; paint <= 3; ++paint) {
        ui().paint();
        EXPECT_EQ(shownRow(0), row20("Latest !")) << paint;
    }
    ui().paint();
    EXPECT_EQ(shownRow(0), row20("Home: "));

    ui().messageBox("Held", "", 0, 0, 0, 0, {.held = true});
    ui().messageBox("Waiting", "", 0, 0, 0, 0);
    ui().closePopup();
    ui().paint();
    EXPECT_EQ(shownRow(0), row20("Waiting !")) << "closing the held popup shows the one behind it";
    ui().messageBox("Replacing", "", 0, 0, 0, 0);
    ui().paint();
    EXPECT_EQ(shownRow(0), row20("Replacing !")) << "what waited is held no longer";
}

TEST_F(Popups, MessagesToTheUnitGoToTheHistoryNotToThePopup) {
    const double before = os::time();
    for (int i = 0; i < 12; ++i) ui::UserInterface::message("c", "message " + std::to_string(i), 4, 1, 1, 0);
    EXPECT_FALSE(ui().hasPopup());
    EXPECT_EQ(ui().getMessageCount(), 11);
    EXPECT_EQ(ui::UserInterface::getMessage(0).text, "message 11");
    EXPECT_EQ(ui::UserInterface::getMessage(10).text, "message 1");
    EXPECT_GE(ui::UserInterface::getMessage(0).time, before);
    EXPECT_LE(ui::UserInterface::getMessage(0).time, os::time());
    const ui::CUIMessageRecord none = ui::UserInterface::getMessage(11);
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.life, 5);
    EXPECT_EQ(none.time, 4294967295.0);
    EXPECT_EQ(none.timeOfDay, 4294967295.0);
}

TEST_F(Popups, ALanguagePopupOnTheHomeScreenGoesOnlyToTheUnit) {
    ui().messageBoxLang("c", 0, "t", 0, 3, 0, 1, 0);
    EXPECT_FALSE(ui().hasPopup());
    EXPECT_EQ(ui().getMessageCount(), 1);
    ProbeScreen other("Other");
    ui().setCurrent(&other);
    ui().messageBoxLang("c", 0, "t", 0, 3, 0, 1, 0);
    EXPECT_TRUE(ui().hasPopup());
    ui().closePopup();
    ui().setCurrent(&home);
    ui().messageBoxLang("c", 0, "t", 0, 3, 0, 0, 0);
    EXPECT_TRUE(ui().hasPopup()) << "not for the unit: a popup even at home";
}

TEST_F(Popups, LanguagePopupsTakeTheirTextsFromTheTableWhenItHasThem) {
    put("langs/lang_19h.txt", util::cp1251::fromUtf8("20\tХорошо\n"));
    lang::loadDefault();
    ui::CUILangMessageBox box("literal caption", 20, "literal text", 21, 3, false);
    box.paint();
    EXPECT_EQ(box.rowText(0), row20("Хорошо !"_cp));
    EXPECT_EQ(box.rowText(2), row20("literal text"));
}

TEST_F(Popups, WithoutTheTaskMessagesAreDropped) {
    ui::UIProcess::shutdown();
    ui::UserInterface::message("c", "t", 3, 0, 0, 0);
    EXPECT_EQ(ui::UserInterface::getMessage(0).life, 5);
    EXPECT_EQ(ui::UserInterface::getMode(), 0);
}

}  // namespace
