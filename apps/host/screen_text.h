#pragma once
/// The driver's 20×8 screen image as a terminal shows it: code page 1251 turned into UTF-8, with the cab unit's
/// own glyphs (digit-key symbols, bar cells) drawn as the nearest Unicode symbols. No state; any thread.
#include <array>
#include <cstdint>
#include <span>
#include <string>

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

}  // namespace host
