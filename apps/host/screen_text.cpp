#include "host/screen_text.h"

#include <algorithm>

#include "kernel/util/cp1251.h"

namespace host {
namespace {

// The library exports its host interface alone, so the host encodes for itself.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The cab unit's own symbols, which take the place of these code page bytes.
constexpr std::uint8_t kDigitKeySymbols = 0xA0;  // 0xA0..0xA9: the symbols of the digit keys 0 to 9
constexpr std::uint8_t kFilledCell = 0x7F;       // scroll thumb, value and progress bars
constexpr std::uint8_t kEmptyBarCell = 0xAA;     // empty cell of progress and battery bars
constexpr std::uint8_t kBatterySegment = 0xAE;   // filled battery segment, "on" mark inside "[ ]"

char32_t letterOf(std::uint8_t byte) {
    if (byte < 0x20) return U' ';  // control bytes would move the terminal's cursor
    if (byte < 0x80) return byte;
    const char32_t code = util::cp1251::kUpperHalf[byte - 0x80];
    return code == 0 ? U'\uFFFD' : code;
}

char32_t codeOf(std::uint8_t byte) {
    if (byte >= kDigitKeySymbols && byte <= kDigitKeySymbols + 9)
        return byte == kDigitKeySymbols ? U'⓪' : U'①' + (byte - kDigitKeySymbols - 1);
    switch (byte) {
        case kFilledCell:
            return U'█';
        case kEmptyBarCell:
            return U'░';
        case kBatterySegment:
            return U'▮';
        default:
            break;
    }
    return letterOf(byte);
}

/// The blank-separated words of a text, the frame's line breaks counting as blanks.
void appendWords(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (true) {
        i = text.find_first_not_of(" &", i);
        if (i == std::string_view::npos) return;
        const std::size_t end = std::min(text.find_first_of(" &", i), text.size());
        if (!out.empty() && out.back() != ' ') out += ' ';
        out += text.substr(i, end - i);
        i = end;
    }
}

}  // namespace

std::string glyphOf(std::uint8_t byte) {
    std::string out;
    appendUtf8(out, codeOf(byte));
    return out;
}

std::array<std::string, kScreenRows> screenRows(std::span<const std::uint8_t, kScreenCells> text) {
    std::array<std::string, kScreenRows> rows;
    for (int r = 0; r < kScreenRows; ++r)
        for (int c = 0; c < kScreenColumns; ++c) rows[r] += glyphOf(text[r * kScreenColumns + c]);
    return rows;
}

std::string textToUtf8(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80)
            out += c;  // tabs and line ends stay what they are off the screen
        else
            appendUtf8(out, letterOf(byte));
    }
    return out;
}

std::string messageLine(std::string_view caption, std::string_view text) {
    std::string line;
    appendWords(line, textToUtf8(caption));
    std::string body;
    appendWords(body, textToUtf8(text));
    if (!line.empty() && !body.empty()) line += " - ";
    return line + body;
}

std::string fitted(const std::string& text, int columns) {
    int shown = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (startsCharacter && shown++ == columns) return text.substr(0, i);
    }
    return text;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace host
