#include "host/faults/hidden_screen_judge.h"

#include <algorithm>
#include <fmt/format.h>
#include <string_view>

#include "host/runner.h"

namespace host::faults {
namespace {

/// A popup's picture: its caption and " !" on row 0, its text on rows 1 and 2, on row 3 only the whole seconds it
/// has stood, ending at this column, and rows 4 to 7 blank. No screen beneath leaves row 3 and the rows under it so.
constexpr std::size_t kSecondsLastColumn = 17;
constexpr int kSecondsRow = 3;

bool isSecondsRow(std::string_view row) {
    // Blanks and digits only: one byte a column. A row of any other glyph is longer.
    if (row.size() != kScreenColumns) return false;
    const std::size_t end = kSecondsLastColumn + 1;
    const std::size_t first = row.find_first_not_of(' ');
    if (first >= end || row.find_first_not_of(' ', end) != std::string_view::npos) return false;
    return std::all_of(row.begin() + static_cast<std::ptrdiff_t>(first), row.begin() + end,
                       [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool runsUnderAutomaticDriving(const TraceSample& s) {
    return s.automatic && (s.v >= kStandstill || (s.traction > 0.0 && s.brake <= 0.0));
}

std::optional<std::string> popupOnScreen(const std::array<std::string, kScreenRows>& rows) {
    if (!isSecondsRow(rows[kSecondsRow]) || !std::all_of(rows.begin() + kSecondsRow + 1, rows.end(),
                                                         [](const std::string& r) { return trimmed(r).empty(); }))
        return std::nullopt;
    std::string_view caption = trimmed(rows[0]);
    if (caption.ends_with(" !")) caption.remove_suffix(2);
    return std::string(caption);
}

std::optional<std::string> HiddenScreenSpans::look(const TraceSample& s,
                                                   const std::array<std::string, kScreenRows>& rows) {
    const auto caption = runsUnderAutomaticDriving(s) ? popupOnScreen(rows) : std::nullopt;
    if (!caption) {
        _since.reset();
        _captions.clear();
        return std::nullopt;
    }
    if (!_since) _since = s.t;
    if (std::ranges::find(_captions, *caption) == _captions.end()) _captions.push_back(*caption);
    if (s.t - *_since <= kLongestHidden) return std::nullopt;
    std::string popups;
    for (const auto& c : _captions) popups += fmt::format("{}\"{}\"", popups.empty() ? "" : ", ", c);
    return fmt::format(
        "{} {} hid the screen from {:.1f} s for longer than {:.0f} s in a row while the train ran, "
        "at {:.1f} km/h at {:.0f} m",
        _captions.size() == 1 ? "the popup" : "the popups", popups, *_since, kLongestHidden, s.v * kMsToKmh, s.x);
}

void HiddenScreenJudge::everyStep(const TraceSample& s) {
    if (const auto fault = _spans.look(s, _trip.cab.screen())) _trip.breaks("hidden screen", *fault);
}

}  // namespace host::faults
