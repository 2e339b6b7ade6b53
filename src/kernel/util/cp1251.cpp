/*
 * Converts whole strings between UTF-8 and code page 1251 and changes their case. fromUtf8 passes
 * one code point at a time through decodeUtf8 and byteOf; toUtf8 looks bytes up in kUpperHalf and
 * encodes them with appendUtf8. The case functions apply the one-character overloads to a copy.
 */
#include "kernel/util/cp1251.h"

namespace util::cp1251 {

std::string fromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const long code = decodeUtf8(utf8, pos);
        // decodeUtf8 leaves pos unchanged on failure, so the loop must advance itself. A character
        // cut to E2 82 gives two '?'.
        if (code < 0) {
            ++pos;  // resynchronise on the next byte
            out += '?';
            continue;
        }
        const int byte = byteOf(static_cast<char32_t>(code));
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

namespace {

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // Three bytes suffice, as the table stays below 0x10000: 0x20AC gives E2 82 AC.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::string toUtf8(std::string_view cp1251) {
    constexpr char32_t kReplacement = 0xFFFD;
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (const char c : cp1251) {
        const auto b = static_cast<unsigned char>(c);
        const char32_t code = b < 0x80 ? b : kUpperHalf[b - 0x80];
        // Testing b keeps a real zero byte, whose code is also 0, from becoming the replacement.
        appendUtf8(out, code == 0 && b != 0 ? kReplacement : code);
    }
    return out;
}

}  // namespace util::cp1251

namespace util {

std::string toLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = toLower(c);
    return out;
}

std::string toUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = toUpper(c);
    return out;
}

}  // namespace util
