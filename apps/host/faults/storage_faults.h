#pragma once
/// The storage's faults on the writes: the disk full, or the writes of one file failing, for a while. Each tells at
/// its end how many writes it refused and whether the driver was told (`WritesJudge`), or at a power cut that comes
/// first how far it got; a while after the last has ended, each file still unwritten is told. Also lays the reads
/// that fail at the start (a start file unreadable) until the start has read its files. Runs in the faulted run's
/// thread (fault_kind.h).
#include <optional>
#include <vector>

#include "host/faults/fault_kind.h"
#include "host/faults/writes_judge.h"

namespace host::faults {

class StorageFaults : public FaultKind {
public:
    explicit StorageFaults(TripState& trip) : _trip(trip), _writes(trip) {}
    bool takes(const Fault& fault) const override;
    void inject(const Fault& fault, const TraceSample& s, double now) override;
    void watch(const TraceSample& s) override;
    /// The start has read its files: an unreadable one is readable again.
    void startHasRead();
    /// The faults still under way when the power is cut: what the platform refused through each so far, and whether
    /// the driver had been told by then (the invariant is judged only on a fault that ran its time).
    void atThePowerCut();

private:
    /// The platform refuses what the faults under way ask for.
    void _lay();
    void _watchWrittenAgain(double t);

    TripState& _trip;
    WritesJudge _writes;
    std::vector<StorageWatch> _underWay;
    std::vector<StorageWatch> _ended;
    std::optional<double> _overAt;  ///< program s when the last fault under way ended
    bool _startRead = false;        ///< the start screen has shown: the start has read its files
};

}  // namespace host::faults
