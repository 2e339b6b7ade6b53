#pragma once
// A screen text as the tests compare it: its lines in UTF-8, the glyphs of the digit keys written "<0>" ... "<9>".
#include <string>
#include <vector>

#include "kernel/util/cp1251.h"

namespace kelvo::test {

inline std::vector<std::string> screenLines(const std::string& text) {
    std::string readable;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xA0 && byte <= 0xA9)
            readable += "<" + std::to_string(byte - 0xA0) + ">";
        else
            readable += c;
    }
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = readable.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(util::cp1251::toUtf8(readable.substr(from, at - from)));
    lines.push_back(util::cp1251::toUtf8(readable.substr(from)));
    return lines;
}

/// The same without the empty piece after the last line feed.
inline std::vector<std::string> textRows(const std::string& text) {
    std::vector<std::string> lines = screenLines(text);
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

}  // namespace kelvo::test
