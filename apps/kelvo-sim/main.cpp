// kelvo-sim: the on-board system on simulated time, driven by a script. Without --home it runs in a fresh
// temporary copy of the installed demo, so that a run never changes an installation it was not given. It shows its
// progress on a terminal, ends with a summary and exits 0 only when every expectation of the script held. With
// two --system options it runs two systems on one clock, each in a process of its own, and prints the summary of
// each when both have ended. With --faults it drives trips with faults drawn from a seed (campaign.h).
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <fmt/format.h>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <variant>

#include "campaign.h"
#include "host/console.h"
#include "host/ground_link.h"
#include "host/installation.h"
#include "host/library_cab.h"
#include "host/link_log.h"
#include "host/locomotive_rig.h"
#include "host/options.h"
#include "host/runner.h"
#include "host/screen_text.h"
#include "host/sim_pair.h"
#include "host/start_failure.h"
#include "host/tail_unit_rig.h"
#include "host/temporary_folder.h"
#include "host/timetable.h"
#include "host/trace.h"
#include "integrator/train/train.h"
#include "rig/panel_units.h"
#include "seed_results.h"

namespace {

constexpr int kExitFailed = 1;         // an expectation did not hold
constexpr int kExitInterrupted = 130;  // Ctrl-C: the system is shut down and the temporary copy removed first
constexpr int kExitDeadlock = 86;      // the simulated clock found no thread that could ever run again
constexpr auto kProgressInterval = std::chrono::milliseconds(200);  // wall time between two progress lines
// Wall time between two writes of a system's part of the progress of two: well within a line's interval, since an
// hour of program time can pass in a second.
constexpr auto kProgressWriteInterval = std::chrono::milliseconds(20);

// Columns of the progress line of two systems: one less than a terminal's 80, where a full line would wrap.
constexpr int kPairProgressColumns = 79;

volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void onStopSignal(int) {
    gStopRequested = 1;
}

/// Where a system of two leaves its progress for the other, which shows both on one line.
struct PairProgress {
    std::string name;
    std::filesystem::path own;    ///< written by this system
    std::filesystem::path other;  ///< written by the other
};

/// One line on the terminal, rewritten in place, at most every `kProgressInterval` of wall time. Of two systems, each
/// leaves its part in a file and the first shows both. Wall time decides only what is shown, never what the system
/// does.
class Progress {
public:
    Progress(std::ostream& out, bool enabled, std::optional<PairProgress> pair = std::nullopt)
        : _out(out), _enabled(enabled), _pair(std::move(pair)) {}
    void show(const host::TraceSample& s, const host::ScriptLine* line) {
        if (!_enabled && !_pair) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - _last < (_pair ? kProgressWriteInterval : kProgressInterval)) return;
        _last = now;
        if (!_pair) {
            _print(fmt::format("  t {:8.0f} s   x {:9.0f} m   v {:5.1f} km/h   line {:<4}", s.t, s.x, s.v * 3.6,
                               line ? line->number : 0));
            return;
        }
        // Both on one line of an 80-column terminal: the clock they share once, each system's place, speed and
        // script line in short, and what a long name or a long way leaves over cut off.
        const std::string own = fmt::format("{} {:.2f} km {:.1f} km/h line {}", _pair->name, s.x / 1000.0, s.v * 3.6,
                                            line ? line->number : 0);
        std::ofstream(_pair->own, std::ios::binary | std::ios::trunc) << own;
        if (!_enabled || now - _lastShown < kProgressInterval) return;
        _lastShown = now;
        std::string other;
        std::getline(std::ifstream(_pair->other, std::ios::binary), other);
        _print(host::fitted(fmt::format("  {:.0f} s  {}", s.t, own) + (other.empty() ? "" : " | " + other),
                            kPairProgressColumns));
    }
    /// Clears the line, so that what is printed next starts on a line of its own.
    void end() {
        if (_shownWidth == 0) return;
        _out << "\r" << std::string(_shownWidth, ' ') << "\r" << std::flush;
        _shownWidth = 0;
    }

private:
    void _print(const std::string& text) {
        // A shorter line than the last must blank what is left of it.
        const std::size_t width = std::max(text.size(), _shownWidth);
        _out << "\r" << text << std::string(width - text.size(), ' ') << std::flush;
        _shownWidth = width;
    }

    std::ostream& _out;
    bool _enabled;
    std::optional<PairProgress> _pair;
    std::size_t _shownWidth = 0;
    std::chrono::steady_clock::time_point _last{};
    std::chrono::steady_clock::time_point _lastShown{};
};

/// The report's stream: it ends the progress line before it writes, so that a screen that the script prints does
/// not run on from the progress line.
class AfterProgress final : public std::ostream {
public:
    AfterProgress(std::ostream& target, Progress& progress) : std::ostream(&_buffer), _buffer(target, progress) {}

private:
    class Buffer final : public std::streambuf {
    public:
        Buffer(std::ostream& target, Progress& progress) : _target(target), _progress(progress) {}

    protected:
        int_type overflow(int_type c) override {
            if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
            _progress.end();
            return _target.rdbuf()->sputc(traits_type::to_char_type(c));
        }
        std::streamsize xsputn(const char* data, std::streamsize size) override {
            _progress.end();
            return _target.rdbuf()->sputn(data, size);
        }
        int sync() override { return _target.rdbuf()->pubsync(); }

    private:
        std::ostream& _target;
        Progress& _progress;
    };
    Buffer _buffer;
};

/// An expectation of one of the service menus ("Отладка", "Эмуляция" and what lies below them) that failed in a home
/// without "DEBUG.ini", which opens them: the main menu does not offer them there.
bool needsServiceMenus(const host::RunFailure& failure) {
    const auto* expect = std::get_if<host::ExpectCommand>(&failure.line.command);
    if (expect == nullptr) return false;
    const bool serviceMenu =
        std::ranges::any_of(std::array<std::string_view, 2>{"Отладка", "Эмуляция"},
                            [&](std::string_view title) { return expect->text.starts_with(title); });
    std::error_code ec;
    return serviceMenu && !std::filesystem::exists("../data/DEBUG.ini", ec);
}

/// The system would drive its default train in place of a file that it refuses: that is no trip of the train asked
/// for. @throws host::InstallationError with the cause and the line
void checkTrainFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw host::InstallationError("cannot read the train file " + file);
    std::ostringstream content;
    content << in.rdbuf();  // an empty file sets the fail bit, and is refused below
    if (const auto refusal = CTrain::checkText(content.str()))
        throw host::InstallationError(host::trainFileRefusal(file, {refusal->cause, refusal->line}));
}

/// One system and where it runs: alone, or as one of two on one clock.
struct SystemRun {
    std::optional<std::string> home;
    std::vector<std::string> files;
    std::optional<std::string> trace;
    /// Of two systems: its name, the other, and where its report goes (the supervisor prints both at the end).
    std::string name;
    host::Peer* peer = nullptr;
    std::ostream* report = nullptr;
    /// Of two systems: where each leaves its progress; the first shows both.
    std::optional<PairProgress> progress;
};

/// The home the system runs in, with the files and the equipment's settings that the options add to it.
host::Installation prepareInstallation(const host::SimOptions& options, const SystemRun& how) {
    auto installation = how.home ? host::Installation::at(*how.home) : host::Installation::freshDemoCopy();
    if (options.route) installation.addRouteFile(*options.route);
    if (options.train) {
        checkTrainFile(*options.train);
        installation.installTrainFile(*options.train);
    }
    for (const auto& file : how.files) installation.addDataFile(file);
    if (options.tailUnit) host::TailUnitRig::install(installation.home() / "data");
    if (options.locomotive) host::installLocomotiveLinks(installation.home() / "data");
    return installation;
}

/// The trace file, if one is asked for: opened before the program folder is entered, where its path leads from.
std::optional<std::ofstream> openTrace(const SystemRun& how) {
    std::optional<std::ofstream> file;
    if (!how.trace) return file;
    file.emplace(*how.trace, std::ios::binary | std::ios::trunc);
    if (!*file) throw host::InstallationError("cannot write the trace " + *how.trace);
    return file;
}

void enterProgramDirectory(const host::Installation& installation) {
    std::error_code ec;
    std::filesystem::current_path(installation.programDirectory(), ec);
    if (ec) throw host::InstallationError("cannot enter " + installation.programDirectory().string());
}

/// What the trip records at every tick for the report.
/// The rows of the screen printed so far under --rows: each is printed once, the first time the screen shows it.
class ShownRows {
public:
    void print(std::ostream& out, const std::array<std::string, host::kScreenRows>& screen) {
        for (const auto& row : screen)
            if (_printed.insert(row).second) out << "  |" << row << "|\n";
    }

private:
    std::set<std::string> _printed;
};

struct TripRecords {
    host::TraceWriter* trace = nullptr;  ///< none without --trace
    ShownRows* rows = nullptr;           ///< none without --rows
    host::TripSummarizer summary{host::tripLimitAt, host::tripBrakingDistance};
    host::TimetableLog timetable;
    host::LinkLog link;
};

/// The equipment around the system: the locomotive on its gateways and the tail unit on the air are there before the
/// system starts, which connects to the gateways and finds the unit as its configured one. The members go in the
/// reverse order of their making: on the locomotive the modem is one more node on its main link, and goes before
/// the locomotive does.
struct Rigs {
    Rigs(const host::SimOptions& options, const host::Installation& installation, bool withGround) {
        if (options.locomotive) {
            locomotive.emplace(installation.home() / "data", std::nullopt);
            locomotiveCab.emplace(locomotive->loco);
        }
        if (options.cardReader || options.energyMeter) {
            panel.emplace(locomotive->bus, options.cardReader, options.energyMeter);
            panel->start();
        }
        if (options.tailUnit) {
            tail.emplace(*options.tailUnit);
            cab().setTailUnit(&*tail);
        }
        if (withGround && locomotive)
            ground.emplace(locomotive->bus);
        else if (withGround)
            ground.emplace();
    }
    host::SimulatedCab& cab() { return locomotiveCab ? *locomotiveCab : standCab; }

    std::optional<host::LocomotiveRig> locomotive;
    std::optional<host::LocomotiveCab> locomotiveCab;
    host::SimulatedCab standCab;
    std::optional<rig::PanelUnits> panel;
    std::optional<host::TailUnitRig> tail;
    std::optional<host::GroundLinkRig> ground;
};

/// How the script ended, taken while the system still ran.
struct ScriptEnd {
    std::optional<host::RunFailure> failure;
    host::TrainSummary train;
    bool timetableStarted = false;
    bool slave = false;
    std::string peerEnd;
};

/// The failed line, and the screen and the latest message as the system showed them then.
void printFailure(std::ostream& out, const host::Script& script, const host::RunFailure& failure,
                  host::SimulatedCab& cab) {
    out << fmt::format("{}:{}: {}\n  {}\n", script.name, failure.line.number, failure.reason, failure.line.text);
    host::printScreen(out, cab.screen());
    if (const auto message = cab.latestMessage())
        out << fmt::format("latest message, at {:.0f} s: {}\n", message->time, message->line);
    if (needsServiceMenus(failure))
        out << "The service menus (\"Отладка\" and what lies below it) open only with \"DEBUG.ini\" in the "
               "data folder: run in a home that has trips/switches/DEBUG.ini there (--home).\n";
}

/// Of two systems: the link to the other never reached its work mode, and the settings put it on a port that cannot
/// reach the other (the demo's own settings leave it on the empty device). Asked while the system runs.
bool partnerOutOfReach(const host::Script& script, const SystemRun& how, const host::LinkLog& link) {
    constexpr int kSerialPort = 0;
    constexpr int kDatagrams = 2;
    const auto kind = host::tripPartnerPortKind();
    if (how.peer == nullptr || !kind || link.everInWorkMode() || *kind == kDatagrams) return false;
    const bool cabled = std::ranges::any_of(script.lines, [](const host::ScriptLine& line) {
        return std::holds_alternative<host::CableCommand>(line.command);
    });
    return !(*kind == kSerialPort && cabled);
}

void printPartnerOutOfReach(std::ostream& out, const SystemRun& how) {
    out << fmt::format(
        "The link to the other system never reached its work mode, and the settings of {} leave it on no port that "
        "the other can reach (\"PrimaryChannelCOMType\" of section \"RT\" is {}; two systems on one machine talk "
        "over UDP, 2, or over a serial port, 0, that a \"cable\" line joins): the pair's settings are missing. Give "
        "each system its own with --add NAME=FILE: trips/pair/master/_param.swp and trips/pair/slave/_param.swp for "
        "distributed traction, those of trips/virtual/ for virtual coupling.\n",
        how.name, host::tripPartnerPortKind().value_or(0));
}

/// Starts the system, plays the script on it, recording every tick, and stops the system again.
ScriptEnd playScript(const host::Script& script, const SystemRun& how, Rigs& rigs, TripRecords& records,
                     Progress& progress, std::ostream& out, std::ostream& err) {
    host::SimulatedCab& cab = rigs.cab();
    const host::RunningSystem system;
    host::ScriptRunner* runner = nullptr;
    const auto onTick = [&] {
        if (rigs.tail) rigs.tail->couple(rigs.locomotive->loco);
        const auto sample = rigs.locomotiveCab ? host::locomotiveSample(*rigs.locomotiveCab, rigs.locomotive->loco)
                                               : host::tripSample(cab);
        records.summary.add(sample);
        records.timetable.add(host::tripDayTime(), sample.x, sample.v, cab.stationInfoAhead(sample.x));
        if (records.trace) records.trace->add(sample);
        if (records.rows) records.rows->print(out, cab.screen());
        records.link.add(sample.t, host::tripLinkState());
        progress.show(sample, runner ? runner->currentLine() : nullptr);
        return gStopRequested == 0;
    };
    host::ScriptRunner player(cab, onTick, out);
    if (how.peer != nullptr) player.pairWith(*how.peer, how.name);
    if (rigs.ground) player.withGroundServer(*rigs.ground);
    runner = &player;
    onTick();
    ScriptEnd end;
    end.failure = player.run(script);
    progress.end();
    end.train = cab.train();
    end.train.source = host::tripTrainSource();
    end.train.refusal = host::tripTrainRefusal();
    end.peerEnd = player.peerEnd();
    records.timetable.reschedule([&](double x) { return cab.stationInfoAhead(x); });
    end.timetableStarted = host::tripTimetableStarted();
    end.slave = host::tripOnASlave();
    if (player.wasStopped()) err << "kelvo-sim: interrupted\n";
    if (end.failure) {
        printFailure(out, script, *end.failure, cab);
        if (partnerOutOfReach(script, how, records.link)) printPartnerOutOfReach(out, how);
    }
    return end;
}

/// The summary of the trip: its speeds, the train, the link, the stations and the ground server's reports.
void printReport(std::ostream& out, const host::SimOptions& options, const TripRecords& records, const ScriptEnd& end,
                 const Rigs& rigs) {
    if (!end.peerEnd.empty()) out << "stopped: " << end.peerEnd << "\n";
    host::printSummary(out, records.summary.summary());
    host::printTrain(out, end.train, options.train);
    records.link.print(out);
    const auto& visits = records.timetable.visits();
    if (!visits.empty()) {
        // The timetable has its start when the train sets off from its first station; a slave never sets it.
        out << (end.timetableStarted ? "stations:\n"
                : end.slave ? "stations (no deviations: the timetable never had its start here, as on a slave):\n"
                            : "stations (no deviations: the train never set off from its first station, where the "
                              "timetable has its start):\n");
        host::printTimetable(out, visits, end.timetableStarted);
    }
    if (rigs.ground) host::printGroundServer(out, rigs.ground->server, visits);
}

/// The exit status of a script that failed. An expectation that failed because the system never started, or never
/// loaded its route, is a broken installation: its cause is in the system's console, and the home stays for a look.
int failedStatus(host::Installation& installation, host::ConsoleWatch& consoleWatch, std::ostream& out,
                 std::ostream& err) {
    const auto& broken = consoleWatch.look();
    if (!broken) return kExitFailed;
    out.flush();
    // Kept first: keeping moves a temporary home, and the report names the console where it then lies.
    const auto kept = installation.keep();
    host::printStartFailure(err, "kelvo-sim", *broken,
                            installation.programDirectory() / consoleWatch.file().filename());
    if (kept) err << "kelvo-sim: the installation is kept for a look: " << installation.home().string() << '\n';
    return host::kExitUsage;
}

int runSystem(const host::SimOptions& options, const host::Script& script, const SystemRun& how) {
    auto installation = prepareInstallation(options, how);
    std::optional<std::ofstream> traceFile = openTrace(how);
    std::optional<host::TraceWriter> trace;
    if (traceFile) trace.emplace(*traceFile);
    // A script that talks to the ground server runs with the ground modem on the system's own link.
    const bool withGround = host::needsGroundModem(script);
    if (withGround) host::installGroundLink(installation.home() / "data", !options.locomotive);
    enterProgramDirectory(installation);

    // Read from where it stands now: a home given with --home keeps the console of earlier runs.
    host::ConsoleWatch consoleWatch(installation.programDirectory() / "console.txt");
    host::ConsoleRedirect console("console.txt");
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    // Of two systems the first shows the progress of both; they print their summaries at the end.
    const bool showsProgress = (how.peer == nullptr || how.peer->isFirst()) && ::isatty(console.terminalError()) == 1;
    Progress progress(console.err(), showsProgress, how.progress);
    AfterProgress out(how.report != nullptr ? *how.report : console.out(), progress);
    TripRecords records;
    if (trace) records.trace = &*trace;
    ShownRows rows;
    if (options.rows) records.rows = &rows;
    Rigs rigs(options, installation, withGround);
    const ScriptEnd end = playScript(script, how, rigs, records, progress, out, console.err());
    printReport(out, options, records, end, rigs);
    if (gStopRequested != 0) return kExitInterrupted;
    if (!end.failure) return 0;
    return failedStatus(installation, consoleWatch, out, console.err());
}

/// The fault campaign: one trip of a seed, its report on the terminal, or many, a line for each that failed.
int runFaults(const host::SimOptions& options) {
    const host::Script script = host::readScript(options.script);
    const campaign::TripSetup setup{options.tailUnit, options.systems};
    if (options.faults) {
        auto breakage = host::faults::Breakage::None;
        if (options.breakage) {
            const auto named = host::faults::breakageByName(*options.breakage);
            if (!named) throw host::UsageError("kelvo-sim: no invariant to break is called " + *options.breakage);
            breakage = *named;
        }
        const auto result = campaign::runSeed(*options.faults, script, options.trace, std::cout, breakage, setup);
        if (options.results &&
            !campaign::appendResult(*options.results, campaign::resultLine(*options.faults, result))) {
            std::cerr << "kelvo-sim: cannot write to " << *options.results << "\n";
            return kExitFailed;
        }
        return result.failed ? kExitFailed : 0;
    }
    const unsigned jobs = options.jobs != 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
    return campaign::runSeeds(*options.faultsFrom, options.faultsCount, jobs, script, std::cout, setup,
                              options.results) == 0
               ? 0
               : kExitFailed;
}

/// The status of two systems: the first of them that did not end well, in the order they were named.
int runTwo(const host::SimOptions& options, const host::Script& script) {
    const auto& systems = options.systems;
    const std::string reportBase = (host::temporaryFolder() / ("kelvo-sim-" + std::to_string(::getpid()))).string();
    const auto reportPath = [&](int member) { return reportBase + "-" + std::to_string(member) + ".txt"; };
    const auto [first, second] = host::runTwoSystems(systems[0].name, systems[1].name, [&](int member) {
        const auto& system = systems[static_cast<std::size_t>(member)];
        host::SimulatedPeer peer(member == 0);
        std::ostringstream report;
        SystemRun how{system.home, system.files, std::nullopt, system.name, &peer, &report, std::nullopt};
        // The progress files lie in the supervisor's temporary folder, named after the member, not the home.
        how.progress = PairProgress{system.name, reportBase + "-" + std::to_string(member) + ".progress",
                                    reportBase + "-" + std::to_string(1 - member) + ".progress"};
        if (options.trace) how.trace = host::systemTracePath(*options.trace, system.name);
        const int status =
            host::guardedMain("kelvo-sim: " + system.name, [&] { return runSystem(options, script, how); });
        std::ofstream(reportPath(member), std::ios::binary) << report.str();
        return status;
    });
    int status = 0;
    for (const auto* end : {&first, &second}) {
        const int member = end == &first ? 0 : 1;
        std::ifstream report(reportPath(member), std::ios::binary);
        std::cout << "== " << end->name << "\n" << report.rdbuf();
        std::filesystem::remove(reportPath(member));
        std::filesystem::remove(reportBase + "-" + std::to_string(member) + ".progress");
        if (end->signalled)
            std::cerr << fmt::format("kelvo-sim: {} ended by signal {}\n", end->name, end->status - 128);
        else if (end->status == kExitDeadlock)
            std::cerr << fmt::format("kelvo-sim: {}: no thread could run again (the report is in its console.txt)\n",
                                     end->name);
        if (status == 0) status = end->status;
    }
    std::cout.flush();
    return status;
}

int run(const host::SimOptions& options) {
    const host::Script script = host::readScript(options.script);
    std::vector<std::string> names;
    for (const auto& system : options.systems) names.push_back(system.name);
    host::checkSystems(script, names);
    if (!options.systems.empty()) return runTwo(options, script);
    return runSystem(options, script, {options.home, {}, options.trace, {}, nullptr, nullptr, std::nullopt});
}

}  // namespace

int main(int argc, char** argv) {
    return host::guardedMain("kelvo-sim", [&] {
        const auto options = host::parseSimArguments(argc, argv);
        if (!options.merge.empty()) return campaign::mergeResults(options.merge, std::cout, std::cerr);
        return options.faults || options.faultsFrom ? runFaults(options) : run(options);
    });
}
