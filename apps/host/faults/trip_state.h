#pragma once
/// What the fault kinds, the judges, the driver and the breakages of one faulted run share: the plan, the report,
/// the cab and the rigs, and the run's own state (whether the trip drives and since when, whether an invariant
/// broke). The run builds it before them and outlives them; all run in its thread, the process's first.
#include <string>
#include <string_view>

#include "host/fault_trip.h"
#include "host/faults/report.h"
#include "host/library_cab.h"
#include "host/locomotive_rig.h"
#include "host/tail_unit_rig.h"

namespace host::faults {

constexpr double kMsToKmh = 3.6;

struct TripState {
    /// Breaks the invariant: its line, then the screen. Only the first that breaks is told; the run then ends.
    void breaks(std::string_view name, const std::string& text);
    /// Whether a row of the screen holds the text.
    bool shows(std::string_view text) const;
    /// s of the trip's clock at program time `t`: the earlier runs' and this run's driving.
    double tripTime(double t) const { return plan.tripTimeBefore + (driving ? t - drivingSince : 0.0); }
    /// A run after a power cut.
    bool restoring() const { return plan.firstFault > 0; }

    const RunPlan& plan;
    const Report& report;
    SimulatedCab& cab;
    LocomotiveRig* const rig;        ///< the simulated locomotive of a trip on it; none on the stand
    TailUnitRig* const tail;         ///< the train's tail unit; none without one
    const PairMember* const member;  ///< of two systems, this one; none for a trip of one
    bool driving = false;            ///< automatic driving has started in this run (of two systems, with the other's)
    double drivingSince = 0.0;       ///< program s
    bool automatic = false;          ///< automatic driving was on at the last step
    bool movedByDriver = false;      ///< the driver's key has moved the coordinate, in this run or an earlier one
    bool broken = false;
};

}  // namespace host::faults
