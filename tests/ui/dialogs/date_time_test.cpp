// The date-and-time dialog: what it refuses, in which order, and that it starts from the present time.
#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"
#include "kernel/util/text.h"
#include "ui/core/keys.h"
#include "ui/core/lang.h"
#include "ui/dialogs/date_time_dlg.h"
#include "ui/ui_fixture.h"

namespace {

using util::cp1251::fromUtf8;

// The dialog member serves the tests that look at an opened dialog. enter() builds one of its own
// for each case and leaves this one alone.
class DateTime : public kelvo::test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // Loaded before the dialog opens, because the tests look for the texts of the default
        // language.
        lang::loadDefault();
        dialog.open();
    }
    /// Types two digits into each of the six fields and accepts. @return the popup's text, blanks removed
    static std::string enter(const char* digits) {
        // A new dialog for each call, so the digits of one case cannot remain in the fields of the
        // next.
        ui::CDateTimeDlg dialog{fromUtf8("Изменить время")};
        ui().setCurrent(&dialog);
        dialog.open();
        // A refusal left from the call before would otherwise be taken for this one's.
        ui().closePopup();
        for (int field = 0; field < 6; ++field) {
            // Field n takes digits 2n and 2n + 1, so in "120000290223" field 3, the day, gets 29.
            for (int i = 0; i < 2; ++i) dialog.MsgKey(ui(), ui::digitKey(digits[field * 2 + i] - '0'));
            // Not after the sixth field, where Enter accepts the whole dialog instead.
            if (field < 5) dialog.MsgKey(ui(), ui::Key::Enter2);
        }
        dialog.MsgKey(ui(), ui::Key::Enter);
        const bool refused = ui().hasPopup();
        ui().paint();
        // The rows are joined and freed of blanks, so it does not matter where the popup breaks
        // its text. Without a popup they hold something other than a refusal, and an empty string
        // is returned.
        std::string text;
        for (int row = 0; row < ui::kRows; ++row) text += shownRow(row);
        // The dialog is local, so the user interface must let go of it before the function
        // returns.
        ui().setCurrent(nullptr);
        return refused ? util::stripBlanks(text) : std::string();
    }
    ui::CDateTimeDlg dialog{fromUtf8("Изменить время")};
};

TEST_F(DateTime, ItOpensOnTheComputersTimeInTwoLines) {
    // Simulated time starts on 2026-01-01 08:00:00.
    ui().setCurrent(&dialog);
    ui().paint();
    EXPECT_EQ(shownRow(2).substr(0, 14), "     08:00:00 ");
    EXPECT_EQ(shownRow(3).substr(0, 14), "     01/01/26 ");
}

TEST_F(DateTime, TheTimeIsCheckedBeforeTheDateAndEachRefusalNamesWhatIsWrong) {
    const std::string badDate = util::stripBlanks(fromUtf8("Недопустимая дата"));
    // A null refusal means that the digits must be accepted without a popup.
    struct Case {
        const char* digits;  // hh mm ss dd mm yy
        const std::string* refusal;
    };
    // 29 February is refused for 23 and accepted for the leap year 24. Days 00 and 32 try both
    // ends of the month.
    for (const Case& c : {Case{"235959010126", nullptr}, Case{"120000290223", &badDate}, Case{"120000290224", nullptr},
                          Case{"120000000126", &badDate}, Case{"120000320126", &badDate}}) {
        const std::string shown = enter(c.digits);
        if (c.refusal == nullptr)
            EXPECT_EQ(shown, "") << c.digits;
        else
            EXPECT_NE(shown.find(*c.refusal), std::string::npos) << c.digits;
    }
}

TEST_F(DateTime, HourTwentyFourIsRefusedByItsField) {
    ui().setCurrent(&dialog);
    dialog.open();
    dialog.MsgKey(ui(), ui::Key::Digit2);
    dialog.MsgKey(ui(), ui::Key::Digit4);
    // Only the hour has been typed. The field's own range refuses 24, so the popup speaks of the
    // value and not of the date.
    dialog.MsgKey(ui(), ui::Key::Enter);
    ui().paint();
    std::string text;
    for (int row = 0; row < ui::kRows; ++row) text += shownRow(row);
    EXPECT_NE(util::stripBlanks(text).find(util::stripBlanks(fromUtf8("Недопустимое значение"))), std::string::npos);
    ui().setCurrent(nullptr);
}

}  // namespace
