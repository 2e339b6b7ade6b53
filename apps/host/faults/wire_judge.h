#pragma once
/// The invariant "commands": every command record that left the system since the last second is one that the
/// equipment can take. On the locomotive each record to the control system and each macro command to the brake unit
/// on the CAN link; on the stand what the emulated devices took; of two systems also the slave's traction command as
/// its command channel decoded it from the master's records. Judged once a second. Runs in the faulted run's thread
/// (judge.h).
#include <cstddef>

#include "host/faults/judge.h"
#include "host/faults/trip_state.h"

namespace host::faults {

class WireJudge : public Judge {
public:
    explicit WireJudge(TripState& trip) : _trip(trip) {}
    void everySecond(const TraceSample& s) override;

private:
    void _judgeTheLocomotive();

    TripState& _trip;
    std::size_t _next = 0;  ///< the frames to the locomotive judged so far
};

}  // namespace host::faults
