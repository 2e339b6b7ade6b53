/*
 * Builds the version text, the build date and the start-up banner. startBanner joins the results
 * of the other two functions with the language texts into one string; each row after the first
 * begins with its own line feed, so the banner ends without one.
 */
#include "kernel/version.h"

#include <array>
#include <fmt/format.h>

#include "facades/ui.h"
#include "kernel/settings/paths.h"

namespace kernel {
namespace {

// The position plus 1 is the month number, so the order matters.
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// A count of 0 or less gives the prefix part alone. For the numbers 5, 3, 2, 2 a count of 3 adds
// "5.3.2".
std::string versionString(const CVersion& version, int count) {
    std::string text = version.prefix.empty() ? std::string() : std::string(version.prefix) + ".";
    const std::array<int, 4> numbers = {version.major, version.minor, version.build, version.revision};
    for (int i = 0; i < count && i < 4; ++i) {
        if (i > 0) text += '.';
        text += fmt::format("{}", numbers[static_cast<std::size_t>(i)]);
    }
    if (count > 4 && !version.suffix.empty()) text.append(":").append(version.suffix);
    return text;
}

std::string buildDateString(std::string_view compilerDate) {
    // Each part is replaced by a text of the same length, so the fixed positions stay right: "Jan
    // 17 2020" gives "2020.01.17".
    std::string text = "xxxx.xx.xx";
    // "Mmm dd yyyy": the year at 7..10, the day at 4..5.
    if (compilerDate.size() >= 11) text.replace(0, 4, compilerDate.substr(7, 4));
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
        if (compilerDate.substr(0, 3) == kMonths[m]) text.replace(5, 2, fmt::format("{:02}", m + 1));
    }
    if (compilerDate.size() >= 6) text.replace(8, 2, compilerDate.substr(4, 2));
    return text;
}

std::string startBanner() {
    std::string text = " \\|/" + std::string(18, ' ');
    text += "\n--O--";
    text += "   " + lang::getString(1000);
    if (isIniPresent("virtrt")) text += lang::getString(1011);
    text += "\n /|\\" + std::string(4, ' ') + std::string(13, '-');
    text += "\n" + std::string(8, ' ');
    text += lang::getString(1003) + " " + versionString(theVersion, 1);
    text += "\n" + lang::getString(1004) + " ";
    text += "\n" + std::string(kBannerLocoType) + " " + lang::getString(1005) + " " + lang::getString(1006) + " " +
            lang::getString(1008);
    text += "\n" + std::string(22, '-');
    // Both macros give the moment this source was compiled, which need not be when the program was
    // linked.
    text += "\n" + buildDateString(__DATE__) + std::string(5, ' ') + __TIME__;
    return text;
}

}  // namespace kernel
