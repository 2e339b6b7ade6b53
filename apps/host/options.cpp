#include "host/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "host/installation.h"
#include "host/script.h"

namespace host {
namespace {

constexpr const char* kMoreInformation = "\nRun with --help for more information.";

/// An option that the host does not know is named as such: the parser would take its value for the script.
void refuseUnknownOptions(const CLI::App& app, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--") return;
        if (word.size() < 2 || word[0] != '-') continue;
        const std::string name(word.substr(0, word.find('=')));
        if (app.get_option_no_throw(name) == nullptr)
            throw UsageError(app.get_name() + ": unknown option " + name + kMoreInformation);
    }
}

void parse(CLI::App& app, int argc, const char* const* argv) {
    refuseUnknownOptions(app, argc, argv);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        throw HelpRequested(app.help());
    } catch (const CLI::ParseError& e) {
        throw UsageError(app.get_name() + ": " + e.what() + kMoreInformation);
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
    app.add_option("--home", options.home, "installation to run in (default: a fresh copy of the demo)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--route", options.route, "route file (.wd or .wdb) to add to the installation")
        ->check(CLI::ExistingFile);
    app.add_option("--train", options.train, "train file to install as the own train's (its consist and mass)")
        ->check(CLI::ExistingFile);
    app.add_option("--trace", options.trace, "CSV file of one row each program second");
    app.add_flag("--locomotive", options.locomotive,
                 "drive the simulated locomotive on its CAN gateways instead of the stand's train emulator");
    app.add_option("--tail-unit", options.tailUnit,
                   "ADDRESS: a tail brake unit with this address behind a radio modem on the system's modem port")
        ->check(CLI::Range(0, 65534));
    app.add_flag("--card-reader", options.cardReader,
                 "the locomotive carries the driver's card reader, a card inserted and its PIN accepted");
    app.add_flag("--energy-meter", options.energyMeter, "the locomotive carries the energy meter");
    std::vector<std::string> systems;
    std::vector<std::string> additions;
    // One value each time: the script, no longer required when the campaign runs the demo trip, must not be taken
    // for a system.
    app.add_option("--system", systems, "NAME[=HOME]: one of two systems on one clock (in HOME, or a fresh demo copy)")
        ->allow_extra_args(false);
    app.add_option("--add", additions, "NAME=FILE: a file for the data folder of the system NAME")
        ->allow_extra_args(false);
    auto* faults = app.add_option("--faults", options.faults, "drive one trip with the faults drawn from this seed");
    auto* from =
        app.add_option("--faults-from", options.faultsFrom, "the first seed of a fault campaign")->excludes(faults);
    app.add_option("--faults-count", options.faultsCount, "the number of trips of a fault campaign")
        ->needs(from)
        ->check(CLI::PositiveNumber);
    app.add_option("--jobs", options.jobs, "trips of a fault campaign at a time (default: one for each processor)")
        ->needs(from);
    app.add_option(
           "--break", options.breakage,
           "break the system on purpose so that this invariant fails (overspeed, stand, state, commands, resume, "
           "files, crash, hang, sanitizer, coupling, slave-command): the campaign's own test")
        ->needs(faults);
    app.add_option("--results", options.results, "append each seed's result to this file, a line of JSON");
    auto* merge = app.add_option("--merge", options.merge, "merge these results files into the campaign's totals")
                      ->check(CLI::ExistingFile)
                      ->excludes(faults)
                      ->excludes(from);
    auto* script =
        app.add_option("SCRIPT", options.script, "the script to play")->check(CLI::ExistingFile)->excludes(merge);
    parse(app, argc, argv);

    const auto usage = [&](const std::string& what) {
        return UsageError(app.get_name() + ": " + what + kMoreInformation);
    };
    for (const auto& given : systems) {
        SystemOption system;
        const auto at = given.find('=');
        system.name = given.substr(0, at);
        if (at != std::string::npos) system.home = given.substr(at + 1);
        if (system.name.empty() || system.name.find_first_of(" \t:\"") != std::string::npos)
            throw usage("a system's name is one word without a colon: \"" + system.name + "\"");
        for (const auto& other : options.systems)
            if (other.name == system.name) throw usage("two systems are named \"" + system.name + "\"");
        if (system.home && !std::filesystem::is_directory(*system.home))
            throw usage("--system " + given + ": no such folder");
        options.systems.push_back(std::move(system));
    }
    if (!options.systems.empty() && options.systems.size() != 2) throw usage("--system is given for two systems");
    if (!options.systems.empty() && options.home) throw usage("--home is for one system; two take --system NAME=HOME");
    for (const auto& given : additions) {
        const auto at = given.find('=');
        const std::string name = given.substr(0, at);
        const auto system = std::find_if(options.systems.begin(), options.systems.end(),
                                         [&](const SystemOption& s) { return s.name == name; });
        if (at == std::string::npos || system == options.systems.end())
            throw usage("--add " + given + ": no system is named \"" + name + "\"");
        if (!std::filesystem::is_regular_file(given.substr(at + 1))) throw usage("--add " + given + ": no such file");
        system->files.push_back(given.substr(at + 1));
    }
    if (!options.merge.empty()) {
        if (!options.systems.empty() || options.home || options.results)
            throw usage("--merge takes only the results files");
        return options;
    }
    if (options.results && !options.faults && !options.faultsFrom)
        throw usage("--results goes with --faults or --faults-from");
    const bool campaign = options.faults || options.faultsFrom;
    // The faulted trip of two systems lays the faults of their link, on the stand.
    if (options.tailUnit && campaign && !options.systems.empty())
        throw usage("--tail-unit is for the faulted trip of one system");
    // A faulted trip with a tail unit runs on the locomotive by itself.
    if (options.locomotive && campaign) throw usage("--locomotive is for a trip without faults");
    // On the stand the wizard gives the stand's own simulated tail unit.
    if (options.tailUnit && !options.locomotive && !campaign) throw usage("--tail-unit needs --locomotive");
    if ((options.cardReader || options.energyMeter) && !options.locomotive)
        throw usage("--card-reader and --energy-meter need --locomotive");
    if (campaign && (options.home || options.route || options.train))
        throw usage("a faulted trip runs in a fresh copy of the demo: no --home, --route or --train");
    if (campaign && std::ranges::any_of(options.systems, [](const SystemOption& s) { return s.home.has_value(); }))
        throw usage("the faulted trip of two systems runs in fresh copies of the demo: --system NAME");
    if (campaign && options.faultsFrom && options.trace) throw usage("--trace goes with --faults, one trip");
    if (script->count() == 0) {
        if (!campaign) throw usage("SCRIPT is required");
        if (!options.systems.empty()) throw usage("the faulted trip of two systems needs their SCRIPT");
        options.script = demoTripScript();
    }
    return options;
}

std::string demoTripScript() {
    return demoTrip().string();
}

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

int guardedMain(std::string_view program, const std::function<int()>& body) {
    try {
        return body();
    } catch (const HelpRequested& help) {
        std::cout << help.what();
        return 0;
    } catch (const UsageError& e) {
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
