#pragma once
/// The locomotive's control system falls silent for a while: on the locomotive on its CAN link, on the stand with
/// the control devices disconnected. When it answers again, tells the cab unit's latest message, what the system
/// told the driver of its loss. Runs in the faulted run's thread (fault_kind.h).
#include <optional>

#include "host/faults/fault_kind.h"

namespace host::faults {

class UnitFaults : public FaultKind {
public:
    explicit UnitFaults(TripState& trip) : _trip(trip) {}
    bool takes(const Fault& fault) const override { return fault.kind == Kind::UnitSilent; }
    void inject(const Fault& fault, const TraceSample& s, double now) override;
    void watch(const TraceSample& s) override;
    bool mayStandTheTrain() const override { return _silentEnd.has_value(); }
    bool silencesTheControlSystem() const override { return _silentEnd.has_value(); }

private:
    TripState& _trip;
    std::optional<double> _silentEnd;  ///< program s
};

/// Tells the cab unit's latest message: "seen the cab unit's message: ...".
void reportLatestMessage(TripState& trip);

}  // namespace host::faults
