#pragma once
/// The command lines of the two hosts. No state; any thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host {

/// Arguments that are not the host's: the message to show, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
/// --help: the text to show, exit status 0.
class HelpRequested : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One of two systems on one clock: `--system NAME[=HOME]`, with the files that `--add NAME=FILE` gives it.
struct SystemOption {
    std::string name;
    std::optional<std::string> home;  ///< a fresh copy of the demo without it
    std::vector<std::string> files;   ///< copied into its data folder before the start
};

/// `kelvo-sim [--home DIR] [--route FILE] [--train FILE] [--locomotive] [--tail-unit ADDRESS] [--card-reader]
/// [--energy-meter] [--trace FILE] [--rows] SCRIPT`, or with two systems
/// `kelvo-sim --system NAME[=HOME] --system NAME[=HOME] [--add NAME=FILE]... [--route FILE] [--train FILE]
/// [--trace FILE] SCRIPT`, or the fault campaign: `kelvo-sim --faults SEED [--trace FILE] [SCRIPT]` and
/// `kelvo-sim --faults-from N --faults-count K [--jobs J] [SCRIPT]` (each with `--results FILE`, a line of JSON for
/// each seed), and `kelvo-sim --merge FILE...` of such files, where the script is the demo trip when none is
/// given; with `--tail-unit ADDRESS` its trips run on the locomotive with the train's tail unit, and with
/// `--system NAME --system NAME [--add NAME=FILE]... SCRIPT` they are trips of two systems.
struct SimOptions {
    std::optional<std::string> home;   ///< the installation to run in; a fresh copy of the demo without it
    std::optional<std::string> route;  ///< a route file to add to the installation (to both of two)
    std::optional<std::string> train;  ///< a train file to install as the own train's (of both of two)
    std::optional<std::string> trace;  ///< the CSV file to write; of two systems each writes its own
    /// Prints each row of the screen the first time it shows it, while the script plays.
    bool rows = false;
    std::vector<SystemOption> systems;  ///< none, or two
    /// The system drives the simulated locomotive on its CAN gateways in place of the stand's train emulator.
    bool locomotive = false;
    /// The address of the train's tail unit, laid behind a radio modem on the system's modem port; none: no unit.
    std::optional<int> tailUnit;
    /// The locomotive also carries the driver's card reader, the energy meter, on the system's own link.
    bool cardReader = false;
    bool energyMeter = false;
    std::string script;
    std::optional<std::uint64_t> faults;      ///< the seed of one faulted trip
    std::optional<std::uint64_t> faultsFrom;  ///< the first seed of a campaign
    std::uint64_t faultsCount = 1;            ///< the number of its trips
    unsigned jobs = 0;                        ///< trips at a time; 0: one for each processor
    /// The invariant to break on purpose (host/fault_trip.h), for the campaign's own tests.
    std::optional<std::string> breakage;
    /// The file to which each seed's result is appended, a line of JSON.
    std::optional<std::string> results;
    /// Results files to merge into the campaign's totals (no trip is driven).
    std::vector<std::string> merge;
};

/// The script of the demo trip, which the fault campaign drives when it is given none.
std::string demoTripScript();
/// The trace of one of two systems: its name before the extension ("trace.csv", "master": "trace.master.csv").
std::string systemTracePath(const std::string& trace, const std::string& system);

/// `kelvo-cab [--home DIR] [--script FILE]`
struct CabOptions {
    std::optional<std::string> home;    ///< the installation to run in; the cab's lasting copy of the demo without it
    std::optional<std::string> script;  ///< played before the keyboard is handed over
};

/// @throws UsageError, HelpRequested
SimOptions parseSimArguments(int argc, const char* const* argv);
CabOptions parseCabArguments(int argc, const char* const* argv);

/// Exit status of bad arguments, a bad script line or a broken installation.
constexpr int kExitUsage = 2;

/// Runs a host's body and turns what it throws into one line on the standard error and `kExitUsage` (help: the text
/// on the standard output and 0). @return the body's status otherwise
int guardedMain(std::string_view program, const std::function<int()>& body);

}  // namespace host
