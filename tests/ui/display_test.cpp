// The cab display buffer: adornments laid over the frame, the frame's halves, the brightness.
#include "ui/core/display.h"

#include <cmath>

#include <gtest/gtest.h>

#include "facades/drivers.h"
#include "kernel/error.h"
#include "ui/ui_fixture.h"

namespace {

using kelvo::test::row20;
using ui::CAdornment;
using ui::CDisplay;

// The frame is one run of cells, 20 to a row, so row 1 is cells 20 to 39. The row number is not
// checked and must lie within the frame.
std::string row(const driver::CabScreen& frame, int r, bool attributes = false) {
    const auto& half = attributes ? frame.attributes : frame.text;
    return std::string(half.begin() + r * 20, half.begin() + (r + 1) * 20);
}

class Display : public kelvo::test::Fixture {
protected:
    // The display is a singleton that outlives the test, so adornments left on it would show up in
    // the next one.
    void TearDown() override {
        CDisplay::instance().clearAdornments();
        Fixture::TearDown();
    }
    CDisplay& display = CDisplay::instance();
};

// From column 16 the four characters just fit. From column 18 only the blank and the "F" do, and
// the rest must not run on into the next row. The marks cover the blanks of the text too: four
// stars for " F1 ".
TEST_F(Display, AdornmentsAreCutAtTheRightEdgeAndMarkOnlyTheirCells) {
    display.setText("");
    display.addAdornment(std::make_unique<CAdornment>(16, 0, " F1 ", true));
    const int second = display.addAdornment(std::make_unique<CAdornment>(18, 1, " F1 ", false));
    driver::CabScreen frame = display.compose();
    EXPECT_EQ(row(frame, 0), row20("                 F1 "));
    EXPECT_EQ(row(frame, 0, true), "                ****");
    EXPECT_EQ(row(frame, 1), "                   F");
    EXPECT_EQ(row(frame, 1, true), row20(""));
    display.removeAdornment(second);
    display.removeAdornment(second);  // unknown now: nothing
    frame = display.compose();
    EXPECT_EQ(row(frame, 1), row20(""));
}

// "aaaa" takes columns 2 to 5 and "bb" then replaces columns 4 and 5, so the order of adding
// decides what is seen.
TEST_F(Display, LaterAdornmentsCoverEarlierOnes) {
    display.setText("0123456789");
    display.addAdornment(std::make_unique<CAdornment>(2, 0, "aaaa", false));
    display.addAdornment(std::make_unique<CAdornment>(4, 0, "bb", false));
    EXPECT_EQ(row(display.compose(), 0), row20("01aabb6789"));
}

// The display is filled with "x" first, so cells after the NUL must be blanked and not left from
// the earlier frame. Cell 25 is row 1, column 5, which leaves five characters there. The
// attributes end at their own NUL, at cell 3, independently of the text.
TEST_F(Display, AFrameEndsAtItsFirstNul) {
    display.setText(std::string(40, 'x'));
    std::array<char, ui::kCells> text{};
    std::array<char, ui::kCells> attributes{};
    text.fill('x');
    attributes.fill('*');
    text[25] = '\0';
    attributes[3] = '\0';
    display.setBuffers(text, attributes);
    const driver::CabScreen frame = display.compose();
    EXPECT_EQ(row(frame, 1), row20("xxxxx"));
    EXPECT_EQ(row(frame, 7), row20(""));
    EXPECT_EQ(row(frame, 0, true), row20("***"));
}

// Rows run from 0 to 7. Adding the adornment is accepted; the error comes only when the frame is
// composed.
TEST_F(Display, AnAdornmentOutsideTheRowsFailsTheFrame) {
    display.addAdornment(std::make_unique<CAdornment>(0, 8, "x", false));
    try {
        (void)display.compose();
        FAIL();
    } catch (const kernel::Error& e) {
        EXPECT_STREQ(e.what(), "CDisplay::_displayAdornments: 124525");
    }
}

// The brightness is set after the refresh, so the checks show that it does not disturb the text
// and marks already sent.
TEST_F(Display, ARefreshReachesTheHostsScreenImageAndABrightnessLeavesIt) {
    display.setText("Hello");
    display.addAdornment(std::make_unique<CAdornment>(18, 7, "!!", true));
    display.refresh();
    display.setIntensity(0.5);
    const driver::CabScreen image = driver::getScreenBuffer();
    EXPECT_EQ(row(image, 0), row20("Hello"));
    EXPECT_EQ(row(image, 7), row20("                  !!"));
    EXPECT_EQ(row(image, 7, true), row20("                  **"));
}

// Values outside 0 to 1 are cut to the nearer bound, and NaN, which has no nearer bound, gives 0.
TEST_F(Display, TheBrightnessIsSentWithinItsRange) {
    for (const auto& [given, sent] : {std::pair{1.7, 1.0}, {-0.2, 0.0}, {0.4, 0.4}, {std::nan(""), 0.0}})
        EXPECT_EQ(ui::clampBrightness(given), sent) << given;
    display.setIntensity(0.3);
    EXPECT_EQ(display.getIntensity(), 0.3);
}

}  // namespace
