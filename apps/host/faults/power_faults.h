#pragma once
/// The power cut: the process ends at once, or at the next write of a file that must survive, with
/// `kPowerCutStatus`; the campaign starts the next run on the same home. What the storage faults under way
/// refused is told first. Runs in the faulted run's thread (fault_kind.h).
#include "host/faults/breakages.h"
#include "host/faults/fault_kind.h"
#include "host/faults/storage_faults.h"

namespace host::faults {

class PowerFaults : public FaultKind {
public:
    PowerFaults(TripState& trip, StorageFaults& storage, Breakages& breakages)
        : _trip(trip), _storage(storage), _breakages(breakages) {}
    bool takes(const Fault& fault) const override { return fault.kind == Kind::PowerCut; }
    void inject(const Fault& fault, const TraceSample& s, double now) override;

private:
    TripState& _trip;
    StorageFaults& _storage;
    Breakages& _breakages;
};

}  // namespace host::faults
