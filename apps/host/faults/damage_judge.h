#pragma once
/// The invariant "damage": automatic driving starts after a start file in fault only with the driver told, by the
/// start screen's list of damaged files, and on the settings only from the copy that was not damaged. Judged once,
/// as automatic driving starts. Runs in the faulted run's thread.
#include "host/faults/start_file_faults.h"

namespace host::faults {

class DamageJudge {
public:
    DamageJudge(TripState& trip, const StartFileFaults& startFiles) : _trip(trip), _startFiles(startFiles) {}
    void atTheStart();

private:
    TripState& _trip;
    const StartFileFaults& _startFiles;
};

}  // namespace host::faults
