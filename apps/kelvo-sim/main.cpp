// kelvo-sim: the on-board system on simulated time, driven by a script. Without --home it runs in a fresh
// temporary copy of the installed demo, so that a run never changes an installation it was not given. It shows its
// progress on a terminal, ends with a summary and exits 0 only when every expectation of the script held.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>
#include <unistd.h>

#include "campaign.h"
#include "host/console.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/options.h"
#include "host/runner.h"
#include "host/timetable.h"
#include "host/trace.h"

namespace {

constexpr int kExitFailed = 1;         // an expectation did not hold
constexpr int kExitInterrupted = 130;  // Ctrl-C: the system is shut down and the temporary copy removed first
constexpr auto kProgressInterval = std::chrono::milliseconds(200);  // wall time between two progress lines

volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void onStopSignal(int) {
    gStopRequested = 1;
}

/// One line on the terminal, rewritten in place, at most every `kProgressInterval` of wall time. Wall time decides
/// only what is shown, never what the system does.
class Progress {
public:
    Progress(std::ostream& out, bool enabled) : _out(out), _enabled(enabled) {}
    void show(const host::TraceSample& s, const host::ScriptLine* line) {
        if (!_enabled) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - _last < kProgressInterval) return;
        _last = now;
        _out << fmt::format("\r  t {:8.0f} s   x {:9.0f} m   v {:5.1f} km/h   line {:<4}", s.t, s.x, s.v * 3.6,
                            line ? line->number : 0)
             << std::flush;
    }
    void end() {
        if (_enabled) _out << "\r" << std::string(72, ' ') << "\r" << std::flush;
    }

private:
    std::ostream& _out;
    bool _enabled;
    std::chrono::steady_clock::time_point _last{};
};

int run(const host::SimOptions& options) {
    const host::Script script = host::readScript(options.script);
    auto installation = options.home ? host::Installation::at(*options.home) : host::Installation::freshDemoCopy();
    if (options.route) installation.addRouteFile(*options.route);
    if (options.train) installation.installTrainFile(*options.train);

    std::optional<std::ofstream> traceFile;
    if (options.trace) {
        traceFile.emplace(*options.trace, std::ios::binary | std::ios::trunc);
        if (!*traceFile) throw host::InstallationError("cannot write the trace " + *options.trace);
    }
    std::optional<host::TraceWriter> trace;
    if (traceFile) trace.emplace(*traceFile);

    std::error_code ec;
    std::filesystem::current_path(installation.programDirectory(), ec);
    if (ec) throw host::InstallationError("cannot enter " + installation.programDirectory().string());

    host::ConsoleRedirect console("console.txt");
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    Progress progress(console.err(), ::isatty(console.terminalError()) == 1);
    host::TripSummarizer summary;
    host::TimetableLog timetable;
    host::SimulatedCab cab;
    std::optional<host::RunFailure> failure;
    host::TrainSummary train;
    {
        const host::RunningSystem system;
        host::ScriptRunner* runner = nullptr;
        const auto onTick = [&] {
            const auto sample = host::tripSample(cab);
            summary.add(sample);
            timetable.add(host::tripDayTime(), sample.x, sample.v, cab.stationInfoAhead(sample.x));
            if (trace) trace->add(sample);
            progress.show(sample, runner ? runner->currentLine() : nullptr);
            return gStopRequested == 0;
        };
        host::ScriptRunner player(cab, onTick, console.out());
        runner = &player;
        onTick();
        failure = player.run(script);
        progress.end();
        train = cab.train();
        timetable.reschedule([&](double x) { return cab.stationInfoAhead(x); });
        if (player.wasStopped()) console.err() << "kelvo-sim: interrupted\n";
        if (failure) {
            console.out() << fmt::format("{}:{}: {}\n  {}\n", script.name, failure->line.number, failure->reason,
                                         failure->line.text);
            host::printScreen(console.out(), cab.screen());
            if (const auto message = cab.latestMessage())
                console.out() << fmt::format("latest message, at {:.0f} s: {}\n", message->time, message->line);
        }
    }
    host::printSummary(console.out(), summary.summary());
    host::printTrain(console.out(), train);
    if (!timetable.visits().empty()) {
        console.out() << "stations:\n";
        host::printTimetable(console.out(), timetable.visits());
    }
    if (gStopRequested != 0) return kExitInterrupted;
    return failure ? kExitFailed : 0;
}

/// The fault campaign: one trip of a seed, its report on the terminal, or many, a line for each that failed.
int runFaults(const host::SimOptions& options) {
    const host::Script script = host::readScript(options.script);
    if (options.faults) {
        auto breakage = host::faults::Breakage::None;
        if (options.breakage) {
            const auto named = host::faults::breakageByName(*options.breakage);
            if (!named) throw host::UsageError("kelvo-sim: no invariant to break is called " + *options.breakage);
            breakage = *named;
        }
        const auto result = campaign::runSeed(*options.faults, script, options.trace, std::cout, breakage);
        return result.failed ? kExitFailed : 0;
    }
    const unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    return campaign::runSeeds(*options.faultsFrom, options.faultsCount, jobs, script, std::cout) == 0 ? 0 : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    return host::guardedMain("kelvo-sim", [&] {
        const auto options = host::parseSimArguments(argc, argv);
        return options.faults || options.faultsFrom ? runFaults(options) : run(options);
    });
}
