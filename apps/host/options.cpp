/*
 * Turns the command lines of the two hosts into option structures, and turns what a host's body
 * throws into a message and an exit status. For the simulator CLI11 first reads the words into
 * `SimOptions` and `SimWords`; `takeSystems` then builds the named systems from the raw words, and
 * `checkCombinations` refuses options that do not fit together and fills in the demo trip. Each
 * step relies on the one before it. A refusal leaves as a `UsageError`, which `guardedMain`
 * prints. The cab's two options need no step after the parse.
 */
#include "host/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <iostream>
#include <limits>

#include "host/installation.h"
#include "host/script.h"

namespace host {
namespace {

// Begins with a line break, so that it stands on a line of its own below the refusal it is added
// to.
constexpr const char* kMoreInformation = "\nRun with --help for more information.";

/// An option that the host does not know is named as such: the parser would take its value for the script. A
/// negative number is a value (no option's name begins with a digit), refused by its option's own check.
void refuseUnknownOptions(const CLI::App& app, int argc, const char* const* argv) {
    // Starts at 1 to pass over the program's name. Words are judged without knowing which of them
    // are values, so a separate value that begins with a dash and a letter is refused like an
    // option.
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        // What follows "--" is positional for the parser too, so a script whose name begins with a
        // dash can be given after it.
        if (word == "--") return;
        if (word.size() < 2 || word[0] != '-' || (word[1] >= '0' && word[1] <= '9')) continue;
        // "--home=demo" is looked up as "--home"; without an equals sign `find` gives npos and the
        // whole word is kept.
        const std::string name(word.substr(0, word.find('=')));
        if (app.get_option_no_throw(name) == nullptr)
            throw UsageError(app.get_name() + ": unknown option " + name + kMoreInformation);
    }
}

void parse(CLI::App& app, int argc, const char* const* argv) {
    refuseUnknownOptions(app, argc, argv);
    // CLI11 derives `CallForHelp` from `ParseError`, so its handler must come first. In the other
    // order --help would end as a usage error with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        throw HelpRequested(app.help());
    } catch (const CLI::ParseError& e) {
        throw UsageError(app.get_name() + ": " + e.what() + kMoreInformation);
    }
}

/// A whole decimal number from `min` (not negative) to `max`, refused with what is accepted: "must be at least 1,
/// got 0". The parser on its own would read "010" as octal, "-1" as the largest unsigned number and a number past the
/// end of its type as the type's largest, so the number goes on to it in plain decimal. @param description  for --help
template <class T>
CLI::Validator wholeNumber(T min, T max = std::numeric_limits<T>::max(), std::string description = "") {
    // The type's own largest value stands for "no upper limit". 0 to 65534 as int reads "from 0 to
    // 65534"; a minimum of 1 alone reads "at least 1".
    const bool bounded = max != std::numeric_limits<T>::max();
    const std::string range = bounded ? fmt::format("from {} to {}", min, max) : fmt::format("at least {}", min);
    const std::string notANumber = bounded    ? "must be a whole number " + range
                                   : min == 0 ? std::string("must be a whole number")
                                              : "must be a whole number of " + range;
    // The lambda holds its limits and texts by copy, because the validator outlives this call. It
    // rewrites the text in place, so an option must take it through `transform()`: with `check()`
    // the rewritten text would be dropped and the parser would read the raw word.
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            // The sign is parted from the digits so that "-5" is refused as out of range and not
            // as something other than a number. A plus sign is no digit and is refused.
            const bool negative = text.starts_with('-');
            const std::string_view digits = std::string_view(text).substr(negative ? 1 : 0);
            if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
                return notANumber + ", got " + text;
            std::uint64_t value = 0;
            // On overflow `from_chars` leaves `value` at 0, so the error code has to be kept
            // beside it. Without it a number of thirty digits would pass for 0.
            const bool pastItsType = std::from_chars(digits.data(), digits.data() + digits.size(), value).ec ==
                                     std::errc::result_out_of_range;
            // With 0 to 65534, "70000" is too large and "-5" too small; both are told the range.
            const bool tooLarge = !negative && (pastItsType || value > static_cast<std::uint64_t>(max));
            const bool tooSmall = negative ? value != 0 || pastItsType : value < static_cast<std::uint64_t>(min);
            // Without an upper limit the range reads only "at least N", which would not explain
            // this refusal, so the type's largest value is named instead.
            if (tooLarge && !bounded) return fmt::format("must be at most {}, got {}", max, text);
            if (tooLarge || tooSmall) return fmt::format("must be {}, got {}", range, text);
            // "010" goes on as "10", which the parser can no longer read as octal.
            text = std::to_string(value);
            return {};
        },
        std::move(description));
}

/// The words of kelvo-sim's command line that the checks after the parse turn into `SimOptions`.
struct SimWords {
    std::vector<std::string> systems;    ///< NAME[=HOME] of each --system
    std::vector<std::string> additions;  ///< NAME=FILE of each --add
    // Belongs to the `CLI::App`, so it is good only while that lives. Its count tells after the
    // parse whether a script was given.
    CLI::Option* script = nullptr;
};

UsageError usageError(const CLI::App& app, const std::string& what) {
    return UsageError(app.get_name() + ": " + what + kMoreInformation);
}

/// kelvo-sim's options, read into `options` and `words` (which must stay where they are until the parse).
void declareSimOptions(CLI::App& app, SimOptions& options, SimWords& words) {
    app.add_option("--home", options.home, "installation to run in (default: a fresh copy of the demo)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--route", options.route, "route file (.wd or .wdb) to add to the installation")
        ->check(CLI::ExistingFile);
    app.add_option("--train", options.train, "train file to install as the own train's (its consist and mass)")
        ->check(CLI::ExistingFile);
    // Has no check for an existing file, unlike the options that are read: this one is written.
    app.add_option("--trace", options.trace, "CSV file of one row each program second");
    app.add_flag("--rows", options.rows, "print each row of the screen the first time it shows, as the script plays");
    app.add_flag("--locomotive", options.locomotive,
                 "drive the simulated locomotive on its CAN gateways instead of the stand's train emulator");
    app.add_option("--tail-unit", options.tailUnit,
                   "ADDRESS: a tail brake unit with this address behind a radio modem on the system's modem port")
        ->transform(wholeNumber(0, 65534, "INT in [0 - 65534]"));
    app.add_flag("--card-reader", options.cardReader,
                 "the locomotive carries the driver's card reader, a card inserted and its PIN accepted");
    app.add_flag("--energy-meter", options.energyMeter, "the locomotive carries the energy meter");
    // One value each time: the script, no longer required when the campaign runs the demo trip, must not be taken
    // for a system.
    app.add_option("--system", words.systems,
                   "NAME[=HOME]: one of two systems on one clock (in HOME, or a fresh demo copy)")
        ->allow_extra_args(false);
    app.add_option("--add", words.additions, "NAME=FILE: a file for the data folder of the system NAME")
        ->allow_extra_args(false);
    // `excludes` works in both directions in CLI11, so naming --faults on --faults-from below is
    // enough to refuse the pair in either order.
    auto* faults = app.add_option("--faults", options.faults, "drive one trip with the faults drawn from this seed")
                       ->transform(wholeNumber<std::uint64_t>(0));
    auto* from = app.add_option("--faults-from", options.faultsFrom, "the first seed of a fault campaign")
                     ->excludes(faults)
                     ->transform(wholeNumber<std::uint64_t>(0));
    // Without this option the count stays at the default of 1, so --faults-from alone is a
    // campaign of one trip.
    app.add_option("--faults-count", options.faultsCount, "the number of trips of a fault campaign")
        ->needs(from)
        ->transform(wholeNumber<std::uint64_t>(1, std::numeric_limits<std::uint64_t>::max(), "POSITIVE"));
    app.add_option("--jobs", options.jobs, "trips of a fault campaign at a time (default: one for each processor)")
        ->needs(from)
        ->transform(wholeNumber(0u));
    // Needs --faults, which excludes --faults-from, so an invariant can be broken in a single trip
    // but not in a campaign of many.
    app.add_option(
           "--break", options.breakage,
           "break the system on purpose so that this invariant fails (overspeed, stand, state, commands, resume, "
           "files, crash, hang, sanitizer, coupling, slave-command, \"silent writes\", \"silent damage\", "
           "\"silent restore\", \"hidden screen\"): the campaign's own test")
        ->needs(faults);
    app.add_option("--results", options.results, "append each seed's result to this file, a line of JSON");
    auto* merge = app.add_option("--merge", options.merge, "merge these results files into the campaign's totals")
                      ->check(CLI::ExistingFile)
                      ->excludes(faults)
                      ->excludes(from);
    // Not marked as required, because a merge and a fault campaign do without it;
    // `checkCombinations` refuses its absence elsewhere.
    words.script =
        app.add_option("SCRIPT", options.script, "the script to play")->check(CLI::ExistingFile)->excludes(merge);
}

/// The two systems of --system and the files that --add gives each.
void takeSystems(const CLI::App& app, const SimWords& words, SimOptions& options) {
    for (const auto& given : words.systems) {
        SystemOption system;
        // Only the first equals sign parts name from folder, so the folder's own name may hold
        // others: "a=x=y" gives the name "a" and the home "x=y". Without the sign `home` stays
        // unset.
        const auto at = given.find('=');
        system.name = given.substr(0, at);
        if (at != std::string::npos) system.home = given.substr(at + 1);
        if (system.name.empty() || system.name.find_first_of(" \t:\"") != std::string::npos)
            throw usageError(app, "a system's name is one word without a colon: \"" + system.name + "\"");
        // Compares with the systems already taken, which keeps the names unique. The search for
        // the system of an --add below relies on that.
        for (const auto& other : options.systems)
            if (other.name == system.name) throw usageError(app, "two systems are named \"" + system.name + "\"");
        // Checked here and not by the parser's `ExistingDirectory`, which would see the name and
        // the equals sign as part of the path.
        if (system.home && !std::filesystem::is_directory(*system.home))
            throw usageError(app, "--system " + given + ": no such folder");
        options.systems.push_back(std::move(system));
    }
    // None is the ordinary run of one system; one or three are refused.
    if (!options.systems.empty() && options.systems.size() != 2)
        throw usageError(app, "--system is given for two systems");
    if (!options.systems.empty() && options.home)
        throw usageError(app, "--home is for one system; two take --system NAME=HOME");
    // Runs after all systems are taken, so --add may stand before its --system on the command
    // line. Without any --system no name matches and each --add is refused.
    for (const auto& given : words.additions) {
        const auto at = given.find('=');
        const std::string name = given.substr(0, at);
        const auto system = std::find_if(options.systems.begin(), options.systems.end(),
                                         [&](const SystemOption& s) { return s.name == name; });
        // A word without an equals sign is refused here, before `at + 1` is used below to cut out
        // the file.
        if (at == std::string::npos || system == options.systems.end())
            throw usageError(app, "--add " + given + ": no system is named \"" + name + "\"");
        if (!std::filesystem::is_regular_file(given.substr(at + 1)))
            throw usageError(app, "--add " + given + ": no such file");
        system->files.push_back(given.substr(at + 1));
    }
}

/// Refuses the options that do not go together; a campaign given no script drives the demo trip.
void checkCombinations(const CLI::App& app, bool scriptGiven, SimOptions& options) {
    // The seeds of a campaign end at the largest one: past it they would begin again at 0.
    constexpr auto kLastSeed = std::numeric_limits<std::uint64_t>::max();
    // Compares differences, because the sum of seed and count could itself wrap. From seed
    // 18446744073709551610 five seeds follow, so 6 trips pass (5 > 5 is false) and 7 are refused.
    // The `+ 1` in the message cannot wrap to 0: with first seed 0 the condition is never true.
    if (options.faultsFrom && options.faultsCount - 1 > kLastSeed - *options.faultsFrom)
        throw usageError(app,
                         fmt::format("--faults-count: must be at most {} from seed {} on, got {}",
                                     kLastSeed - *options.faultsFrom + 1, *options.faultsFrom, options.faultsCount));
    // Either of two options will do, which `needs` on the option could not say, so it is checked
    // by hand.
    if (options.results && !options.faults && !options.faultsFrom)
        throw usageError(app, "--results goes with --faults or --faults-from");
    // Covers the single faulted trip of --faults as well as the many of --faults-from.
    const bool campaign = options.faults || options.faultsFrom;
    // The faulted trip of two systems lays the faults of their link, on the stand.
    if (options.tailUnit && campaign && !options.systems.empty())
        throw usageError(app, "--tail-unit is for the faulted trip of one system");
    // A faulted trip with a tail unit runs on the locomotive by itself.
    if (options.locomotive && campaign) throw usageError(app, "--locomotive is for a trip without faults");
    // On the stand the wizard gives the stand's own simulated tail unit.
    if (options.tailUnit && !options.locomotive && !campaign) throw usageError(app, "--tail-unit needs --locomotive");
    // Since --locomotive is already refused with faults, these two cannot be had in a faulted trip
    // either.
    if ((options.cardReader || options.energyMeter) && !options.locomotive)
        throw usageError(app, "--card-reader and --energy-meter need --locomotive");
    if (campaign && (options.home || options.route || options.train))
        throw usageError(app, "a faulted trip runs in a fresh copy of the demo: no --home, --route or --train");
    if (campaign && std::ranges::any_of(options.systems, [](const SystemOption& s) { return s.home.has_value(); }))
        throw usageError(app, "the faulted trip of two systems runs in fresh copies of the demo: --system NAME");
    if (campaign && options.faultsFrom && options.trace) throw usageError(app, "--trace goes with --faults, one trip");
    // Only a campaign of one system falls back on the demo trip; an ordinary run and a trip of two
    // systems must name their script.
    if (!scriptGiven) {
        if (!campaign) throw usageError(app, "SCRIPT is required");
        if (!options.systems.empty()) throw usageError(app, "the faulted trip of two systems needs their SCRIPT");
        options.script = demoTripScript();
    }
}

}  // namespace

SimOptions parseSimArguments(int argc, const char* const* argv) {
    CLI::App app("Drives the on-board system on simulated time, as a script says.", "kelvo-sim");
    app.footer(
        "Exit status: 0 every expectation of the script held; 1 one did not; 2 bad arguments, a bad script "
        "line or a broken installation (the system did not start or did not load its route); 86 no thread "
        "could run again; 130 Ctrl-C.\nThe options, the script language and the trips: docs/hosts.md.");
    SimOptions options;
    // The parser writes through references into both structures, so they are made before the
    // options are declared.
    SimWords words;
    declareSimOptions(app, options, words);
    parse(app, argc, argv);
    // Must come before `checkCombinations`, which reads `options.systems`.
    takeSystems(app, words, options);
    // Returns before the combinations are checked, since those would ask for a SCRIPT, which a
    // merge does not take.
    if (!options.merge.empty()) {
        if (!options.systems.empty() || options.home || options.results)
            throw usageError(app, "--merge takes only the results files");
        return options;
    }
    checkCombinations(app, words.script->count() != 0, options);
    return options;
}

std::string demoTripScript() {
    return demoTrip().string();
}

// Only the last extension is set aside and put back: "run.1.csv" with "master" gives
// "run.1.master.csv", and "trace" without an extension gives "trace.master". The folder part stays
// as it is.
std::string systemTracePath(const std::string& trace, const std::string& system) {
    std::filesystem::path path(trace);
    const auto extension = path.extension();
    path.replace_extension();
    path += "." + system;
    path += extension;
    return path.string();
}

CabOptions parseCabArguments(int argc, const char* const* argv) {
    CLI::App app("The cab of the on-board system in a terminal.", "kelvo-cab");
    app.footer(
        "Exit status: 0 after q or Ctrl-C; 2 bad arguments, a bad script, no terminal or a broken "
        "installation.\nThe keys, the screen and the status lines: docs/hosts.md.");
    CabOptions options;
    app.add_option("--home", options.home,
                   "installation to run in (default: the cab's own copy of the demo, kept between runs)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--script", options.script, "script to play before the keyboard is handed over")
        ->check(CLI::ExistingFile);
    parse(app, argc, argv);
    return options;
}

// The handlers run from the particular to the general: `HelpRequested` and `UsageError` are
// runtime errors too, and the last handler would catch them if it stood first. An exception of
// none of these types passes on to the caller.
int guardedMain(std::string_view program, const std::function<int()>& body) {
    try {
        return body();
    } catch (const HelpRequested& help) {
        std::cout << help.what();
        return 0;
    } catch (const UsageError& e) {
        // Printed without the program's name, which the message already begins with; the handlers
        // below add it.
        std::cerr << e.what() << '\n';
    } catch (const ScriptError& e) {
        std::cerr << program << ": " << e.what() << '\n';
    } catch (const InstallationError& e) {
        std::cerr << program << ": " << e.what() << '\n';
    } catch (const std::runtime_error& e) {
        std::cerr << program << ": " << e.what() << '\n';
    }
    return kExitUsage;
}

}  // namespace host
