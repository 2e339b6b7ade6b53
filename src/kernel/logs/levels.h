#pragma once
/// Log levels and categories: their numbers, the names read from and written to the settings, and the line prefixes.
#include <optional>
#include <string_view>

namespace logs {

/// The level of a message and the threshold of a category; a message passes when its level is at or above it.
enum Level : int {
    All = 0,
    Trace = 1,
    Debug = 2,
    Info = 3,
    Warn = 4,
    Error = 5,
    Fatal = 6,
    Off = 7,
};

/// The log categories; the number is the argument of `logs::get`.
enum Category : int {
    App = 0,
    Can = 1,
    Cosdo = 2,
    Drv = 3,
    Mcuctrl = 4,
    Ebrake = 5,
    Brakelo = 6,
    Brake = 7,
    Tract = 8,
    Loco = 9,
    Track = 10,
    Contr = 11,
    Stor = 12,
    Rt = 13,
    Virtrt = 14,
    Ksl = 15,
    Sulr = 16,
    Vebr = 17,
    Nullmodem = 18,
    Comm = 19,
    Most = 20,
    Intgr = 21,
    Corrc = 22,
    Bhv = 23,
    Eos = 24,
    Sim = 25,
};

constexpr int kCategoryCount = 26;
/// Every threshold starts here; the default level is where each message starts and returns at its end.
constexpr int kDefaultThreshold = Warn;
constexpr int kDefaultLevel = Info;

/// "app" .. "sim"; "UNNAMED" for any other number.
std::string_view categoryName(int category);
/// The lower-case name ("warn"); "UNKNOWN" for any other number.
std::string_view levelName(int level);
/// The level of a name in exactly its lower-case or upper-case form ("trace", "TRACE"); nothing for any other text.
std::optional<int> parseLevel(std::string_view name);
/// The text that opens a line of the level: "a:", "t:", "d:", "", "[warn] ", "[ERROR] ", "[*** FATAL ***] ".
std::string_view levelPrefix(int level);
/// The colour code of the level for sinks with colours; empty for info, off and unknown levels.
std::string_view levelColour(int level);
/// Ends a coloured line.
constexpr std::string_view kColourReset = "\x1b[0m";

}  // namespace logs
