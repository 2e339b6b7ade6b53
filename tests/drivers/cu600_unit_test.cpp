// The cab unit: what goes out on its display, line and sound PDOs for what the screens give it.
#include "drivers/cu600/cu600_unit.h"

#include <string>

#include <gtest/gtest.h>

#include "drivers/demo_node.h"
#include "drivers/layer/section_state.h"
#include "kernel/time/clock.h"
#include "support/own_process.h"

// The unit drivers leave their state in the driver layer's singletons, which later tests of the process find: a
// process of its own.
KELVO_TEST_IN_OWN_PROCESS(CabUnit);

namespace driver {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A text frame as the unit gets it, for the display and the text line alike: the position of the
// first character, then up to seven characters. Places not filled stay 0, not blank, which is how
// the tests tell a short frame from one padded with spaces. The tests give the unit a screen, a
// line or a sound and compare whole frames, in order, with those built here and by `command`.
Bytes text(const std::string& characters, std::size_t at) {
    Bytes frame(8, 0);
    frame[0] = static_cast<std::uint8_t>(at);
    for (std::size_t i = 0; i < characters.size() && i < 7; ++i)
        frame[1 + i] = static_cast<std::uint8_t>(characters[i]);
    return frame;
}
// Commands are written without their trailing zeros; the frames on the bus are always compared at
// eight bytes.
Bytes command(std::initializer_list<std::uint8_t> bytes) {
    Bytes frame(bytes);
    frame.resize(8, 0);
    return frame;
}

class CabUnit : public kelvo::test::DemoNode {
protected:
    void SetUp() override {
        DemoNode::SetUp();
        unit = std::make_unique<Cu600Unit>(*driver);
        unit->init();
        screen.fill('.');
        attributes.fill(' ');
    }
    void TearDown() override {
        // Destroyed before the base takes down the node it was built on.
        unit.reset();
        DemoNode::TearDown();
    }
    void show() { unit->showScreen(screen.data(), attributes.data()); }
    std::vector<Bytes> display() { return sentOn(0x1860); }

    std::unique_ptr<Cu600Unit> unit;
    std::array<std::uint8_t, 160> screen{};
    std::array<std::uint8_t, 160> attributes{};
};

TEST_F(CabUnit, AWholeScreenThenOnlyTheRunThatChanged) {
    show();  // the program clock is past 4.5 s: the first screen goes whole
    auto frames = display();
    // Two opening commands, the steady command, 23 text frames (22 * 7 + 6 = 160 characters) and
    // the closing command.
    ASSERT_EQ(frames.size(), 2u + 1 + 23 + 1);
    EXPECT_EQ(frames[0], command({0xA4, 0x01, 0x02}));
    EXPECT_EQ(frames[1], command({0xA9, 0x01}));
    EXPECT_EQ(frames[2], command({0xA6, 0x00}));
    EXPECT_EQ(frames[3], text(".......", 0));
    EXPECT_EQ(frames[25], text("......", 154)) << "22 frames of seven, one of six";
    EXPECT_EQ(frames.back(), command({0xA9, 0x00}));

    // `can` keeps every frame sent until cleared; without this the frames of the first screen
    // would be counted again.
    can->clear();
    show();
    EXPECT_TRUE(display().empty()) << "unchanged within 4.5 s";

    // One character differs, but the frame that starts with it is filled up to seven with the
    // unchanged ones behind it.
    screen[45] = 'x';
    show();
    frames = display();
    EXPECT_EQ(frames, (std::vector<Bytes>{command({0xA4, 0x01, 0x02}), command({0xA9, 0x01}), command({0xA6, 0x00}),
                                          text("x......", 45), command({0xA9, 0x00})}));

    can->clear();
    os::delay(4.6);
    show();
    EXPECT_EQ(display().size(), 27u) << "the whole screen again after 4.5 s";
}

TEST_F(CabUnit, BlinkingCharactersAreFramedByBlinkCommands) {
    screen[0] = 'a';
    screen[1] = 'b';
    screen[2] = 'c';
    screen[3] = 'd';
    // 0x2A marks a blinking character. A text frame has one blink state for all its characters, so
    // it ends where the attribute changes even with room left: "ab", then "cd" between the two
    // blink commands, then steady text from position 4.
    attributes[2] = attributes[3] = 0x2A;
    show();
    const auto frames = display();
    ASSERT_GE(frames.size(), 8u);
    EXPECT_EQ(frames[2], command({0xA6, 0x00}));
    EXPECT_EQ(frames[3], text("ab", 0));
    EXPECT_EQ(frames[4], command({0xA6, 0x01, 0x01}));
    EXPECT_EQ(frames[5], text("cd", 2));
    EXPECT_EQ(frames[6], command({0xA6, 0x00}));
    EXPECT_EQ(frames[7], text(".......", 4));
}

TEST_F(CabUnit, ScreensEndingBlinkingStartSteady) {
    // The whole first screen blinks. The next one still sends the steady command before switching
    // blinking on for its single changed character, so it does not depend on the state the
    // previous screen ended in.
    attributes.fill(0x2A);
    show();
    can->clear();
    screen[0] = 'z';
    show();
    const auto frames = display();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[2], command({0xA6, 0x00}));
    EXPECT_EQ(frames[3], command({0xA6, 0x01, 0x01}));
    EXPECT_EQ(frames[4], text("z......", 0));
}

TEST(CabCharacters, CodePageLettersBecomeTheUnitsCodes) {
    // The pairs are edges of ranges with one offset each: 0xA0-0xB5 move up by 0x10, 0xB6-0xBF up
    // by 0x40, 0xC0-0xEF down by 0x40 and 0xF0-0xFF down by 0x10. A wrong border shows at one of
    // them.
    for (const auto& [c, code] : {std::pair<int, int>{0x3F, 0x3F},
                                  {0x9F, 0x9F},
                                  {0xA0, 0xB0},
                                  {0xB5, 0xC5},
                                  {0xB6, 0xF6},
                                  {0xBF, 0xFF},
                                  {0xC0, 0x80},
                                  {0xEF, 0xAF},
                                  {0xF0, 0xE0},
                                  {0xFF, 0xEF}})
        EXPECT_EQ(recodeCabChar(static_cast<std::uint8_t>(c)), code) << c;
    // Filled with 9 so that places the function leaves alone can be told from a written 0. The
    // result, 2, counts the characters before the terminator, although the terminator is written
    // as well.
    std::uint8_t out[4] = {9, 9, 9, 9};
    const std::uint8_t in[4] = {0xC0, 'a', 0, 'b'};
    EXPECT_EQ(recodeText(out, in, 4), 2);
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(out[2], 0) << "the terminator is translated too";
    EXPECT_EQ(out[3], 9) << "nothing after it";
    EXPECT_EQ(recodeText(out, in, 0), 0);
}

TEST_F(CabUnit, ATextLineGoesInNineFramesAndOnlyAFullOneIsKeptFromRepeating) {
    unit->setTextLine("hello");
    auto frames = sentOn(0x1821);
    // The line has 59 places: eight frames of seven and one of three, starting at position 56. The
    // text is padded with spaces, so the rest of an older, longer line is wiped.
    ASSERT_EQ(frames.size(), 9u);
    EXPECT_EQ(frames[0], text("hello  ", 0));
    EXPECT_EQ(frames[8], text("   ", 56)) << "the last frame carries three";
    unit->setTextLine("hello");
    EXPECT_EQ(sentOn(0x1821).size(), 18u) << "the shown line is padded to 59: a shorter text never equals it";

    // Exactly as long as the shown line, so the comparison can succeed: of these two calls only
    // the first sends its nine frames, 18 + 9 = 27.
    const std::string full(59, 'f');
    unit->setTextLine(full);
    unit->setTextLine(full);
    EXPECT_EQ(sentOn(0x1821).size(), 27u) << "unchanged within 5 s";
    os::delay(5.1);
    unit->setTextLine(full);
    EXPECT_EQ(sentOn(0x1821).size(), 36u) << "resent whole after 5 s";
    can->clear();

    // Only the first 59 characters go out, but the comparison fails for the longer text, so both
    // calls send nine frames.
    const std::string longLine(70, 'q');
    unit->setTextLine(longLine);
    unit->setTextLine(longLine);
    frames = sentOn(0x1821);
    EXPECT_EQ(frames.size(), 18u) << "longer than the shown line: resent every time";
    EXPECT_EQ(frames.back(), text("qqq", 56));
}

TEST_F(CabUnit, SoundsGoToTheSectionInUseAndWaitWhileItIsBusy) {
    unit->playSound(0x0241, 7);
    // The sound number goes low byte first, 0x0241 as 0x41 0x02, followed by the second argument.
    EXPECT_EQ(sentOn(0x1862), (std::vector<Bytes>{{0x41, 0x02, 7, 0}}));
    EXPECT_EQ(sentOn(0x1863).size(), 1u) << "no section: both units";

    SectionState::instance().setSection(1);
    // Lets the 3 s since the first sound pass, so that the next one goes out although the unit
    // reports busy.
    os::delay(3.1);
    receive(0x14FB, {0x01});
    unit->playSound(1, 1);  // busy, but the last sound is older than 3 s
    os::delay(1.0);
    receive(0x14FB, {0x01});
    unit->playSound(2, 1);
    EXPECT_EQ(sentOn(0x1862).size(), 2u) << "the second sound, 1 s later while busy, is dropped";
    EXPECT_EQ(sentOn(0x1863).size(), 1u) << "section 1 only";

    // A report of 0 opens the gate at once: this sound comes right after the dropped one, without
    // waiting for the 3 s.
    receive(0x14FB, {0x00});
    unit->playSound(3, 1);
    EXPECT_EQ(sentOn(0x1862).size(), 3u) << "free again";
}

}  // namespace
}  // namespace driver
