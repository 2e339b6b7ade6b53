#pragma once
/// Cleaning, cutting and splitting of code page 1251 texts read from files and keys. Blanks are the blank character
/// alone, except in `stripBlanks` and `isBlank`, which also take the tab. No state: any thread.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace util {

std::string stripBlanks(std::string_view text);  ///< without any blank or tab
/// Each run of blanks becomes one blank, trailing blanks vanish (a leading run stays as one blank).
std::string collapseBlanks(std::string_view text);
bool isBlank(std::string_view text);  ///< empty, or blanks and tabs only
std::string trimRight(std::string_view text);
std::string trim(std::string_view text);

enum class Align : int { Centre = 0, Left = 1, Right = 2 };
/// A text longer than `width` is cut to it; a shorter one is padded with blanks by the mode (centre puts the odd
/// blank on the right); any other mode returns the text unchanged.
std::string alignText(std::string_view text, std::size_t width, int mode);
inline std::string alignText(std::string_view text, std::size_t width, Align mode) {
    return alignText(text, width, static_cast<int>(mode));
}

/// Every delimiter ends a piece, so empty pieces between delimiters stay; a last piece is kept only when not empty.
std::vector<std::string> split(std::string_view text, char delimiter);
/// Pieces ended by the delimiter or a line feed; only the non-empty ones.
std::vector<std::string> splitLines(std::string_view text, char delimiter);

/// Copies a zero-terminated text into a buffer of `size` bytes, cut to size - 1 and always terminated (nothing
/// for size 0).
void copyText(char* destination, const char* source, std::size_t size);
std::ostream& printLines(std::ostream& out, const std::vector<std::string>& lines);

/// Bytes as "%.2X " each (two upper-case hexadecimal digits and a blank), the form of the modem logs.
std::string hexText(const void* bytes, std::size_t length);
std::string hexText(const std::vector<std::uint8_t>& bytes);

/// An owned copy of a byte array.
class CByteArray {
public:
    CByteArray() = default;
    CByteArray(const void* bytes, std::uint32_t count);
    const std::uint8_t* data() const { return _bytes.empty() ? nullptr : _bytes.data(); }
    std::uint32_t size() const { return static_cast<std::uint32_t>(_bytes.size()); }
    bool empty() const { return _bytes.empty(); }

private:
    std::vector<std::uint8_t> _bytes;
};

}  // namespace util
