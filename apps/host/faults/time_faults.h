#pragma once
/// The time of day set anew, back, forward or across midnight, as the master's or the ground's time
/// synchronisation sets it; a few seconds later, tells whether the screen's clock shows it. Of two systems only the
/// second's is set, as the first's synchronisation sets it. Runs in the faulted run's thread (fault_kind.h).
#include <optional>

#include "host/faults/fault_kind.h"

namespace host::faults {

class TimeFaults : public FaultKind {
public:
    explicit TimeFaults(TripState& trip) : _trip(trip) {}
    bool takes(const Fault& fault) const override { return fault.kind == Kind::TimeJump; }
    void inject(const Fault& fault, const TraceSample& s, double now) override;
    void observe(const TraceSample& s) override;

private:
    /// A jump, watched until the screen's clock has had time to show it.
    struct Jumped {
        double at;     ///< program s, when to look
        double to;     ///< s since midnight, the time set
        double since;  ///< program s, when it was set
    };

    TripState& _trip;
    std::optional<Jumped> _jumped;
};

}  // namespace host::faults
