// The demo trip on simulated time: how many program seconds pass for each second of wall time while the whole
// system drives the demo line, in a fresh copy of the installed demo, with the tasks as OS threads and as fibres
// side by side.
//
// With KELVO_BENCH_PROFILE=N each trip also takes a sampling profile of itself and prints, on the standard error,
// the share of the scheduler and the N functions that took the most processor time.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "host/console.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/runner.h"
#include "sampling_profile.h"

namespace {

/// What one trip measured: program and wall seconds, or why it failed.
struct TripFigures {
    double program = 0.0;
    double wall = 0.0;
    std::string failure;
};

/// Drives the demo trip in this process; the system starts once in a process.
TripFigures driveDemoTrip() {
    TripFigures figures;
    auto installation = host::Installation::freshDemoCopy();
    const auto script = host::readScript(std::string(KELVO_TRIPS_DIR) + "/demo.trip");
    std::filesystem::current_path(installation.programDirectory());
    std::optional<host::RunFailure> failure;
    const auto begin = std::chrono::steady_clock::now();
    {
        host::ConsoleRedirect console("console.txt");
        // The simulated cab, as kelvo-sim's: it reads the route's limits, so that `arrive` accepts a train that ran
        // on from the last station to the buffer stops behind it.
        host::SimulatedCab cab;
        const host::RunningSystem system;
        const double start = cab.time();
        std::ostringstream printed;
        host::ScriptRunner runner(
            cab, [] { return true; }, printed);
        failure = runner.run(script);
        figures.program = cab.time() - start;
    }
    figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (failure)
        figures.failure = "the trip failed at line " + std::to_string(failure->line.number) + ": " + failure->reason;
    return figures;
}

/// Simulated time's own share of a profile: its scheduler and the waits built on it (mutexes, conditions, clocks,
/// thread-local slots, fibre switches), and the futex calls of the C library that hand the baton between threads.
bool isScheduling(const std::string& name) {
    static const std::array<std::string_view, 9> kOwnParts = {
        "platform::Scheduler", "platform::fibre::", "platform::Mutex", "platform::CondVar", "platform::Thread",
        "platform::Deadline",  "platform::sim::",   "platform::Tls",   "platform::yield"};
    static const std::array<std::string_view, 5> kLibraryParts = {"futex", "pthread_mutex", "pthread_cond", "__lll_",
                                                                  "sched_yield"};
    // The scheduler makes its futex calls through syscall(), which nothing else here calls.
    if (name == "syscall") return true;
    return std::any_of(kOwnParts.begin(), kOwnParts.end(), [&](std::string_view p) { return name.starts_with(p); }) ||
           std::any_of(kLibraryParts.begin(), kLibraryParts.end(),
                       [&](std::string_view p) { return name.find(p) != std::string::npos; });
}

void printProfile(const char* scheduler, const bench::SamplingProfile& profile, std::size_t lines) {
    const auto entries = profile.entries();
    const double total = static_cast<double>(std::max<std::size_t>(profile.samples(), 1));
    std::size_t scheduling = 0;
    for (const auto& e : entries)
        if (isScheduling(e.name)) scheduling += e.samples;
    std::string report = fmt::format("profile of the trip on {}: {} samples over {:.2f} s of processor time\n",
                                     scheduler, profile.samples(), profile.processorSeconds());
    report += fmt::format("  {:5.1f} %  the scheduler and the waits on it\n", 100.0 * scheduling / total);
    for (std::size_t i = 0; i < entries.size() && i < lines; ++i)
        report += fmt::format("  {:5.1f} %  {}{}\n", 100.0 * entries[i].samples / total,
                              isScheduling(entries[i].name) ? "* " : "", entries[i].name.substr(0, 110));
    std::fputs(report.c_str(), stderr);
}

/// The trip in a child process whose simulation runs the tasks on the given scheduler ("threads" or "fibres").
TripFigures driveInChild(const char* scheduler) {
    int channel[2];
    if (pipe(channel) != 0) return {0, 0, "no pipe"};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        setenv("KELVO_SIM_SCHEDULER", scheduler, 1);
        const char* profiled = std::getenv("KELVO_BENCH_PROFILE");
        std::optional<bench::SamplingProfile> profile;
        if (profiled != nullptr) profile.emplace();
        const TripFigures figures = driveDemoTrip();
        if (profile) {
            profile->stop();
            printProfile(scheduler, *profile, static_cast<std::size_t>(std::max(1, std::atoi(profiled))));
        }
        char line[512];
        const int length =
            std::snprintf(line, sizeof line, "%.17g %.17g %s", figures.program, figures.wall, figures.failure.c_str());
        const bool written = length > 0 && write(channel[1], line, static_cast<std::size_t>(length)) == length;
        std::_Exit(written ? 0 : 1);
    }
    close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    TripFigures figures;
    std::istringstream in(text);
    if (!(in >> figures.program >> figures.wall) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {0, 0, std::string("the trip on ") + scheduler + " ended without its figures"};
    std::getline(in >> std::ws, figures.failure);
    return figures;
}

void DemoTrip(benchmark::State& state) {
    for (auto _ : state) {
        const TripFigures threads = driveInChild("threads");
        const TripFigures fibres = driveInChild("fibres");
        state.SetIterationTime(fibres.wall);
        state.counters["program_s"] = fibres.program;
        state.counters["threads_per_wall"] = threads.program / threads.wall;
        state.counters["fibres_per_wall"] = fibres.program / fibres.wall;
        state.counters["fibres/threads"] = (fibres.program / fibres.wall) / (threads.program / threads.wall);
        std::string failures;
        for (const auto& [name, f] : {std::pair{"threads", &threads}, {"fibres", &fibres}})
            if (!f->failure.empty()) failures += std::string(failures.empty() ? "" : "; ") + name + ": " + f->failure;
        if (!failures.empty()) state.SkipWithError(failures.c_str());
    }
}
// The time shown is the fibres' trip.
BENCHMARK(DemoTrip)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
