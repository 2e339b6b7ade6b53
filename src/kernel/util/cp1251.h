#pragma once
/// Code page 1251 text. Sources are UTF-8; at run time every text of the system is a string of code page 1251
/// bytes, so widths and cuts count bytes. A literal is converted at compile time, `"Внимание"_cp`, and a character
/// that is not valid UTF-8 or has no place in the code page fails to compile. The run-time conversions serve the
/// hosts (which show texts) and the tests. Case conversion and character tests treat the Cyrillic letters of the
/// code page (0xC0 to 0xFF, 0xA8 and 0xB8) as letters. No state: any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace util::cp1251 {

/// The Unicode code points of the bytes 0x80 to 0xFF; 0 marks the one byte (0x98) without a character.
inline constexpr std::array<char32_t, 128> kUpperHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

/// The byte of a code point, or -1 when the code page has none.
constexpr int byteOf(char32_t code) {
    if (code < 0x80) return static_cast<int>(code);
    if (code >= 0x0410 && code <= 0x044F) return static_cast<int>(code - 0x0410 + 0xC0);  // the common case
    for (std::size_t i = 0; i < kUpperHalf.size(); ++i)
        if (kUpperHalf[i] == code) return static_cast<int>(0x80 + i);
    return -1;
}

/// Decodes one UTF-8 sequence at `pos` and moves `pos` past it. @return the code point, or -1 when the bytes
/// there are not a valid, shortest-form sequence
constexpr long decodeUtf8(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    int length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return -1;
    }
    if (text.size() - pos < static_cast<std::size_t>(length)) return -1;
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) return -1;
        code = (code << 6) | (next & 0x3F);
    }
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
    pos += length;
    return static_cast<long>(code);
}

/// A string literal as the template argument of `operator""_cp`.
template <std::size_t N>
struct Utf8Literal {
    char text[N];
    constexpr Utf8Literal(const char (&literal)[N]) {  // NOLINT(google-explicit-constructor): a literal's own type
        for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

/// Reached only in a constant evaluation of a literal that cannot be converted, where it stops the compilation.
inline void literalIsNotConvertible() {}

template <std::size_t N>
constexpr std::size_t convertedLength(const Utf8Literal<N>& literal) {
    std::size_t length = 0;
    for (std::size_t pos = 0; pos < N - 1; ++length) {
        const long code = decodeUtf8(literal.view(), pos);
        if (code < 0 || byteOf(static_cast<char32_t>(code)) < 0) literalIsNotConvertible();
    }
    return length;
}

/// The converted bytes of a literal, with a terminating zero so that `data()` is a C text too.
template <Utf8Literal S>
struct Converted {
    static constexpr std::size_t kLength = convertedLength(S);
    static constexpr std::array<char, kLength + 1> kBytes = [] {
        std::array<char, kLength + 1> bytes{};
        std::size_t pos = 0;
        for (std::size_t i = 0; i < kLength; ++i)
            bytes[i] = static_cast<char>(byteOf(static_cast<char32_t>(decodeUtf8(S.view(), pos))));
        return bytes;
    }();
};

/// UTF-8 to code page 1251; invalid sequences and characters outside the code page become '?'.
std::string fromUtf8(std::string_view utf8);
/// Code page 1251 to UTF-8; the byte 0x98, which has no character, becomes U+FFFD.
std::string toUtf8(std::string_view cp1251);

}  // namespace util::cp1251

/// `"Внимание"_cp`: the literal's code page 1251 bytes, converted at compile time; the view's data is zero-terminated.
template <util::cp1251::Utf8Literal S>
constexpr std::string_view operator""_cp() {
    using C = util::cp1251::Converted<S>;
    return {C::kBytes.data(), C::kLength};
}

namespace util {

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
/// A to Z, the Cyrillic capitals 0xC0 to 0xDF and the capital IO 0xA8.
constexpr bool isUpper(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDF) || b == 0xA8;
}
constexpr bool isLower(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || b >= 0xE0 || b == 0xB8;
}
constexpr char toLower(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0xA8) return static_cast<char>(0xB8);
    return isUpper(c) ? static_cast<char>(b + 0x20) : c;
}
constexpr char toUpper(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0xB8) return static_cast<char>(0xA8);
    return isLower(c) ? static_cast<char>(b - 0x20) : c;
}
/// Copies with capitals made small (Latin and Cyrillic), and the mirror.
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

}  // namespace util
