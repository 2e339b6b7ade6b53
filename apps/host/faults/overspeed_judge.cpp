/*
 * Once a second hands the speed judge the conditions that excuse overspeed, and reports a break in
 * km/h.
 */
#include "host/faults/overspeed_judge.h"

#include <fmt/format.h>

namespace host::faults {

void OverspeedJudge::everySecond(const TraceSample& s) {
    const bool keyPending = _keys.jumpPending();
    if (!_speed.breaks({_speedSourceLost(), keyPending, _trip.movedByDriver})) return;
    _trip.breaks("overspeed", fmt::format("{:.1f} km/h where the limit is {:.1f} km/h, at {:.0f} m", s.v * kMsToKmh,
                                          *_speed.limit() * kMsToKmh, s.x));
}

bool OverspeedJudge::_speedSourceLost() const {
    // Without a rig, faults of the control system excuse nothing here.
    if (!_trip.rig) return false;
    return _kinds.controlSystemSilent() || _kinds.any(&FaultKind::delaysTheControlSystem);
}

}  // namespace host::faults
