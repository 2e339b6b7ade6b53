// The fixed-width state texts that the driving screens share.
#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "kernel/files/file_faults.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "kernel/util/format.h"
#include "support/fresh_process.h"
#include "ui/core/lang.h"
#include "ui/driving/main_screen.h"
#include "ui/driving/pages.h"
#include "ui/ui_fixture.h"

namespace {

using ui::CMainScreen;

TEST(StatusTexts, SignedFractionsKeepTwoDecimalsBehindTheSign) {
    for (const auto& [value, text] :
         {std::pair{0.05, "+.05"}, {-0.12, "-.12"}, {0.0, " .00"}, {0.004, " .00"}, {-0.5, "-.50"}, {-0.049, "-.05"}})
        EXPECT_EQ(CMainScreen::signedFraction(value), text) << value;
    EXPECT_EQ(CMainScreen::signedFraction(std::numeric_limits<double>::quiet_NaN()), " .00");
}

TEST(StatusTexts, SignedFractionsAreThePrintfTextsOverTheWholeRange) {
    for (int thousandths = -25000; thousandths <= 25000; thousandths += 3) {
        const double v = thousandths / 1000.0;
        const double hundredths = std::floor(v * 100 + 0.5);
        const int k = static_cast<int>(std::fabs(hundredths));
        const char sign = k == 0 ? ' ' : (v > 0 ? '+' : '-');
        ASSERT_EQ(CMainScreen::signedFraction(v), util::format(k < 10 ? "%c.0%-1d" : "%c.%-2d", sign, k)) << v;
    }
    EXPECT_EQ(CMainScreen::signedFraction(1e9), "+.1000000");
    EXPECT_EQ(CMainScreen::signedFraction(-1e9), "-.1000000");
}

TEST(StatusTexts, KilometresShowTheirHundredths) {
    for (const auto& [metres, text] : {std::pair{1234.0, "1.23"}, {1005.0, "1.00"}, {999.0, "0.99"}, {0.0, "0.00"}})
        EXPECT_EQ(CMainScreen::kilometresText(metres), text) << metres;
    EXPECT_EQ(ui::pages::oneDecimalText(1260.0), "1.3");
}

class StateMarks : public kelvo::test::UiFixture {};

TEST_F(StateMarks, AloneTheMarksAreFourThenAPoint) {
    // No automatic driving, no control devices, the braking sets as the bare settings have them, wheel-slip check on.
    const std::string marks = CMainScreen::stateMarks();
    EXPECT_EQ(marks, std::string("[АЦт..]"_cp)) << marks;
}

// The spinner's counter is the process's and every paint of a driving screen steps it: the tests that read it from
// its start run in a process of their own.
TEST_F(StateMarks, TheSpinnerStepsItsGlyphEveryNCalls) {
    kelvo::test::inFreshProcess([&] {
        std::string glyphs;
        for (int i = 0; i < 8; ++i) glyphs += CMainScreen::spinnerGlyph(2);
        // The counter starts at 0 and steps before it is read: 1 2 3 4 5 6 7 0, a glyph for each pair.
        EXPECT_EQ(glyphs, "|//--\\\\|");
        ui::UserInterface::setMode(ui::kExtendedMode);
        EXPECT_EQ(CMainScreen::spinnerGlyph(2), '|');
        EXPECT_EQ(CMainScreen::spinnerGlyph(2), '\\') << "reversed in the extended mode";
    });
}

}  // namespace

namespace {

// The language tables, once loaded by an earlier test, stay for the process and have no way back to none: the
// text without them is read in a process of its own.
TEST_F(StateMarks, TheStatusLineIsTwentyColumnsWithTheSpinnerLastAndWarningsOverTheText) {
    kelvo::test::inFreshProcess([&] {
        std::ostringstream out;
        CMainScreen::printStatusLine(out, "text");
        const std::string line = out.str();
        ASSERT_EQ(line.size(), 21u);
        EXPECT_EQ(line.back(), '\n');
        EXPECT_NE(std::string("|/-\\").find(line[19]), std::string::npos) << "the spinner in column 20";
        // No section is known and the control devices do not answer here: the later warning wins over the text.
        const std::string expected = CMainScreen::stateMarks() + " " + lang::getString(87);
        EXPECT_EQ(line.substr(0, expected.size()), expected);
        EXPECT_EQ(line.find("text"), std::string::npos);
    });
}

TEST_F(StateMarks, WhileAWriteFailsTheStateRowsSaySoHalfOfTheTime) {
    kelvo::test::inFreshProcess([&] {
        const std::string failure = util::cp1251::fromUtf8("ОШ.ЗАПИСИ");
        // Eight looks half a second apart cover one period of 4 s: the failure shows in two seconds of it.
        const auto looks = [&] {
            int status = 0, reason = 0;
            for (int i = 0; i < 8; ++i) {
                std::ostringstream out;
                CMainScreen::printStatusLine(out, "text");
                if (out.str().find(failure) != std::string::npos) ++status;
                if (CMainScreen::blockingReasonLine(false) == failure) ++reason;
                os::delay(0.5);
            }
            return std::pair{status, reason};
        };
        kernel::noteWrite(".\\antizavis", false);
        EXPECT_EQ(looks(), (std::pair{4, 4}));
        kernel::noteWrite(".\\antizavis", true);
        EXPECT_EQ(looks(), (std::pair{0, 0}));
    });
}

TEST_F(StateMarks, TheStatusLineSpinnerStepsEverySecondLineAsTheHeadersDoes) {
    kelvo::test::inFreshProcess([&] {
        std::string glyphs;
        for (int i = 0; i < 8; ++i) {
            std::ostringstream out;
            CMainScreen::printStatusLine(out, "text");
            glyphs += out.str().at(19);
        }
        // The shared counter starts at 0 and steps before it is read: 1 2 3 4 5 6 7 0, a glyph for each pair.
        EXPECT_EQ(glyphs, "|//--\\\\|");
    });
}

}  // namespace

namespace {

TEST_F(StateMarks, TheRadioLinkFieldEndsInTheReceptionAndInServiceModeTheQualityMarks) {
    // No communicator here: the link is down and no message has come.
    EXPECT_EQ(util::cp1251::toUtf8(CMainScreen::printRadioLinkLine()), "связи нет.");
    ui().setOwnMode(ui::kServiceMode);
    EXPECT_EQ(util::cp1251::toUtf8(CMainScreen::printRadioLinkLine()), "связи нет. .")
        << "no quality count, and the first counter at 0 off a master";
}

}  // namespace

namespace {

TEST_F(StateMarks, WithoutPartnersAndTailUnitTheirFieldsShowTheLinkDownAndRowRShowsTheTraction) {
    EXPECT_EQ(util::cp1251::toUtf8(CMainScreen::virtualCouplingText()), "связи нет.");
    EXPECT_EQ(util::cp1251::toUtf8(CMainScreen::bhvStateText()), "Х:-.-     ");
    EXPECT_EQ(CMainScreen::bhvStateText().size(), 10u);
    EXPECT_EQ(CMainScreen::linkOrDeviceField(), CMainScreen::tractionStateText());
}

}  // namespace
