// Templates with fields, the scroll bar, the typed values and the dialogs that edit them.
#include "ui/core/dialog.h"

#include <gtest/gtest.h>

#include "kernel/error.h"
#include "kernel/util/cp1251.h"
#include "ui/ui_fixture.h"

namespace {

using kelvo::test::ProbeScreen;
using kelvo::test::row20;
using ui::Key;

class Dialogs : public kelvo::test::UiFixture {};

/// A text window over a fixed template.
class Window : public ui::CUITextWindow {
public:
    explicit Window(std::string text, bool scrollBar = true) : CUITextWindow("W", std::move(text), scrollBar) {}
};

/// A dialog whose accept counts.
class Dialog : public ui::CUIMultyValueDialog {
public:
    using CUIMultyValueDialog::CUIMultyValueDialog;
    // Called when Enter finds the values valid, so the count tells an accepted dialog from a
    // refused one.
    void accept() override { ++accepted; }
    int accepted = 0;
};

TEST_F(Dialogs, AFillCharacterHidesEachCharacterOfTheField) {
    // In the template "@1" places the value with id 1, "^4" makes the field four wide and "$*"
    // fills it with asterisks. The value 12 has two characters, so two asterisks appear and the
    // rest of the field stays blank.
    Dialog dialog("D", 0, " code:@1^4$* \n");
    dialog.setValue(std::make_unique<ui::CUIIntValue>(1, 12, 0, 99));
    dialog.paint();
    EXPECT_EQ(dialog.rowText(0), row20(" code:**   "));
    EXPECT_EQ(dialog.rowAttributes(0), row20("      **")) << "the selected field shows marked over the value's width";
}

TEST_F(Dialogs, AMaskedValueShowsAMaskCharacterForEachTypedDigit) {
    Dialog dialog("D", 0, "@1");
    // Four places, "_" for an empty one and "*" for a typed one. The places fill from the left,
    // and getStringValue gives the digits behind the mask.
    dialog.setValue(std::make_unique<ui::CUIMaskedValue>(1, '_', 4, '*', 0, 9999));
    for (const Key k : {Key::Digit1, Key::Digit2}) dialog.findValue(1)->key(k);
    EXPECT_EQ(dialog.findValue(1)->text(), "**__");
    EXPECT_EQ(dialog.getStringValue(1), "12");
    // List takes back the last typed digit, so "12" becomes "1".
    dialog.findValue(1)->key(Key::List);
    EXPECT_EQ(dialog.getStringValue(1), "1");
    dialog.resetMaskedValue(1);
    EXPECT_EQ(dialog.findValue(1)->text(), "____");
    EXPECT_THROW(dialog.resetMaskedValue(2), kernel::Error);
}

TEST_F(Dialogs, AFieldIsCutAtTheRightEdge) {
    // 18 blanks leave columns 18 and 19 of the 20-column row, so only "12" of 1234 fits.
    Dialog dialog("D", 0, "                  @1^4");
    dialog.setValue(std::make_unique<ui::CUIIntValue>(1, 1234, 0, 9999));
    dialog.SpecPaint();
    EXPECT_EQ(dialog.rowText(0), "                  12");
}

TEST_F(Dialogs, NumbersShiftInFromTheRight) {
    // The limit 250 gives the field three places, hence "007". The first digit typed replaces the
    // old value, so 1 gives 001 and not 071. Later digits shift in: 2 gives 012.
    ui::CUIIntValue value(1, 7, 0, 250);
    EXPECT_EQ(value.text(), "007");
    value.key(Key::Digit1);
    EXPECT_EQ(value.text(), "001");
    value.key(Key::Digit2);
    EXPECT_EQ(value.text(), "012");
    // List shifts the digits back to the right, 012 to 001.
    value.key(Key::List);
    EXPECT_EQ(value.text(), "001");
    // 001 becomes 019 and then 199. One more 9 pushes the 1 out and leaves 999, which is held as
    // typed and only reported by isValid.
    for (const Key k : {Key::Digit9, Key::Digit9}) value.key(k);
    EXPECT_EQ(value.text(), "199");
    value.key(Key::Digit9);
    EXPECT_FALSE(value.isValid()) << "999 is beyond 250";
}

TEST_F(Dialogs, TheMinusComesWithTheSecondFunctionKey) {
    // Two digits for 99 and one place for the sign make the width 3.
    ui::CUIIntValue value(1, -5, -99, 99);
    EXPECT_EQ(value.width(), 3);
    value.key(Key::Function);
    EXPECT_EQ(value.text(), "-5") << "the first press only arms the minus";
    // The digit typed after the second press replaces the 5 and takes the minus, giving -4.
    value.key(Key::Function);
    value.key(Key::Digit4);
    EXPECT_EQ(value.getInt(), -4);
    EXPECT_TRUE(value.isValid());
}

TEST_F(Dialogs, OtherValueKinds) {
    ui::CUIFloatValue f(1, 1.5, 0.0, 9.0);
    EXPECT_EQ(f.text(), "1.50");
    f.key(Key::Digit2);
    // For a float the function key is the decimal point, so 2, Function and 5 give 2.5.
    f.key(Key::Function);
    f.key(Key::Digit5);
    EXPECT_EQ(f.getFloat(), 2.5);
    ui::CUIBoolValue b(2, true, "да"_cp, "нет"_cp);
    // The width is that of the longer text, "нет", with one byte per character in CP1251.
    EXPECT_EQ(b.width(), 3);
    // Each press of the digit flips the value. List, pressed while it is true, makes it false.
    b.key(Key::Digit1);
    EXPECT_FALSE(b.getBool());
    b.key(Key::Digit1);
    EXPECT_TRUE(b.getBool());
    b.key(Key::List);
    EXPECT_FALSE(b.getBool());
}

TEST_F(Dialogs, TenLinesWithAScrollBarShowAThumbOfFour) {
    std::string text;
    // The last line gets no line break, so the text has exactly ten lines.
    for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + (i < 9 ? "\n" : "");
    Window window(text);
    window.paint();
    std::string bar;
    // The bar stands in column 19, the last of the row, which leaves 19 columns for the text.
    for (int r = 0; r < 8; ++r) bar += window.rowText(r)[19];
    EXPECT_EQ(bar, "\x7F\x7F\x7F\x7F....");
    EXPECT_EQ(window.rowText(0), "line 0             \x7F");
    ui().setHomeScreen(&window);
    press(Key::Down);
    press(Key::Down);
    // Ten lines in eight rows can scroll by two at most, so the third Down changes nothing and the
    // thumb rests on the lower four rows.
    press(Key::Down);
    EXPECT_EQ(window.scrollLine(), 2) << "the last line reached the window";
    bar.clear();
    for (int r = 0; r < 8; ++r) bar += window.rowText(r)[19];
    EXPECT_EQ(bar, "....\x7F\x7F\x7F\x7F");
    EXPECT_EQ(window.rowText(0), "line 2             .");
}

TEST_F(Dialogs, AnUnknownFieldShowsTheFailureOnRowZero) {
    Dialog dialog("D", 0, "x @7 y");
    // Painting does not throw for a field without a value; the name of the error takes the place
    // of the text.
    dialog.paint();
    EXPECT_EQ(dialog.rowText(0), row20("EInvalidIdInMask"));
}

TEST_F(Dialogs, AnInvalidValueKeepsTheDialogAndItsField) {
    ProbeScreen behind("Behind");
    Dialog dialog("D", 0, "a @1\nb @2\n");
    dialog.setValue(std::make_unique<ui::CUIIntValue>(1, 5, 0, 10));
    dialog.setValue(std::make_unique<ui::CUIIntValue>(2, 5, 0, 10));
    dialog.setChild(&behind, false);
    ui().setHomeScreen(&dialog);
    // The range up to 10 makes the field two wide, so 05 becomes 09 and then 99.
    press(Key::Digit9);
    press(Key::Digit9);  // 99: beyond 10
    // The value is checked before the selection moves, so the popup comes up and field 1 stays
    // selected.
    press(Key::Down);
    EXPECT_EQ(dialog.selectedId(), 1) << "the field stays";
    EXPECT_EQ(shownRow(0), row20("Ошибка !"_cp));
    ui().closePopup();
    press(Key::Enter);
    EXPECT_EQ(dialog.accepted, 0);
    EXPECT_EQ(ui().current(), &dialog) << "a refused value opens nothing behind the dialog";
    EXPECT_EQ(behind.executed, 0);
    ui().closePopup();
    press(Key::List);
    press(Key::List);  // back to 09, then 00
    press(Key::Down);
    EXPECT_EQ(dialog.selectedId(), 2);
    press(Key::Down);
    EXPECT_EQ(dialog.selectedId(), 1) << "after the last field the first";
    // With both values valid, Enter calls accept, closes the dialog and makes its child the
    // current screen.
    press(Key::Enter);
    EXPECT_EQ(dialog.accepted, 1);
    EXPECT_TRUE(dialog.isClosed());
    EXPECT_EQ(ui().current(), &behind);
}

TEST_F(Dialogs, TheValueGettersCheckTheKind) {
    Dialog dialog("D", 0, "@1 @2");
    dialog.setValue(std::make_unique<ui::CUIIntValue>(1, 3, 0, 9));
    dialog.setValue(std::make_unique<ui::CUIBoolValue>(2, true, "on", "off"));
    EXPECT_EQ(dialog.getIntValue(1), 3);
    EXPECT_TRUE(dialog.getBoolValue(2));
    EXPECT_THROW((void)dialog.getIntValue(2), kernel::Error);
    // No value has the id 3. A missing value and one of the wrong kind both end in kernel::Error.
    EXPECT_THROW((void)dialog.getFloatValue(3), kernel::Error);
    dialog.setValue(std::make_unique<ui::CUIIntValue>(1, 8, 0, 9));
    EXPECT_EQ(dialog.getIntValue(1), 8) << "replaced in place";
    EXPECT_EQ(dialog.values().size(), 2u);
}

TEST_F(Dialogs, ASetValueDialogStepsWithinItsRange) {
    std::vector<std::pair<double, bool>> heard;
    // One step is a twentieth of the range, here 5. From 98 a step up would give 103 and is held
    // at 100.
    ui::CUISetValueDlg dialog("Громкость", 0, 0, 100, 98, ui::CUISetValueDlg::Display::Percent,
                              [&](double v, bool final) { heard.emplace_back(v, final); });
    ui().setHomeScreen(&dialog);
    press(Key::Enter2);
    EXPECT_EQ(dialog.value(), 100.0);
    // A digit sets the value in tenths of the range: 3 gives 30, and 0 stands for the full 100.
    press(Key::Digit0);
    EXPECT_EQ(dialog.value(), 100.0);
    press(Key::Digit3);
    EXPECT_EQ(dialog.value(), 30.0);
    press(Key::Down2);
    EXPECT_EQ(dialog.value(), 25.0);
    // The bar has 16 cells, and 25 of 100 fills four of them.
    EXPECT_EQ(shownRow(2), row20("  \x7F\x7F\x7F\x7F............"));
    EXPECT_EQ(shownRow(3), row20("        25%"));
    // Leaving the dialog reports the value once more, with the flag set to mark it as final.
    press(Key::Back);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), (std::pair{25.0, true}));
    ui::CUISetValueDlg free("F", 0, 0, 40, 10, ui::CUISetValueDlg::Display::Integer);
    ui().setHomeScreen(&free);
    // The range is 40, so a step is 2 and the value goes from 10 to 8.
    press(Key::Back2);
    EXPECT_EQ(free.value(), 8.0) << "a twentieth of the range";
}

}  // namespace
