#pragma once
/// One run of a faulted trip: the system in this process, a script played against it, the faults of the schedule
/// injected on the trip's clock and the invariants checked at every program second. A run ends with its script, with
/// the first invariant broken, or with a power cut, which ends the process at once; the campaign then starts the next
/// run on the same home. Runs in the process's first thread, as the hosts do; needs the simulated-time archive.
///
/// The run tells the campaign what happens through a file descriptor, one line an event, written as it happens, so
/// that a cut loses none of it:
///   "trip T"                       each program second of driving: T, the trip's clock, s
///   "sample T X"                   each program second: program time, s, and coordinate, m
///   "locomotive offset D"          on the locomotive, once, when automatic driving first starts: its own coordinate
///                                  less the system's, m
///   "coupling ahead length L"      a follower under virtual coupling, once it knows it: the length of the train
///                                  ahead, m
///   "injected N T TEXT"            fault N of the schedule (from 1) at trip time T
///   "seen TEXT"                    what the system showed of the last fault; "seen the driver moved the
///                                  coordinate by S m" when a key was the driver's jump to the nearest signal
///   "broken NAME: TEXT"            an invariant broken; the run ends
///   "screen |ROW|"                 the screen, eight lines, after each "broken" and each program second
///   "ended TEXT"                   the trip's end: the script played out, the trip driven for its length, or
///                                  "ended early: " and why the driver could not go on, or "ended by the fault: "
///                                  and what told the driver of a start file without which he cannot drive
/// Of two systems on one clock each line starts with the system's name and ": ".
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/fault_schedule.h"
#include "host/runner.h"
#include "host/script.h"

namespace host::faults {

/// s of the trip's clock after which a faulted trip ends, wherever it is: the faults come in its first
/// `kHorizon` s, and the time after the last of them shows what it left behind.
constexpr double kTripLength = kHorizon + 600.0;

/// The exit status of a run whose power was cut.
constexpr int kPowerCutStatus = 77;
/// The exit status of the simulated scheduler's deadlock report.
constexpr int kDeadlockStatus = 86;

/// A fault of the system itself, for the campaign's own tests: each makes one invariant break, so that a check
/// that could never fail shows as such. It comes 300 s into the driving.
enum class Breakage {
    None,
    Overspeed,      ///< the train runs away from its commands, 5 km/h over the limit
    Stand,          ///< the train is held on the open line
    State,          ///< the train's speed becomes a number that is none
    Commands,       ///< the traction device asks the control system for an armature current of a million amperes
    Resume,         ///< a restored train is moved away from the recorded metre before it leaves
    Files,          ///< the power cut comes while the restart record is half written in place
    Crash,          ///< the process aborts
    Hang,           ///< the host waits for ever on a stopped clock
    Sanitizer,      ///< memory read after it was freed (seen only by the sanitizers' build)
    Coupling,       ///< under virtual coupling the follower is put 50 m into the rear of the train ahead, as it told
    SlaveCommand,   ///< a slave's traction process is given the master's stabilisation at a speed that is no number
    SilentWrites,   ///< a failed write of a kept file is forgotten as soon as it is noted
    SilentDamage,   ///< the start files found damaged are forgotten as soon as they are noted
    SilentRestore,  ///< the restore's notice of the coordinate it took is closed before it shows
    HiddenScreen,   ///< the popup of failed writes stands its 60 paints on a running train too
};

/// The breakage of a name ("overspeed", "stand", "state", "commands", "resume", "files", "crash", "hang",
/// "sanitizer", "coupling", "slave-command", "silent writes", "silent damage", "silent restore", "hidden
/// screen"); none for another.
std::optional<Breakage> breakageByName(std::string_view name);

/// What a run is told by the campaign.
struct RunPlan {
    std::vector<Fault> faults;  ///< the whole schedule
    /// s of the trip's clock done in the earlier runs.
    double tripTimeBefore = 0.0;
    /// The faults of the schedule before this index came in the earlier runs.
    std::size_t firstFault = 0;
    /// The storage faults of the schedule (`storageFaultsFrom`) before this index came in the earlier runs.
    std::size_t firstStorageFault = 0;
    /// The start file that the earlier run damaged just before its power cut, and which this run's start reads.
    std::optional<std::string> damagedFile;
    /// The start file that this run's start cannot read (the reads fail until the start screen shows).
    std::optional<std::string> unreadableFile;
    /// m, where the train stood when the earlier run's power was cut.
    std::optional<double> cutX;
    /// m, the restart record's coordinate when this run restarts after a power cut: the trip must resume there.
    std::optional<double> resumeX;
    /// The trip runs on the simulated locomotive (its schedule has CAN faults); the home's links lead there.
    bool onLocomotive = false;
    /// m, the locomotive's own coordinate where the restored train stands, held by the driver until automatic
    /// driving takes it; none: at the line's start.
    std::optional<double> locomotiveX;
    /// m, the locomotive's own coordinate less the system's at the trip's first start of automatic driving.
    std::optional<double> locomotiveOffset;
    /// An earlier run saw the driver's key move the coordinate ("seen the driver moved the coordinate by ...").
    bool movedByDriver = false;
    /// The address of the train's tail unit (kelvo-sim's rig, behind its radio modem; the trip runs on the
    /// locomotive); none: no unit. The home is laid out for it (`TailUnitRig::install`).
    std::optional<int> tailUnit;
    Breakage breakage = Breakage::None;
};

/// One of two systems on one clock in a trip of the pair. Each plays the script's lines for it and checks the
/// invariants on itself; each lays the faults of the link on what it sends, and watches what it hears of the other
/// through them. The trip's clock starts once both drive, as each sees the other do.
struct PairMember {
    std::string name;    ///< the system's name, which opens each of its event lines ("master: seen ...")
    Peer* peer;          ///< the other system, through which the script is played and the link faulted
    bool first = false;  ///< the first system: its trip's end ends the trip, and it reports the faults of both ways
};

/// Plays the script with the faults of the plan. The working directory must be the installation's program folder.
/// @param report  the descriptor of the event lines
/// @param trace   a CSV file to which the run appends its rows (`TraceWriter`), header first; none without it
/// @param member  the system's place in a trip of two; none for a trip of one
/// @return 0 when no invariant broke, 1 when one did
int runFaultedTrip(const Script& script, const RunPlan& plan, int report, const std::optional<std::string>& trace,
                   const std::optional<PairMember>& member = std::nullopt);

/// The script of a run after a power cut, as a driver plays it: key 4 on the start screen restores the trip from the
/// restart record, the start key drives on to the last station.
Script restoreScript();

/// The script of a run after a power cut that left no restart record to read, as a driver plays it: the wizard as at
/// a cold start (with a tail unit, the train with the unit, whose number the settings keep), the start key where the
/// driving screen asks for it, on to the last station. Where the screen asks for the pre-trip test again, the
/// campaign's driver runs it while the script waits.
Script freshStartScript(std::optional<int> tailUnit = std::nullopt);

/// The script of a trip's first run on the simulated locomotive, in place of the one given: the driver's way there
/// from a cold start through the wizard and the pre-trip test to the start key, then on to the last station. With
/// a tail unit the wizard takes the train with the unit, whose number the driver enters before the test.
Script locomotiveScript(std::optional<int> tailUnit = std::nullopt);

}  // namespace host::faults
