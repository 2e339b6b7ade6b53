#pragma once
/// The invariant "restore": a train restored after a power cut from a restart record far from where it stood at
/// the cut tells the driver so, by the restore's notice of the coordinate it took and of the record's time. Reads
/// the notice before automatic driving starts. Runs in the faulted run's thread.
#include "host/faults/notice.h"
#include "host/faults/trip_state.h"

namespace host::faults {

class RestoreJudge {
public:
    explicit RestoreJudge(TripState& trip) : _trip(trip) {}
    /// Before the driving: the notice, once read, told with the rows of the coordinate and the times.
    void readTheNotice();
    /// Judged where the restored train stands or leaves from.
    /// @param standX  m
    void judge(double standX);
    /// Whether the driver has read the notice.
    bool told() const { return _told; }

private:
    TripState& _trip;
    bool _told = false;
    Notice _notice;
};

}  // namespace host::faults
