#pragma once
/// The fault campaign's results, a line of JSON for each seed, and their totals: so that the seeds of one campaign can
/// be driven on many machines, or by many processes, and their files merged into the totals that one run of them all
/// prints. A line:
///   {"seed":17,"faults":{"key":2,"power cut":1},"verdict":"passed","endedEarly":false,"endedByFault":false,
///    "invariant":null,"reason":"","programHours":0.678611,"runs":2,"injected":3}
/// A line of an older campaign without "endedByFault" reads as false.
/// "invariant" names the invariant broken ("overspeed", "stand", "hang", ...) of a failed trip; "reason" says how it
/// broke, or why the driver gave a trip up that ended early. No state but the totals'; one thread.
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace campaign {

struct SeedRecord {
    std::uint64_t seed = 0;
    std::map<std::string, int> faults;  ///< the faults injected, by kind
    bool failed = false;
    bool endedEarly = false;
    bool endedByFault =
        false;              ///< a start file in fault left nothing to drive, and the driver was told; 0 when missing
    std::string invariant;  ///< the invariant broken; empty when none
    std::string reason;
    double programHours = 0.0;
    int runs = 0;
    int injected = 0;
};

std::string toJsonLine(const SeedRecord& record);
/// The record of a line as `toJsonLine` writes it. @return none for a line that is not one
std::optional<SeedRecord> fromJsonLine(std::string_view line);

/// The totals of many seeds, whatever the order in which they come: the program hours add up in whole
/// micro-hours, as the lines carry them, so that any split of the seeds gives the same sum.
class Totals {
public:
    void add(const SeedRecord& record);
    bool anyFailed() const { return _failed > 0; }
    /// "2000 trips, 11650 faults injected, 1357.3 program hours, 0 failed, 3 ended early, 17 ended by a fault the
    /// driver was told of", then the faults by kind.
    void print(std::ostream& out) const;

private:
    int _trips = 0, _faults = 0, _failed = 0, _early = 0, _byFault = 0;
    std::int64_t _microHours = 0;
    std::map<std::string, int> _byKind;
};

/// The line of a failed seed, of one that ended early or by a fault the driver was told of, as the campaign prints
/// it as the seed ends: "seed 17: overspeed: ...", "seed 17: passed, ended early at ..." or "seed 40: passed, ended
/// by the fault: ...". None for a seed that passed.
std::optional<std::string> seedLine(const SeedRecord& record);

/// Reads the results files and prints, in the order of the seeds, the line of each failed seed and each that ended
/// early, then the totals. A seed given twice counts once, by its last line, with a note.
/// @return 0 when every trip passed, 1 when one failed, 2 when a file cannot be read or holds a line that is no
/// result (said on `errors`)
int mergeResults(const std::vector<std::string>& files, std::ostream& out, std::ostream& errors);

}  // namespace campaign
