// The screen image as the terminal shows it: code page 1251 letters and the cab unit's own glyphs, which take the
// place of some letters (0xA8 is the symbol of digit key 8 there, not "Ё").
#include "host/screen_text.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ScreenText, CodePageLettersAndTheUnitsGlyphs) {
    const struct {
        std::uint8_t byte;
        const char* shown;
    } cases[] = {
        {'A', "A"},  {0xC0, "А"}, {0xFF, "я"}, {0xA8, "⑧"}, {0xB8, "ё"},      {0xB9, "№"}, {0xA0, "⓪"}, {0xA1, "①"},
        {0xA9, "⑨"}, {0x7F, "█"}, {0xAA, "░"}, {0xAE, "▮"}, {0x98, "\uFFFD"}, {0x00, " "}, {0x0A, " "},
    };
    for (const auto& c : cases) EXPECT_EQ(glyphOf(c.byte), c.shown) << int(c.byte);
}

TEST(ScreenText, RowsAreTwentyCellsEach) {
    std::array<std::uint8_t, kScreenCells> text;
    text.fill(' ');
    const std::string_view first = "\xCD\xC0\xC6\xCC\xC8\xD2\xC5 \xCF\xD3\xD1\xCA";  // "НАЖМИТЕ ПУСК"
    std::copy(first.begin(), first.end(), text.begin() + 20 * 7 + 4);
    text[19] = 0xA3;
    const auto rows = screenRows(text);
    EXPECT_EQ(rows[0], std::string(19, ' ') + "③");
    EXPECT_EQ(rows[7], "    НАЖМИТЕ ПУСК    ");
    EXPECT_EQ(rows[3], std::string(20, ' '));
}

TEST(ScreenText, TextsOffTheScreenAreLettersNotGlyphs) {
    // "ЁЖ" with a no-break blank (0xA0, digit key 0's glyph on the screen) and a tab
    EXPECT_EQ(textToUtf8("\xA8\xC6\xA0\t1"), "ЁЖ\u00A0\t1");
    EXPECT_EQ(textToUtf8(""), "");
}

TEST(ScreenText, AMessageOfTheFrameIsOneLine) {
    const struct {
        const char* caption;
        const char* text;
        const char* line;
    } cases[] = {
        // "Откл. автоведения!", " отключены & цепи управления"
        {"\xCE\xF2\xEA\xEB. \xE0\xE2\xF2\xEE\xE2\xE5\xE4\xE5\xED\xE8\xFF!",
         " \xEE\xF2\xEA\xEB\xFE\xF7\xE5\xED\xFB & \xF6\xE5\xEF\xE8 \xF3\xEF\xF0\xE0\xE2\xEB\xE5\xED\xE8\xFF",
         "Откл. автоведения! - отключены цепи управления"},
        {"A&B", "", "A B"},
        {"", "  only  text ", "only text"},
        {"", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(messageLine(c.caption, c.text), c.line) << c.line;
}

}  // namespace
}  // namespace host
