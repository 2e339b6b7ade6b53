#pragma once
/// The faults of the simulated locomotive's CAN links: a unit silent or late for a while, the gateway's connection
/// closed, frames lost or changed on the way, garbage on the ground modem's identifiers. Each is watched until it
/// ends or has settled, and what the system made of it is told. Runs in the faulted run's thread (fault_kind.h).
#include <cstddef>
#include <vector>

#include "host/faults/fault_kind.h"

namespace host::faults {

class CanFaults : public FaultKind {
public:
    explicit CanFaults(TripState& trip) : _trip(trip) {}
    bool takes(const Fault& fault) const override { return isCanFault(fault); }
    void inject(const Fault& fault, const TraceSample& s, double now) override;
    void watch(const TraceSample& s) override;
    /// The command exchange's errors and the system's speed against the locomotive's while the control system is
    /// late.
    void observe(const TraceSample& s) override;
    /// A lost unit may ask for the stand.
    bool mayStandTheTrain() const override { return !_underWay.empty(); }
    bool silencesTheControlSystem() const override;
    bool delaysTheControlSystem() const override;

private:
    /// A CAN fault under way.
    struct UnderWay {
        double end;  ///< program s
        Fault fault;
        int before;                      ///< connections, frames lost or changed, the ground link alive, before it
        std::size_t requestsBefore = 0;  ///< SDO requests the registration unit heard before it was late
        unsigned exchangeErrors = 0;     ///< a late control system: bit N, the exchange's error N was seen ...
        double speedOff = 0.0;           ///< ... and m/s, the most its speed record was off the locomotive's
    };
    /// @return whether the fault has ended, and what the system showed of it told
    bool _ended(const UnderWay& c, double t);
    /// Of a fault with a time of its own: the unit restored, what the system showed told.
    void _end(const UnderWay& c);
    void _reportLateUnit(const UnderWay& c);
    void _sendGarbage(const Fault& f);
    bool _anyOfTheControlSystem(Kind kind) const;

    TripState& _trip;
    std::vector<UnderWay> _underWay;
};

}  // namespace host::faults
