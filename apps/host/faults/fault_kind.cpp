/*
 * Hands each fault to one kind and each step to all of them, in the order they were added.
 */
#include "host/faults/fault_kind.h"

#include <algorithm>

namespace host::faults {

void FaultKinds::inject(const Fault& fault, const TraceSample& s) {
    const double now = _trip.cab.time();
    // The first kind that takes the fault gets it alone; one that no kind takes is dropped without
    // a report.
    for (FaultKind* kind : _kinds)
        if (kind->takes(fault)) return kind->inject(fault, s, now);
}

void FaultKinds::watch(const TraceSample& s) {
    for (FaultKind* kind : _kinds) kind->watch(s);
}

void FaultKinds::observe(const TraceSample& s) {
    for (FaultKind* kind : _kinds) kind->observe(s);
}

bool FaultKinds::any(bool (FaultKind::*question)() const) const {
    return std::ranges::any_of(_kinds, [question](const FaultKind* kind) { return (kind->*question)(); });
}

}  // namespace host::faults
