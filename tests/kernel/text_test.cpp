/*
 * Pins the exact results of the text helpers at their edges: which characters count as blanks,
 * where odd padding goes, which empty pieces survive a split, and how much a bounded copy writes.
 */
#include "kernel/util/text.h"

#include <sstream>

#include <gtest/gtest.h>

namespace {

using Pieces = std::vector<std::string>;

TEST(Text, Blanks) {
    // stripBlanks and isBlank treat a tab as blank, while collapseBlanks and trim act on spaces
    // only.
    EXPECT_EQ(util::stripBlanks(" a\tb c "), "abc");
    // A leading run shrinks to one blank, but a trailing run disappears altogether.
    EXPECT_EQ(util::collapseBlanks("  a   b  "), " a b");
    EXPECT_EQ(util::collapseBlanks("a\t\tb"), "a\t\tb");  // only blanks collapse
    EXPECT_TRUE(util::isBlank(""));
    EXPECT_TRUE(util::isBlank(" \t "));
    EXPECT_FALSE(util::isBlank(" x"));
    EXPECT_EQ(util::trimRight("  ab  "), "  ab");
    EXPECT_EQ(util::trim("  ab c  "), "ab c");
    EXPECT_EQ(util::trim("   "), "");
    EXPECT_EQ(util::trim("\tab\t"), "\tab\t");
}

TEST(Text, Alignment) {
    // Mode 0 centres: of 8 - 3 = 5 spare blanks, 2 go left and 3 right.
    EXPECT_EQ(util::alignText("abc", 8, 0), "  abc   ");
    EXPECT_EQ(util::alignText("abc", 5, util::Align::Left), "abc  ");
    EXPECT_EQ(util::alignText("abc", 5, util::Align::Right), "  abc");
    // An unknown mode returns the text without padding.
    EXPECT_EQ(util::alignText("abc", 5, 7), "abc");
    EXPECT_EQ(util::alignText("abcdef", 4, 2), "abcd");
}

TEST(Text, Splitting) {
    // An empty piece inside or in front is kept; one after the last separator is dropped.
    EXPECT_EQ(util::split("a,b,,c", ','), (Pieces{"a", "b", "", "c"}));
    EXPECT_EQ(util::split("a,b,", ','), (Pieces{"a", "b"}));
    EXPECT_EQ(util::split(",a", ','), (Pieces{"", "a"}));
    EXPECT_EQ(util::splitLines("a;;b\nc\n;", ';'), (Pieces{"a", "b", "c"}));
}

TEST(Text, CopyTextAlwaysTerminates) {
    char buffer[8];
    // Filled with 'x' so that the terminator can only come from copyText.
    std::fill(std::begin(buffer), std::end(buffer), 'x');
    // The size includes the terminator: 4 leaves room for 3 characters.
    util::copyText(buffer, "0123456789", 4);
    EXPECT_STREQ(buffer, "012");
    util::copyText(buffer, "ab", 8);
    EXPECT_STREQ(buffer, "ab");
    // Size 0 writes nothing, so "ab" stays.
    util::copyText(buffer, "abc", 0);
    EXPECT_STREQ(buffer, "ab");
}

TEST(Text, HexAndLines) {
    EXPECT_EQ(util::hexText("\x00\x0A\xFF", 3), "00 0A FF ");
    EXPECT_EQ(util::hexText(std::vector<std::uint8_t>{}), "");
    std::ostringstream out;
    util::printLines(out, {"a", "b"});
    EXPECT_EQ(out.str(), "a\nb\n");
    const util::CByteArray bytes("xyz", 3), copy = bytes;
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_NE(copy.data(), bytes.data());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.data()), 3), "xyz");
    EXPECT_EQ(util::CByteArray().data(), nullptr);
}

}  // namespace
