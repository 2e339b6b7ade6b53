/*
 * Cleans, aligns and cuts texts, and turns bytes into readable form. Most functions take a view
 * and build a new string; copyText instead writes into the caller's buffer and printLines into a
 * stream. isBlankOrTab is the shared test of stripBlanks and isBlank, while collapsing and
 * trimming compare with the blank alone, so a tab stops them like any other character.
 */
#include "kernel/util/text.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace util {

namespace {

bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string stripBlanks(std::string_view text) {
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return !isBlankOrTab(c); });
    return out;
}

std::string collapseBlanks(std::string_view text) {
    std::string out;
    // A blank is only remembered here and written before the next other character, so a trailing
    // run is never written: "a  b " gives "a b".
    bool pending = false;
    for (const char c : text) {
        if (c == ' ') {
            pending = true;
            continue;
        }
        if (pending) out += ' ';
        pending = false;
        out += c;
    }
    return out;
}

bool isBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isBlankOrTab);
}

std::string trimRight(std::string_view text) {
    const auto end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string trim(std::string_view text) {
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    // A non-blank character exists at this point, so this search cannot fail and the length is at
    // least 1.
    return std::string(text.substr(begin, text.find_last_not_of(' ') - begin + 1));
}

std::string alignText(std::string_view text, std::size_t width, int mode) {
    // The cut comes before the mode is looked at, so it holds for an unknown mode too, and the
    // subtraction below cannot wrap.
    if (text.size() > width) return std::string(text.substr(0, width));
    const std::size_t room = width - text.size();
    switch (static_cast<Align>(mode)) {
        case Align::Centre:
            return std::string(room / 2, ' ') + std::string(text) + std::string(room - room / 2, ' ');
        case Align::Left:
            return std::string(text) + std::string(room, ' ');
        case Align::Right:
            return std::string(room, ' ') + std::string(text);
    }
    return std::string(text);
}

std::vector<std::string> split(std::string_view text, char delimiter) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : text) {
        if (c == delimiter) {
            pieces.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it is emptied before the next piece
            // is gathered. "a;;b;" split at ";" gives "a", "" and "b".
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

std::vector<std::string> splitLines(std::string_view text, char delimiter) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : text) {
        if (c == delimiter || c == '\n') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

void copyText(char* destination, const char* source, std::size_t size) {
    // With size 0 the unsigned size - 1 would wrap to a huge value, and there is no room even for
    // the final zero.
    if (size == 0) return;
    const std::size_t length = std::min(std::strlen(source), size - 1);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

std::ostream& printLines(std::ostream& out, const std::vector<std::string>& lines) {
    for (const auto& line : lines) out << line << '\n';
    return out;
}

std::string hexText(const void* bytes, std::size_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Unsigned bytes keep the shifted value in 0..15, a valid index: 0xA7 gives "A7 ".
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::string text;
    text.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        text += kDigits[p[i] >> 4];
        text += kDigits[p[i] & 0xF];
        text += ' ';
    }
    return text;
}

std::string hexText(const std::vector<std::uint8_t>& bytes) {
    return hexText(bytes.data(), bytes.size());
}

CByteArray::CByteArray(const void* bytes, std::uint32_t count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // With a count of 0 the pointer is not used, so it may be null.
    if (count > 0) _bytes.assign(p, p + count);
}

}  // namespace util
