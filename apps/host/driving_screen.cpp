#include "host/driving_screen.h"

#include <algorithm>
#include <string_view>

namespace host {
namespace {

constexpr std::string_view kPositionLabel = "к:";
constexpr std::string_view kLimitLabel = "о:";
constexpr std::string_view kTargetLabel = "р:[";
// The first state mark while automatic driving is off: the Cyrillic "А", the Latin "a" and "з" (the last two for a
// master whose slave drives by itself). Every other mark there ("З", ".", "П", "п") is shown with it on.
constexpr std::array<std::string_view, 3> kOffMarks = {"А", "a", "з"};

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

/// The limit at the train: what stands between the label and the next limit's ">" (or the row's end).
std::optional<std::string> limitOf(std::string_view row) {
    std::string_view value = trimmed(row.substr(kLimitLabel.size()));
    value = trimmed(value.substr(0, value.find('>')));
    if (value.empty() || startsWith(value, kLimitLabel)) return std::nullopt;  // "о:  о:---": none known
    return std::string(value);
}

}  // namespace

std::optional<DrivingScreenView> readDrivingScreen(const std::array<std::string, kScreenRows>& rows) {
    // The header: position, speed, target, limits, marks. The cartridge prompt above it moves it down a row.
    const auto position =
        std::ranges::find_if(rows, [](const std::string& r) { return startsWith(r, kPositionLabel); });
    if (position == rows.end() || rows.end() - position < 5) return std::nullopt;
    const std::string_view target = position[2];
    const std::string_view limit = position[3];
    std::string_view marks = position[4];
    if (!startsWith(limit, kLimitLabel)) return std::nullopt;
    const auto open = marks.find('[');
    if (open == std::string_view::npos) return std::nullopt;
    marks.remove_prefix(open + 1);

    DrivingScreenView view;
    view.automatic = std::ranges::none_of(kOffMarks, [&](std::string_view mark) { return startsWith(marks, mark); });
    view.limit = limitOf(limit);
    if (startsWith(target, kTargetLabel)) {
        const std::string_view inside = target.substr(kTargetLabel.size(), target.find(']') - kTargetLabel.size());
        if (const auto value = trimmed(inside); !value.empty() && value != "??") view.target = std::string(value);
    }
    return view;
}

}  // namespace host
