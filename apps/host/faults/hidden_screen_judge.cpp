#include "host/faults/hidden_screen_judge.h"

#include <algorithm>
#include <fmt/format.h>

#include "host/runner.h"
#include "ui/core/ui_process.h"
#include "ui/core/user_interface.h"

namespace host::faults {
namespace {

/// Whether the user interface paints a popup over the current screen.
bool popupShown() {
    const auto task = ui::UIProcess::running();
    return task && task->ui().hasPopup();
}

}  // namespace

void HiddenScreenJudge::everyStep(const TraceSample& s) {
    const bool hidden = s.automatic && s.v >= kStandstill && popupShown();
    if (const auto fault = _look(s, hidden ? std::optional(_trip.cab.screen()[0]) : std::nullopt))
        _trip.breaks("hidden screen", *fault);
}

std::optional<std::string> HiddenScreenJudge::_look(const TraceSample& s, const std::optional<std::string>& popupRow) {
    if (!popupRow || !s.automatic || s.v < kStandstill) {
        _since.reset();
        _captions.clear();
        return std::nullopt;
    }
    if (!_since) _since = s.t;
    // The caption, as the popup paints it: "CAPTION !".
    std::string caption = popupRow->substr(0, popupRow->find_last_not_of(' ') + 1);
    if (caption.ends_with(" !")) caption.resize(caption.size() - 2);
    if (std::ranges::find(_captions, caption) == _captions.end()) _captions.push_back(caption);
    if (s.t - *_since <= kLongestHidden) return std::nullopt;
    std::string popups;
    for (const auto& c : _captions) popups += fmt::format("{}\"{}\"", popups.empty() ? "" : ", ", c);
    return fmt::format(
        "{} {} hid the screen from {:.1f} s for longer than {:.0f} s in a row while the train ran, "
        "at {:.1f} km/h at {:.0f} m",
        _captions.size() == 1 ? "the popup" : "the popups", popups, *_since, kLongestHidden, s.v * kMsToKmh, s.x);
}

}  // namespace host::faults
