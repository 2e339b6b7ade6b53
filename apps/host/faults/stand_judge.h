#pragma once
/// The invariant "stand": automatic driving does not stand on the open line, away from the stations, for longer
/// than `kLongestStand` without a cause: a limit or the controller's own target that stops the train, a fault under
/// way that may (`FaultKind::mayStandTheTrain`), or on the locomotive the control system taking no set-point once
/// the system has withdrawn its request for control. Judged once a second. Runs in the faulted run's thread
/// (judge.h).
#include <optional>

#include "host/faults/fault_kind.h"
#include "host/faults/judge.h"

namespace host::faults {

/// Program s that automatic driving may stand on the open line without a cause before it counts as a fault.
constexpr double kLongestStand = 120.0;

class StandJudge : public Judge {
public:
    StandJudge(TripState& trip, const FaultKinds& kinds) : _trip(trip), _kinds(kinds) {}
    void everySecond(const TraceSample& s) override;

private:
    TripState& _trip;
    const FaultKinds& _kinds;
    std::optional<double> _since;  ///< program s, since when the train stands without a fault's cause
};

}  // namespace host::faults
