/*
 * Checks conversion between UTF-8 and the one-byte Windows-1251 code page, both for literals at
 * compile time and for strings at run time, and the case and character tests that work on the
 * converted bytes. Expected values are mostly written as byte escapes, so they do not depend on
 * the conversion under test.
 */
#include "kernel/util/cp1251.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_view_literals;

TEST(Cp1251, LiteralsConvertAtCompileTime) {
    static_assert("Внимание"_cp == "\xC2\xED\xE8\xEC\xE0\xED\xE8\xE5"sv);
    static_assert("ЁёАЯая"_cp == "\xA8\xB8\xC0\xDF\xE0\xFF"sv);
    // The digit 1 is written as \x31 because a hex escape takes in every hex digit that follows
    // it: \xB91 would be read as one oversized value.
    static_assert("km/h №1 «x» —"_cp == "km/h \xB9\x31 \xABx\xBB \x97"sv);
    static_assert(""_cp.empty());
    constexpr auto text = "Стоп"_cp;
    EXPECT_EQ(text.size(), 4u);
    EXPECT_EQ(text.data()[text.size()], '\0');  // usable as a C text
}

TEST(Cp1251, RunTimeConversionRoundTripsEveryCharacter) {
    std::string all;
    // NUL and 0x98 are left out; the latter has no character and could not come back unchanged.
    for (int b = 1; b < 256; ++b)
        if (b != 0x98) all += static_cast<char>(b);
    const std::string utf8 = util::cp1251::toUtf8(all);
    EXPECT_EQ(util::cp1251::fromUtf8(utf8), all);
    EXPECT_EQ(util::cp1251::toUtf8("\xC0\xE0\xA8\xB9"), "АаЁ№");
}

TEST(Cp1251, UnconvertibleInputBecomesQuestionMarks) {
    // The expected text is split for the same reason: b is a hex digit and would join the escape
    // before it.
    EXPECT_EQ(util::cp1251::fromUtf8("a€b"),
              "a\x88"
              "b");                                           // the euro sign has a place
    EXPECT_EQ(util::cp1251::fromUtf8("a中b"), "a?b");         // outside the code page
    EXPECT_EQ(util::cp1251::fromUtf8("a\xD0"), "a?");         // cut sequence
    // Each byte of the overlong form gets its own question mark, while the cut sequence above
    // yields just one.
    EXPECT_EQ(util::cp1251::fromUtf8("\xC0\x80"), "??");      // overlong form of NUL
    EXPECT_EQ(util::cp1251::toUtf8("\x98"), "\xEF\xBF\xBD");  // the code page's one empty byte
}

TEST(Cp1251, CaseConversionCoversCyrillicLetters) {
    // Ё (0xA8) and ё (0xB8) lie outside the runs 0xC0-0xDF and 0xE0-0xFF, so a fixed offset of
    // 0x20 does not cover them.
    EXPECT_EQ(util::toLower("ABC\xC0\xA8"), "abc\xE0\xB8");
    EXPECT_EQ(util::toLower("\xE0\xFF\xB8z1"), "\xE0\xFF\xB8z1");
    EXPECT_EQ(util::toUpper("abc\xE0\xFF\xB8"), "ABC\xC0\xDF\xA8");
    EXPECT_EQ(util::toUpper("ПРИВЕТ"_cp), "ПРИВЕТ"_cp);
    EXPECT_EQ(util::toLower("ПРИВЕТ, Ёж"_cp), "привет, ёж"_cp);
    // Other bytes of the upper half are not letters.
    EXPECT_EQ(util::toLower("\xB9\xA1\x80"), "\xB9\xA1\x80");
}

TEST(Cp1251, CharacterTests) {
    for (const char c : std::string_view("AZ\xC0\xDF\xA8")) EXPECT_TRUE(util::isUpper(c)) << int(c);
    // @ and [ border A-Z, and 0xBF and 0xE0 border the Cyrillic capitals, so a range that is off
    // by one fails here.
    for (const char c : std::string_view("az@[\xE0\xB8\xBF\x80")) EXPECT_FALSE(util::isUpper(c)) << int(c);
    EXPECT_TRUE(util::isDigit('0'));
    EXPECT_TRUE(util::isDigit('9'));
    EXPECT_FALSE(util::isDigit('a'));
    EXPECT_FALSE(util::isDigit('/'));
}

}  // namespace
