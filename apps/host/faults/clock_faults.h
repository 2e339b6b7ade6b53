#pragma once
/// The program clock's faults: it runs at another scale for a while, or stops for a while and resumes. Tells the
/// scale it runs at, and how long it stood. Runs in the faulted run's thread (fault_kind.h).
#include <optional>

#include "host/faults/fault_kind.h"

namespace host::faults {

class ClockFaults : public FaultKind {
public:
    explicit ClockFaults(TripState& trip) : _trip(trip) {}
    bool takes(const Fault& fault) const override;
    void inject(const Fault& fault, const TraceSample& s, double now) override;
    void watch(const TraceSample& s) override;
    /// A stopped clock may stand the train.
    bool mayStandTheTrain() const override { return _stopEnd.has_value(); }

private:
    TripState& _trip;
    std::optional<double> _scaleEnd;  ///< program s
    double _scaleBefore = 1.0;        ///< the scale before the first of overlapping faults
    std::optional<double> _stopEnd;   ///< simulated s
    double _stoppedAt = 0.0;          ///< program s
};

}  // namespace host::faults
