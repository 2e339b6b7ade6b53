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
    app.add_option("SCRIPT", options.script, "the script to play")->required()->check(CLI::ExistingFile);
    parse(app, argc, argv);
    return options;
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
