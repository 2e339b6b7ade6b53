#pragma once
/// The fault campaign: trips of the whole system with faults injected at random from a seed, each replayable from its
/// seed. A trip is a series of runs, each a process of its own on one home: the first plays the script, and each
/// power cut ends a run and starts the next, which restores the trip as a driver would. The campaign's own process
/// never starts the system; it starts the runs, reads their event lines (host/fault_trip.h), checks the home's files
/// after every cut, and gives the verdict. Main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "host/fault_trip.h"
#include "host/options.h"
#include "host/script.h"

namespace campaign {

/// What a seed's trip is besides its faults.
struct TripSetup {
    /// The train's tail unit at this address: every trip runs on the locomotive and meets garbage from its modem.
    std::optional<int> tailUnit;
    /// Two systems, each in a fresh copy of the demo with its files: the trips are of the pair on one clock, with
    /// the link between them cut, lossy or delayed; none: trips of one system.
    std::vector<host::SystemOption> systems;
};

/// What one trip came to.
struct TripResult {
    bool failed = false;
    int runs = 0;
    int faultsInjected = 0;
    double programSeconds = 0.0;  ///< of all runs together
    std::string reason;           ///< the invariant broken and how: "stand: ..."; empty when it passed
    std::string invariant;        ///< the invariant broken: "stand"; empty when it passed
    bool endedEarly = false;      ///< the driver could not go on (a script's expectation failed), no invariant broke
    std::string earlyReason;      ///< then the first line that says why: "ended early at demo.trip:39: ..."
    /// A start file in fault left the driver nothing to drive on, and the system told him so: no invariant broke,
    /// but the trip was not driven either.
    bool endedByFault = false;
    std::string
        faultReason;  ///< then the line that says so: "ended by the fault: wd.dat damaged, the driver told: ..."
    std::map<std::string, int> injectedByKind;  ///< the faults injected, by `host::faults::kindName`
};

/// One trip of a seed in a fresh copy of the demo, its report on `out`: the schedule, each run's faults and end, and
/// the verdict, with the last screen after a failure. The same seed prints the same bytes.
/// @param trace  the CSV file that the runs append to, in order
/// @param breakage  the system broken on purpose, for the campaign's own tests
TripResult runSeed(std::uint64_t seed, const host::Script& script, const std::optional<std::string>& trace,
                   std::ostream& out, host::faults::Breakage breakage = host::faults::Breakage::None,
                   const TripSetup& setup = {});

/// `count` trips from seed `from` on, `jobs` at a time, each in a process of its own. One line for each failing seed
/// and for each trip that ended early on `out`, then the totals and the faults injected by kind. @return 0 when every
/// trip passed, 1 otherwise
/// @param results  a file to which each seed's result is appended as it ends, a line of JSON (seed_results.h)
int runSeeds(std::uint64_t from, std::uint64_t count, unsigned jobs, const host::Script& script, std::ostream& out,
             const TripSetup& setup = {}, const std::optional<std::string>& results = std::nullopt);

/// The result of a seed's trip as a line of the results file.
std::string resultLine(std::uint64_t seed, const TripResult& result);
/// Appends the line to the results file, whole, in one write. @return false when it could not
bool appendResult(const std::string& file, const std::string& line);

}  // namespace campaign
