// Text frames of the cab unit's own picture: the frames a text becomes, the highlighting, and what goes between two
// full transmissions.
#include "drivers/cu600/txt_frame_transn.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "drivers/demo_node.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"

namespace driver {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Pads to the full eight bytes with zeros, so that expectations compare whole frames, unused tail
// included.
Bytes frame(std::initializer_list<std::uint8_t> bytes) {
    Bytes f(bytes);
    f.resize(8, 0);
    return f;
}
// Byte 0 is the place of the first character in the text and the other seven bytes carry
// characters, so one call takes at most seven.
Bytes data(std::uint8_t at, const std::string& characters) {
    Bytes f(8, 0);
    f[0] = at;
    for (std::size_t i = 0; i < characters.size(); ++i) f[1 + i] = static_cast<std::uint8_t>(characters[i]);
    return f;
}
const Bytes kBegin = frame({0xA9, 0x01});
const Bytes kEnd = frame({0xA9, 0x00});
const Bytes kOn = frame({0xA6, 0x01, 0x01});
const Bytes kOff = frame({0xA6, 0x00});

class TextFrames : public kelvo::test::DemoNode {
protected:
    void SetUp() override {
        DemoNode::SetUp();
        line.emplace(0x18A2, "Line38", *driver);
        line->resize(22);
        line->init();
        message.emplace(0x1864, "MsgFrame", *driver);
        message->resize(80);
        message->init();
        os::delay(Cu600TxtFrameTransn::kFullRefresh + 0.1);  // the first transmission is a full one
    }
    // The bus log is cleared first, so the result holds this transmission alone. An empty mask
    // becomes a null pointer, which selects the unmasked path. No length is passed on: text and
    // mask must be as long as the transmitter was resized to, 22 or 80 here.
    std::vector<Bytes> send(Cu600TxtFrameTransn& tx, std::uint32_t index, const std::string& text,
                            const std::string& mask = {}) {
        can->clear();
        tx.transmit(reinterpret_cast<const std::uint8_t*>(text.data()),
                    mask.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(mask.data()));
        return sentOn(index);
    }
    std::vector<Bytes> sendLine(const std::string& text) { return send(*line, 0x18A2, text); }
    std::vector<Bytes> sendMessage(const std::string& text, const std::string& mask) {
        return send(*message, 0x1864, text, mask);
    }

    std::optional<Cu600TxtFrameTransn> line;
    std::optional<Cu600TxtFrameTransn> message;
};

const std::string kCaptionMask = std::string(20, '*') + std::string(60, ' ');

TEST_F(TextFrames, AnUnmaskedLineGoesWholeInRunsOfSeven) {
    const std::string text = "ABC" + std::string(19, ' ');
    // 22 characters split as 7 + 7 + 7 + 1, hence the places 0, 7, 14 and 21. Blanks within the
    // text go as spaces, while the last frame is filled up with zeros.
    const std::vector<Bytes> expected{kBegin,        kOff, data(0, "ABC    "), data(7, "       "), data(14, "       "),
                                      data(21, " "), kEnd};
    EXPECT_EQ(sendLine(text), expected);
    EXPECT_EQ(sendLine(text), expected) << "without a mask every call sends the whole text";
}

TEST_F(TextFrames, AMarkedCaptionIsFramedByHighlightAndOnlyChangesFollowWithinTheRefresh) {
    std::string text = std::string(20, 'C') + std::string(60, 'x');
    auto frames = sendMessage(text, kCaptionMask);
    // Begin and off, on, 20 marked characters in three frames (7 + 7 + 6), off, 60 plain ones in
    // nine (8 * 7 + 4), end: 17 frames, the last data at place 20 + 56 = 76.
    ASSERT_EQ(frames.size(), 2u + 1 + 3 + 1 + 9 + 1);
    EXPECT_EQ(frames[1], kOff);
    EXPECT_EQ(frames[2], kOn);
    EXPECT_EQ(frames[3], data(0, "CCCCCCC"));
    EXPECT_EQ(frames[4], data(7, "CCCCCCC"));
    EXPECT_EQ(frames[5], data(14, "CCCCCC")) << "the run ends where the highlight does";
    EXPECT_EQ(frames[6], kOff);
    EXPECT_EQ(frames[7], data(20, "xxxxxxx"));
    EXPECT_EQ(frames[15], data(76, "xxxx")) << "places beyond the text are 0";
    EXPECT_EQ(frames.back(), kEnd);

    EXPECT_EQ(sendMessage(text, kCaptionMask), (std::vector<Bytes>{kBegin, kOff, kEnd})) << "unchanged";

    // One changed character resends everything from its place on: 30 characters make five frames,
    // the last at 50 + 28 = 78. Place 50 is unmarked, so no highlight frame goes.
    text[50] = 'y';
    frames = sendMessage(text, kCaptionMask);
    ASSERT_EQ(frames.size(), 2u + 5 + 1);
    EXPECT_EQ(frames[2], data(50, "yxxxxxx"));
    EXPECT_EQ(frames[6], data(78, "xx"));

    std::string mask = kCaptionMask;
    mask[30] = '*';
    frames = sendMessage(text, mask);
    ASSERT_GE(frames.size(), 5u);
    EXPECT_EQ(frames[2], kOn) << "a changed mark resends from its place";
    EXPECT_EQ(frames[3], data(30, "x"));
    EXPECT_EQ(frames[4], kOff);
    EXPECT_EQ(frames[5], data(31, "xxxxxxx"));

    // The mask now has two marked runs, so the text splits into 20, 10, 1 and 49 characters: 3 + 2
    // + 1 + 7 data frames, four highlight switches after the opening pair, and the end give 20.
    os::delay(Cu600TxtFrameTransn::kFullRefresh + 0.1);
    EXPECT_EQ(sendMessage(text, mask).size(), 20u) << "after 4.5 s the whole text again";
}

TEST_F(TextFrames, TheFullRefreshTimerIsSharedByAllTransmitters) {
    sendLine(std::string(22, 'a'));  // a full transmission: the timer restarts for every transmitter
    // Blanks serve as the mask too, because without one the whole text would go regardless. With a
    // timer of its own the message would still be due from SetUp and send 15 frames.
    const std::string blanks(80, ' ');
    EXPECT_EQ(sendMessage(blanks, blanks), (std::vector<Bytes>{kBegin, kOff, kEnd}))
        << "the message's first text equals its state after resize, and no full transmission is due";
}

TEST_F(TextFrames, LettersGoInTheUnitsCharacterSet) {
    // In Windows-1251 these are 0xDF, 0xFF and 0xA8. The expected codes differ from them by
    // unequal offsets, so one letter cannot stand for the others.
    const std::string text = std::string("Яя"_cp) + "\xA8" + std::string(19, ' ');
    const auto frames = sendLine(text);
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[2][1], 0x9F);
    EXPECT_EQ(frames[2][2], 0xEF);
    EXPECT_EQ(frames[2][3], 0xB8);
}

TEST_F(TextFrames, WritesBeforeInitThrowAfterTheStateIsKept) {
    Cu600TxtFrameTransn raw(0x1865, "Line39", *driver);
    raw.resize(4);
    const std::string text = "abcd";
    EXPECT_THROW(raw.transmit(reinterpret_cast<const std::uint8_t*>(text.data()), nullptr), std::exception);
    raw.init();
    // Drops anything the failed attempt left, so the four frames counted are begin, off, one data
    // frame and end.
    can->clear();
    raw.transmit(reinterpret_cast<const std::uint8_t*>(text.data()), nullptr);
    EXPECT_EQ(sentOn(0x1865).size(), 4u);
}

}  // namespace
}  // namespace driver
