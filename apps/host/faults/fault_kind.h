#pragma once
/// A kind of fault, or kinds that share their equipment, and the kinds of a faulted run together. A kind lays each
/// of its faults when it comes, watches it while it lasts and tells what the system showed of it. The run calls them
/// at each step, in its thread, the process's first.
#include <vector>

#include "host/fault_schedule.h"
#include "host/faults/trip_state.h"
#include "host/trace.h"

namespace host::faults {

class FaultKind {
public:
    virtual ~FaultKind() = default;
    /// Whether the fault is of this kind.
    virtual bool takes(const Fault& fault) const = 0;
    /// Lays the fault.
    /// @param s    the train at the step's end
    /// @param now  program s, the cab's clock as the fault comes
    virtual void inject(const Fault& fault, const TraceSample& s, double now) = 0;
    /// At each step: the faults under way whose time has come end, and what the system showed of them is told.
    virtual void watch(const TraceSample& /*s*/) {}
    /// At each step, once every kind has watched: what the faults laid did to the system since.
    virtual void observe(const TraceSample& /*s*/) {}
    /// Whether a fault under way may stand the train on the open line: no stand is judged while one lasts.
    virtual bool mayStandTheTrain() const { return false; }
    /// Whether a fault under way silences the locomotive's control system, or makes its answers late.
    virtual bool silencesTheControlSystem() const { return false; }
    virtual bool delaysTheControlSystem() const { return false; }
};

/// The kinds of a run, in the order in which they watch and observe.
class FaultKinds {
public:
    explicit FaultKinds(TripState& trip) : _trip(trip) {}
    void add(FaultKind& kind) { _kinds.push_back(&kind); }

    /// Lays the fault through the kind that takes it.
    void inject(const Fault& fault, const TraceSample& s);
    void watch(const TraceSample& s);
    void observe(const TraceSample& s);
    /// Whether one of the kinds answers yes: `any(&FaultKind::mayStandTheTrain)`.
    bool any(bool (FaultKind::*question)() const) const;
    /// The control system silent, by any fault that silences it.
    bool controlSystemSilent() const { return any(&FaultKind::silencesTheControlSystem); }

private:
    TripState& _trip;
    std::vector<FaultKind*> _kinds;
};

}  // namespace host::faults
