#pragma once
/// The faults of the link between two systems on one clock: cut, lossy or late for a while, its datagrams changed,
/// sent twice or held back. Each system lays those of what it sends on the simulated pair's link and tells what it
/// heard of the other through each: when it first missed the other, whether the driving screen alarmed, and when
/// it heard the other again. Runs in the faulted run's thread (fault_kind.h).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/faults/fault_kind.h"

namespace host::faults {

class LinkFaults : public FaultKind {
public:
    explicit LinkFaults(TripState& trip);
    ~LinkFaults() override;
    bool takes(const Fault& fault) const override { return isLinkFault(fault); }
    /// A trip of one system has no link: the fault is not laid.
    void inject(const Fault& fault, const TraceSample& s, double now) override;
    void watch(const TraceSample& s) override;
    /// A link in fault may ask for the stand.
    bool mayStandTheTrain() const override { return !_underWay.empty(); }
    /// Tells the slave's releases of its traction in the whole trip (a release in overlapping faults of the link
    /// counts once for each).
    void reportReleases();

private:
    /// A fault under way, or over and watched until the other is heard again.
    struct UnderWay;
    /// The faults that this system lays on what it sends, all together on the simulated pair's link.
    void _lay();
    /// "seen FAULT: ..." of a fault over.
    std::string _seen(const UnderWay& l, bool heard, double t) const;

    TripState& _trip;
    std::vector<UnderWay> _underWay;
};

/// Whether this system of two lays the link's fault on what it sends (`telling`: whether it tells of it, as the
/// first tells of the faults of both ways); never of one system.
bool laysTheLinkFault(const PairMember* member, const Fault& fault, bool telling);

}  // namespace host::faults
