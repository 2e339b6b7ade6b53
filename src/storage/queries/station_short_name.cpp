// Station names shortened for the screens' narrow columns.
#include <algorithm>

#include "kernel/util/text.h"
#include "storage/queries/route_queries.h"

namespace storage::stations {

namespace {

constexpr std::size_t kMaxKeptTail = 2;

/// Digits and capitals, Latin and Cyrillic (code page 1251: А ... Я and Ё).
bool isTailCharacter(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDF) || b == 0xA8;
}

}  // namespace

std::string shortName(std::string_view name, int n) {
    const std::string whole = util::stripBlanks(name);
    const std::size_t width = static_cast<std::size_t>(std::max(n, 0));
    if (whole.size() <= width) return whole;
    const auto tailStart = std::find_if_not(whole.rbegin(), whole.rend(), isTailCharacter).base();
    std::size_t tail = static_cast<std::size_t>(whole.end() - tailStart);
    if (tail > kMaxKeptTail) tail = 0;
    const std::size_t head = width > tail ? width - tail : 0;
    std::string cut = util::stripBlanks(whole.substr(0, head) + whole.substr(whole.size() - tail));
    if (!cut.empty() && cut.back() == '-') cut.pop_back();
    return cut;
}

}  // namespace storage::stations
