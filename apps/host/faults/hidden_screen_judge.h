#pragma once
/// The invariant "hidden screen": popups, one after another, hide the screen for no longer than `kLongestHidden` in
/// a row while automatic driving runs the train (`runsUnderAutomaticDriving`): the speed, the limit and the target
/// are not to be unseen for longer. Judged at every step on the screen image, as the driver sees it: a popup's last
/// paint stands until the next paint shows the screen beneath, and a popup that another task has made hides nothing
/// until it is painted. Runs in the faulted run's thread (judge.h).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/faults/judge.h"
#include "host/faults/trip_state.h"
#include "host/screen_text.h"

namespace host::faults {

/// s that popups may hide the screen in a row while automatic driving runs the train: the usual popups stand 3 to 5
/// paints, 0.5 s apart.
constexpr double kLongestHidden = 5.0;

/// Whether automatic driving runs the train: at 1 km/h or more, or from the moment it has moved the train off
/// (traction, and the brakes released for it), through the seconds in which the train creeps off below 1 km/h.
bool runsUnderAutomaticDriving(const TraceSample& s);

/// The caption of the popup that the screen image shows; none where it shows a screen.
std::optional<std::string> popupOnScreen(const std::array<std::string, kScreenRows>& rows);

/// The spans in which popups hide the screen, measured from the screen images of the steps in turn.
class HiddenScreenSpans {
public:
    /// One look at the train and at the screen image at a step's end.
    /// @return what broke, once the span has lasted longer than `kLongestHidden`
    std::optional<std::string> look(const TraceSample& s, const std::array<std::string, kScreenRows>& rows);

private:
    std::optional<double> _since;        ///< program s of the first image of the span
    std::vector<std::string> _captions;  ///< of the popups that hid the screen since, in turn
};

class HiddenScreenJudge : public Judge {
public:
    explicit HiddenScreenJudge(TripState& trip) : _trip(trip) {}
    void everyStep(const TraceSample& s) override;

private:
    TripState& _trip;
    HiddenScreenSpans _spans;
};

}  // namespace host::faults
