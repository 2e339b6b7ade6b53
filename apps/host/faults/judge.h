#pragma once
/// An invariant that the running system must keep, judged at each step or at each program second of a faulted run;
/// a judge breaks it through the run's state (`TripState::breaks`). Runs in the run's thread, the process's first.
#include "host/trace.h"

namespace host::faults {

class Judge {
public:
    virtual ~Judge() = default;
    /// At each step, with the train at its end.
    virtual void everyStep(const TraceSample& /*s*/) {}
    /// At each program second, with the train at the step's end.
    virtual void everySecond(const TraceSample& /*s*/) {}
};

}  // namespace host::faults
