#pragma once
/// The invariant "overspeed": the train keeps to the limit in force (`SpeedJudge`), followed at each step and judged
/// once a second; a lower limit set under the moving train counts as the trip's summary counts it. It is not
/// judged while the system has lost its speed sensor (on the locomotive, the control system silent or late), while a
/// key that may move the coordinate has not shown what it did, nor once the driver has moved the coordinate.
/// Runs in the faulted run's thread (judge.h).
#include "host/faults/fault_kind.h"
#include "host/faults/judge.h"
#include "host/faults/key_faults.h"
#include "host/library_cab.h"
#include "host/speed_judge.h"

namespace host::faults {

class OverspeedJudge : public Judge {
public:
    OverspeedJudge(TripState& trip, const FaultKinds& kinds, const KeyFaults& keys)
        : _trip(trip), _kinds(kinds), _keys(keys), _speed(tripLimitAt, tripBrakingDistance) {}
    void everyStep(const TraceSample& s) override { _speed.follow(s); }
    void everySecond(const TraceSample& s) override;

private:
    /// On the locomotive the speed sensor is the control system's speed record: while the control system is silent
    /// or late the system neither knows the speed nor reaches the traction, and the train goes on as last commanded.
    bool _speedSourceLost() const;

    TripState& _trip;
    const FaultKinds& _kinds;
    const KeyFaults& _keys;
    SpeedJudge _speed;
};

}  // namespace host::faults
