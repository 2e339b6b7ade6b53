#pragma once
/// The driver's 20×8 screen image as a terminal shows it: code page 1251 turned into UTF-8, with the cab unit's
/// own glyphs (digit-key symbols, bar cells) drawn as the nearest Unicode symbols. No state; any thread.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host {

constexpr int kScreenColumns = 20;
constexpr int kScreenRows = 8;
constexpr int kScreenCells = kScreenColumns * kScreenRows;
/// The attribute byte of a marked (blinking) cell.
constexpr std::uint8_t kMarkedCell = 0x2A;

/// The UTF-8 text of one cell's byte.
std::string glyphOf(std::uint8_t byte);

/// The rows of the character plane in UTF-8, each of 20 cells.
std::array<std::string, kScreenRows> screenRows(std::span<const std::uint8_t, kScreenCells> text);

/// A text of code page 1251 (a name, a message, a line of a file) in UTF-8, letter for letter: the unit's glyphs
/// belong to the screen alone, so 0xA8 is "Ё" here, and ASCII bytes stay as they are.
std::string textToUtf8(std::string_view text);

/// A message of the unit's message frame on one line, "caption - text", with the frame's line breaks ("&") and the
/// runs of blanks around them made single blanks.
std::string messageLine(std::string_view caption, std::string_view text);

/// A UTF-8 text cut to `columns`, so that it never runs on into the next row: one column a character (the hosts' own
/// lines have no wide ones), never cut within one.
std::string fitted(const std::string& text, int columns);

/// A row or a message without the blanks before and after it (a view into the same text).
std::string_view trimmed(std::string_view text);

}  // namespace host
