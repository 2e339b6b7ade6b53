#pragma once
// What the whole-system runs watch of the system's own texts: a code page 1251 text back in UTF-8, and the texts a
// state query showed during a run, in order.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/screen_text.h"

namespace host::test {

inline std::string utf8(const std::string& text) {
    std::string out;
    for (const char c : text) out += glyphOf(static_cast<std::uint8_t>(c));
    return out;
}

/// The texts in the order they came, each once in a row.
struct Texts {
    std::vector<std::string> seen;

    void add(const std::string& text) {
        if (seen.empty() || seen.back() != text) seen.push_back(text);
    }
    bool has(const std::string& prefix) const {
        return std::any_of(seen.begin(), seen.end(), [&](const std::string& t) { return t.starts_with(prefix); });
    }
    /// Each prefix appears, in this order. @return the first prefix not found after the ones before; empty when all
    std::string missing(const std::vector<std::string>& prefixes) const {
        auto at = seen.begin();
        for (const std::string& prefix : prefixes) {
            at = std::find_if(at, seen.end(), [&](const std::string& t) { return t.starts_with(prefix); });
            if (at == seen.end()) return prefix;
        }
        return {};
    }
    std::string all() const {
        std::string text;
        for (const std::string& t : seen) text += "[" + t + "] ";
        return text;
    }
};

}  // namespace host::test
