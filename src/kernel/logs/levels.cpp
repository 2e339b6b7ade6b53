/*
 * Answers lookups between level or category numbers and their texts from two constant tables
 * indexed by the number itself. Each lookup by number checks the range first and falls back to a
 * fixed text, so an unknown number never reads outside a table.
 */
#include "kernel/logs/levels.h"

#include <array>

namespace logs {
namespace {

// The position is the category number, so the order must follow `Category`. A name left out still
// compiles and leaves an empty last entry.
constexpr std::array<std::string_view, kCategoryCount> kCategoryNames = {
    "app",       "can",   "cosdo", "drv",   "mcuctrl", "ebrake", "brakelo", "brake", "tract",
    "loco",      "track", "contr", "stor",  "rt",      "virtrt", "ksl",     "sulr",  "vebr",
    "nullmodem", "comm",  "most",  "intgr", "corrc",   "bhv",    "eos",     "sim",
};

struct LevelText {
    std::string_view lower;
    std::string_view upper;
    std::string_view prefix;
    std::string_view colour;
};

// Rows stand in the order of `Level`, from All to Off, because the level indexes them directly.
constexpr std::array<LevelText, Off + 1> kLevels = {{
    {"all", "ALL", "a:", "\x1b[0;32m"},
    {"trace", "TRACE", "t:", "\x1b[0;32m"},
    {"debug", "DEBUG", "d:", "\x1b[0;32m"},
    {"info", "INFO", "", ""},
    {"warn", "WARN", "[warn] ", "\x1b[1;33m"},
    {"error", "ERROR", "[ERROR] ", "\x1b[1;31m"},
    {"fatal", "FATAL", "[*** FATAL ***] ", "\x1b[41;1;37m"},
    {"off", "OFF", "", ""},
}};

bool isLevel(int level) {
    return level >= All && level <= Off;
}

}  // namespace

std::string_view categoryName(int category) {
    if (category < 0 || category >= kCategoryCount) return "UNNAMED";
    return kCategoryNames[static_cast<std::size_t>(category)];
}

std::string_view levelName(int level) {
    return isLevel(level) ? kLevels[static_cast<std::size_t>(level)].lower : "UNKNOWN";
}

std::optional<int> parseLevel(std::string_view name) {
    // Only the two stored spellings match: "WARN" gives 4, while "Warn" or " warn" gives nothing.
    for (int level = All; level <= Off; ++level) {
        const auto& text = kLevels[static_cast<std::size_t>(level)];
        if (name == text.lower || name == text.upper) return level;
    }
    return std::nullopt;
}

std::string_view levelPrefix(int level) {
    return isLevel(level) ? kLevels[static_cast<std::size_t>(level)].prefix : "";
}

std::string_view levelColour(int level) {
    return isLevel(level) ? kLevels[static_cast<std::size_t>(level)].colour : "";
}

}  // namespace logs
