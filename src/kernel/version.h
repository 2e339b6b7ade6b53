#pragma once
/// The program's version record, its texts and the start-up banner that the start-up wizard shows on its first
/// screen. The version screens, the open-system records, the trip recorder, the CAN node information and the modem
/// unit read `theVersion` directly; it is constant after static initialisation.
#include <string>
#include <string_view>

namespace kernel {

struct CVersion {
    int major;
    int minor;
    int build;
    int revision;
    std::string_view prefix;
    std::string_view suffix;
};

inline constexpr CVersion theVersion{5, 3, 2, 2, "", "-------"};

/// The prefix and "." when there is one, then the first `count` numbers separated by "."; with a count above 4 and
/// a suffix, ":" and the suffix. The banner shows 1 number, the version screens 4.
std::string versionString(const CVersion& version, int count);

/// "yyyy.mm.dd" of a date in the compiler's form ("Jan 17 2020"); a month that is not one of the English
/// abbreviations stays "xx", and a day below 10 keeps the blank the compiler puts in front of it.
std::string buildDateString(std::string_view compilerDate);

/// The locomotive type the banner names.
constexpr std::string_view kBannerLocoType = "2-3ZI5D";

/// The banner: a small picture with the product lines (language texts 1000, 1003, 1004, 1005, 1006, 1008, and 1011
/// when the virtual coupling is offered), the version, the locomotive type and the build date and time.
std::string startBanner();

}  // namespace kernel
