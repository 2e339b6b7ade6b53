#pragma once
/// The invariant "hidden screen": popups, one after another, hide the screen for no longer than `kLongestHidden` in
/// a row while automatic driving runs the train: the speed, the limit and the target are not to be unseen for
/// longer. Judged at every step. Runs in the faulted run's thread (judge.h).
#include <optional>
#include <string>
#include <vector>

#include "host/faults/judge.h"
#include "host/faults/trip_state.h"

namespace host::faults {

/// s that popups may hide the screen in a row while automatic driving runs the train: the usual popups stand 3 to 5
/// paints, 0.5 s apart.
constexpr double kLongestHidden = 5.0;

class HiddenScreenJudge : public Judge {
public:
    explicit HiddenScreenJudge(TripState& trip) : _trip(trip) {}
    void everyStep(const TraceSample& s) override;

private:
    /// One look at the train and at the screen's first row, when a popup hides the screen; none when it shows.
    /// @return what broke, once the span has lasted longer than `kLongestHidden`
    std::optional<std::string> _look(const TraceSample& s, const std::optional<std::string>& popupRow);

    TripState& _trip;
    std::optional<double> _since;        ///< program s, since when the screen is hidden
    std::vector<std::string> _captions;  ///< of the popups that hid it since, in turn
};

}  // namespace host::faults
