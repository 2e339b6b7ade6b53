#include "host/faults/stand_judge.h"

#include <fmt/format.h>

#include "facades/controller.h"
#include "facades/drivers.h"
#include "host/runner.h"

namespace host::faults {

void StandJudge::everySecond(const TraceSample& s) {
    // A lost unit may ask for the stand; so may the locomotive's control system once the system has withdrawn
    // its request for automatic control (as it must when a record reads the driver's controller in position 1):
    // the control system then takes no set-point, and the system tells the driver so.
    const bool controlTaken = !_trip.rig || driver::vora::isRequestOpen();
    const bool standing = s.automatic && s.v < kStandstill && !_kinds.any(&FaultKind::mayStandTheTrain) && controlTaken;
    if (!standing) {
        _since.reset();
        return;
    }
    if (!_since) _since = s.t;
    if (s.t - *_since < kLongestStand) return;
    const auto station = _trip.cab.stationAhead(s.x - kStationReach);
    if (station && *station <= s.x + kStationReach) return;
    if (s.limit && *s.limit < kStandstill) return;
    const controller::SpeedTarget target = controller::getSpeedTarget();
    if (target.flag != 0) return;  // the controller's own target stops the train
    _trip.breaks("stand",
                 fmt::format("automatic driving stands at {:.0f} m since {:.0f} s without a cause", s.x, *_since));
}

}  // namespace host::faults
