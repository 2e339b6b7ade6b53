#include "host/options.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "host/installation.h"
#include "host/script.h"

namespace host {
namespace {

void parse(CLI::App& app, int argc, const char* const* argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        throw HelpRequested(app.help());
    } catch (const CLI::ParseError& e) {
        throw UsageError(app.get_name() + ": " + e.what() + "\nRun with --help for more information.");
    }
}

}  // namespace

SimOptions parseSimArguments(int argc, const char* const* argv) {
    CLI::App app("Drives the on-board system on simulated time, as a script says.", "kelvo-sim");
    SimOptions options;
    app.add_option("--home", options.home, "installation to run in (default: a fresh copy of the demo)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--route", options.route, "route file (.wd or .wdb) to add to the installation")
        ->check(CLI::ExistingFile);
    app.add_option("--train", options.train, "train file to install as the own train's (its consist and mass)")
        ->check(CLI::ExistingFile);
    app.add_option("--trace", options.trace, "CSV file of one row each program second");
    auto* faults = app.add_option("--faults", options.faults, "drive one trip with the faults drawn from this seed");
    auto* from =
        app.add_option("--faults-from", options.faultsFrom, "the first seed of a fault campaign")->excludes(faults);
    app.add_option("--faults-count", options.faultsCount, "the number of trips of a fault campaign")
        ->needs(from)
        ->check(CLI::PositiveNumber);
    app.add_option("--jobs", options.jobs, "trips of a fault campaign at a time (default: one for each processor)")
        ->needs(from);
    app.add_option("--break", options.breakage,
                   "break the system on purpose so that this invariant fails (overspeed, stand, commands, resume, "
                   "files, crash, hang, sanitizer): the campaign's own test")
        ->needs(faults);
    auto* script = app.add_option("SCRIPT", options.script, "the script to play")->check(CLI::ExistingFile);
    parse(app, argc, argv);
    const bool campaign = options.faults || options.faultsFrom;
    if (campaign && (options.home || options.route || options.train))
        throw UsageError("kelvo-sim: a faulted trip runs in a fresh copy of the demo: no --home, --route or --train");
    if (campaign && options.faultsFrom && options.trace)
        throw UsageError("kelvo-sim: --trace goes with --faults, one trip");
    if (script->count() == 0) {
        if (!campaign) throw UsageError("kelvo-sim: SCRIPT is required\nRun with --help for more information.");
        options.script = demoTripScript();
    }
    return options;
}

std::string demoTripScript() {
    return KELVO_DEMO_TRIP;
}

CabOptions parseCabArguments(int argc, const char* const* argv) {
    CLI::App app("The cab of the on-board system in a terminal.", "kelvo-cab");
    CabOptions options;
    app.add_option("--home", options.home, "installation to run in (default: the installed demo)")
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
