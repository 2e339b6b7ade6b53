#pragma once
/// The invariant "state": the train's speed, coordinate and forces are numbers within their ranges. Judged at every
/// step: a value that is no number may end the script's wait at once. Runs in the faulted run's thread (judge.h).
#include "host/faults/judge.h"
#include "host/faults/trip_state.h"

namespace host::faults {

class StateJudge : public Judge {
public:
    explicit StateJudge(TripState& trip) : _trip(trip) {}
    void everyStep(const TraceSample& s) override;

private:
    TripState& _trip;
};

}  // namespace host::faults
