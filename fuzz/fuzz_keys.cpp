// Random keys from the driver's keyboard, through the whole system on simulated time: a fresh copy of the demo is
// started once, the wizard leads to the driving screen, the pre-trip test passes and automatic driving takes the
// train away; from then on every input is a run of keys in the driver's mode while the train runs. No key sequence
// may crash the system, hang the user interface (its watchdog ends the program) or bring a missing language text
// ("ID" and a number) or an exception's text onto the screen.
//
// Each byte of an input is one key: the byte modulo 25 is the key code, the rest chooses how long the system has
// before the next key (0.1 to 1.1 s of program time, so that some keys replace an untaken one). The system keeps its
// state from one input to the next, as the cab does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "apps/wizard_script.h"
#include "host/console.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/runner.h"
#include "host/script.h"

namespace {

constexpr std::size_t kMaxKeysPerInput = 48;
constexpr int kKeyCodes = 25;              // 0 (no key) to 24
constexpr double kShortestGap = 0.1;       // s of program time after a key
constexpr double kGapStep = 0.1;           // s
constexpr std::size_t kReportEvery = 100;  // inputs between two progress lines on stderr

// From the cold start to a train under automatic driving: the wizard, the pre-trip test of brakes and traction, the
// start key.
const std::string kToARunningTrain = std::string(host::test::kThroughTheWizard) +
                                     std::string(host::test::kStartThePretripTest) + R"(expect "ПТ   ПРОЙДЕН" 120
expect "ТЯГИ ПРОЙДЕН" 120
key back back back
expect "НАЖМИТЕ ПУСК" 30
key start
until v > 5 120
)";

/// The running system, started on the first input and never shut down: the fuzzer ends the process.
struct System {
    System() {
        // The temporary copy goes when the fuzzer ends the process; the system, parked in its waits, stays.
        installation = new host::Installation(host::Installation::freshDemoCopy());
        std::filesystem::current_path(installation->programDirectory());
        // The library's console lines go to a file; the standard error comes back once the train runs, for the
        // sanitizers' and the fuzzer's reports.
        auto console = std::make_unique<host::ConsoleRedirect>("console.txt");
        running = new host::RunningSystem;
        std::ostringstream printed;
        host::ScriptRunner runner(
            cab, [] { return true; }, printed);
        if (const auto failure = runner.run(host::parseScript(kToARunningTrain, "start"))) {
            console->err() << "fuzz_keys: the start failed at line " << failure->line.number << ": " << failure->reason
                           << "\n";
            for (const auto& row : cab.screen()) console->err() << "  |" << row << "|\n";
            std::abort();
        }
    }

    /// The fuzzer ends the process with `exit` while the system's tasks wait in program time: the static objects
    /// that they use must not be destroyed under them. This handler, registered anew after every input so that it
    /// runs before the destructors of whatever the input created, removes the temporary copy and leaves at once.
    static void leaveAtExit() {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
            delete installation;
            std::_Exit(0);
        });
    }

    /// A screen text that no key may bring: a language text missing from the table, or an exception's text.
    void checkScreen() {
        static const std::regex missingText("ID[0-9]");
        for (const auto& row : cab.screen())
            if (std::regex_search(row, missingText) || row.find("EInvalidIdInMask") != std::string::npos ||
                row.find("exception") != std::string::npos) {
                std::cerr << "fuzz_keys: the screen shows a fault:\n";
                for (const auto& r : cab.screen()) std::cerr << "  |" << r << "|\n";
                __builtin_trap();
            }
    }

    static inline host::Installation* installation = nullptr;
    host::RunningSystem* running = nullptr;
    host::LibraryCab cab;
    std::size_t inputs = 0;
    std::size_t inputsMoving = 0;
};

}  // namespace

/// The system's tasks stay parked between inputs, and the leak check after an input finds what they hold in their
/// stacks, but not in the frames that the check of uses after return moves the locals of a suspended task to: with
/// that check on, every object a parked task holds in a local would be reported as leaked.
extern "C" const char* __asan_default_options() {
    return "detect_stack_use_after_return=0";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static System* system = new System;
    for (std::size_t i = 0; i < size && i < kMaxKeysPerInput; ++i) {
        system->cab.postKey(static_cast<ui::Key>(data[i] % kKeyCodes));
        system->cab.advance(kShortestGap + kGapStep * (data[i] / kKeyCodes));
        system->checkScreen();
    }
    System::leaveAtExit();
    ++system->inputs;
    if (system->cab.v() > host::kStandstill) ++system->inputsMoving;
    if (system->inputs % kReportEvery == 0)
        std::fprintf(stderr,
                     "fuzz_keys: %zu inputs, %zu ended with the train moving; t %.0f s, x %.0f m, v %.1f km/h\n",
                     system->inputs, system->inputsMoving, system->cab.time(), system->cab.x(), system->cab.v() * 3.6);
    return 0;
}
