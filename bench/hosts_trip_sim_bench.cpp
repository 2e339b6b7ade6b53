// The demo trip on simulated time: how many program seconds pass for each second of wall time while the whole
// system drives the demo line, in a fresh copy of the installed demo.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "host/console.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/runner.h"

namespace {

void DemoTrip(benchmark::State& state) {
    for (auto _ : state) {
        auto installation = host::Installation::freshDemoCopy();
        const auto script = host::readScript(std::string(KELVO_TRIPS_DIR) + "/demo.trip");
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(installation.programDirectory());
        std::optional<host::RunFailure> failure;
        double simulated = 0.0;
        const int results = ::dup(STDOUT_FILENO);  // the redirect keeps the standard output: the results need it back
        const auto begin = std::chrono::steady_clock::now();
        {
            host::ConsoleRedirect console("console.txt");
            host::LibraryCab cab;
            const host::RunningSystem system;
            const double start = cab.time();
            std::ostringstream printed;
            host::ScriptRunner runner(
                cab, [] { return true; }, printed);
            failure = runner.run(script);
            simulated = cab.time() - start;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        std::fflush(stdout);
        ::dup2(results, STDOUT_FILENO);
        ::close(results);
        std::filesystem::current_path(previous);
        state.SetIterationTime(wall);
        state.counters["program_s"] = simulated;
        state.counters["program_per_wall"] = simulated / wall;
        if (failure)
            state.SkipWithError(
                ("the trip failed at line " + std::to_string(failure->line.number) + ": " + failure->reason).c_str());
    }
}
// The system starts once in a process.
BENCHMARK(DemoTrip)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
