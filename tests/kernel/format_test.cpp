/*
 * Checks that the formatter gives the text printf would, at lengths on both sides of its switch
 * from a fixed first buffer to a larger one.
 */
#include "kernel/util/format.h"

#include <gtest/gtest.h>

namespace {

TEST(Format, FormatsLikePrintf) {
    EXPECT_EQ(util::format("%d,%3.1f", 1234, 36.04), "1234,36.0");
    EXPECT_EQ(util::format("[%-5s|%5s]", "ab", "cd"), "[ab   |   cd]");
    EXPECT_EQ(util::format("%.2X ", 0xAu), "0A ");
    EXPECT_EQ(util::format("no arguments"), "no arguments");
    EXPECT_EQ(util::format("%s", ""), "");
}

TEST(Format, TextsOfAnyLength) {
    const std::string longText(10000, 'x');
    const std::string result = util::format("<%s>%d", longText.c_str(), 7);
    EXPECT_EQ(result.size(), 10003u);
    EXPECT_EQ(result.substr(0, 3), "<xx");
    // The bracket is at 0 and the letters at 1 to 10000, so the tail from 10000 holds one letter,
    // the second bracket and the digit.
    EXPECT_EQ(result.substr(10000), "x>7");
    // Around the room that short texts are formatted in first.
    for (const std::size_t n : {254u, 255u, 256u, 257u}) {
        const std::string text(n, 'y');
        EXPECT_EQ(util::format("%s", text.c_str()), text) << n;
        EXPECT_EQ(util::format("%s%c", text.c_str(), 'z'), text + "z") << n;
    }
}

}  // namespace
