#pragma once
/// The faults of the train's tail unit's radio modem: frames of random bytes, or frames of the unit's own form cut
/// short, to the system's modem port. A few of the unit's status polls later, tells how many the unit's link
/// refused and whether the system still polls the unit. Runs in the faulted run's thread (fault_kind.h).
#include <cstddef>
#include <vector>

#include "host/faults/fault_kind.h"

namespace host::faults {

class TailUnitFaults : public FaultKind {
public:
    explicit TailUnitFaults(TripState& trip) : _trip(trip) {}
    bool takes(const Fault& fault) const override;
    void inject(const Fault& fault, const TraceSample& s, double now) override;
    void watch(const TraceSample& s) override;
    bool mayStandTheTrain() const override { return !_underWay.empty(); }

private:
    /// Frames from the modem, watched until they have settled.
    struct UnderWay {
        double end;  ///< program s
        Fault fault;
        int refusedBefore;           ///< the unit's link's refused frames before them
        std::size_t requestsBefore;  ///< the polls the unit heard before them
    };
    void _sendGarbage(const Fault& f);
    void _sendTruncated(const Fault& f);

    TripState& _trip;
    std::vector<UnderWay> _underWay;
};

}  // namespace host::faults
