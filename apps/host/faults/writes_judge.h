#pragma once
/// The invariant "writes": each write of a kept file that a storage fault refused is told to the driver, by the
/// driving screen's state row or by the popup of failed writes, standing long enough to be read. A file that failed
/// already before the fault, and was told then, needs no second telling (the driver may have left the driving
/// screen, whose state row says it while it lasts, for a menu since). The system's diagnostic logs are no kept files:
/// their failing writes are logged and not told. Runs in the faulted run's thread.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/fault_schedule.h"
#include "host/faults/notice.h"
#include "host/faults/trip_state.h"
#include "platform/simulation.h"

namespace host::faults {

/// A storage fault under way, or one that ended in this run: what the platform had refused before it.
struct StorageWatch {
    double start;  ///< program s
    double end;
    Fault fault;
    platform::sim::FileFaultCounts before;
};

/// What the driver was told of the writes that one storage fault refused.
struct WritesTold {
    int writes = 0;     ///< refused by this fault: of the kept files it refuses, while it was in force
    bool told = false;  ///< each such file's failing told while its writes failed without a break
    int logWrites = 0;  ///< refused by this fault as well, of the diagnostic logs
};

/// Whether a file is one the system keeps, whose failing writes it tells the driver, and not one of its diagnostic
/// logs, whose failing writes lose only diagnostics that nothing the driver does depends on, and which it only logs.
/// @param file  as the platform counts its writes: the name, lower case
bool isKeptFile(std::string_view file);

/// The diagnostic logs' writes that a fault refused, after what it refused of the kept files in its report line:
/// ", and 1 write of the diagnostic logs, which the system does not tell"; empty when it refused none.
std::string logWritesText(const WritesTold& told);

class WritesJudge {
public:
    explicit WritesJudge(TripState& trip) : _trip(trip) {}
    /// At each step: the notice of failing writes, the state row or the popup, and the moments at which it stood
    /// long enough to be read.
    void readTheNotice(double t);
    /// The writes that a storage fault refused by `until`, and whether the driver was told of each file's.
    /// @param underWay, ended  the storage faults of the run: the spells of a file's failing writes span them
    WritesTold told(const StorageWatch& w, double until, const std::vector<StorageWatch>& underWay,
                    const std::vector<StorageWatch>& ended) const;
    /// A storage fault that ran its time: what it refused, told; refused writes the driver was not told of break
    /// the invariant.
    void judge(const StorageWatch& w, double t, const std::vector<StorageWatch>& underWay,
               const std::vector<StorageWatch>& ended);

private:
    /// Whether the driver read that a write fails at some moment from `from` to `until`.
    bool _toldWithin(double from, double until) const;

    TripState& _trip;
    Notice _notice;
    std::vector<std::pair<double, double>> _read;  ///< spans of program s in which it stood read, oldest first
    bool _stands = false;                          ///< it stood read at the last step
};

}  // namespace host::faults
