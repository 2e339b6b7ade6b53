#pragma once
/// The invariant "resume": a train restored after a power cut leaves from the restart record's coordinate, or
/// stands there when the driver's first key comes; on the locomotive the satellite fix may place it instead, by the
/// system's own law. Judged once a run. Runs in the faulted run's thread (judge.h).
#include <string_view>

#include "host/faults/breakages.h"
#include "host/faults/judge.h"
#include "host/faults/restore_judge.h"

namespace host::faults {

class ResumeJudge : public Judge {
public:
    ResumeJudge(TripState& trip, Breakages& breakages, RestoreJudge& restore)
        : _trip(trip), _breakages(breakages), _restore(restore) {}
    /// Where the restored train stands, until it leaves: then judged.
    void everyStep(const TraceSample& s) override;
    /// Whether a restored train is still to be judged.
    bool pending() const { return _trip.plan.resumeX && !_judged; }
    /// Judged where the train stands when the driver's first key comes.
    void judgeAtTheFirstKey() { _judge("stood at", " when the driver's first key came"); }

private:
    /// @param how   "left from", "stood at"
    /// @param when  "" or " when ..."
    void _judge(std::string_view how, std::string_view when);

    TripState& _trip;
    Breakages& _breakages;
    RestoreJudge& _restore;
    bool _judged = false;
    double _standX = 0.0;  ///< m
};

}  // namespace host::faults
