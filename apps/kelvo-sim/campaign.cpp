#include "campaign.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <poll.h>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/console.h"
#include "host/fault_schedule.h"
#include "host/fault_trip.h"
#include "host/installation.h"
#include "host/locomotive_rig.h"
#include "host/runner.h"
#include "host/sim_pair.h"
#include "host/tail_unit_rig.h"
#include "host/temporary_folder.h"
#include "seed_results.h"
#include "system/antizavison.h"

namespace campaign {
namespace {

namespace fs = std::filesystem;
using host::faults::kDeadlockStatus;
using host::faults::kPowerCutStatus;

/// A run that tells nothing for this much wall time hangs outside the simulated scheduler's sight (a loop that never
/// lets program time pass): it reports every program second, which takes milliseconds. s
constexpr int kWallLimit = 60;
constexpr int kMillisecondsPerSecond = 1000;
constexpr double kSecondsPerHour = 3600.0;
/// The files of the route database: the system reads them and never writes them.
constexpr std::array kDatabaseFiles = {"Routes.dat",   "Sched.dat",    "SchedBnd.dat", "Stations.dat", "bind.dat",
                                       "cp1.dat",      "cp2.dat",      "cp3.dat",      "cpdesrs.dat",  "dbdescr.dat",
                                       "dbdescr2.dat", "dbdescr3.dat", "wd.dat"};
constexpr std::string_view kMovedByDriver = "seen the driver moved the coordinate";
constexpr std::array kSanitizerMarks = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"};

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, std::string> databaseOf(const fs::path& data) {
    std::map<std::string, std::string> files;
    for (const char* name : kDatabaseFiles)
        if (fs::exists(data / name)) files[name] = contentOf(data / name);
    return files;
}

/// What the campaign learns of one run from its event lines and its end.
struct RunOutcome {
    std::vector<std::string> events;  ///< "injected", "broken" and "ended" lines, as they came
    std::vector<std::string> screen;  ///< the last screen, rows
    std::optional<std::string> broken;
    double tripTime = 0.0;       ///< s, the last the run reported
    std::size_t faultsDone = 0;  ///< the faults of the schedule that came so far
    std::optional<double> firstSample, lastSample;
    std::optional<double> lastX;  ///< m, the coordinate of the last sample
    /// Of two systems: program s and m of each sample, and of a follower under virtual coupling the length of the
    /// train ahead, m.
    std::vector<std::pair<double, double>> samples;
    std::optional<double> aheadLength;
    std::optional<double> drivingFrom;  ///< program s of the sample before the first "trip" line
    int injected = 0;
    std::vector<std::size_t> injectedFaults;  ///< the schedule's index of each
    bool movedByDriver = false;               ///< a key moved the coordinate: the speed is no longer judged
    /// m, the locomotive's own coordinate less the system's at the first start of automatic driving
    std::optional<double> locomotiveOffset;
    int status = 0;  ///< the exit status, or 128 + the signal
    bool signalled = false;
    bool timedOut = false;
    bool ended = false;     ///< of two systems: the status came from the process that started them
    std::size_t named = 0;  ///< of two systems: the events that carry the system's name
};

void takeLine(RunOutcome& run, std::string_view line, std::vector<std::string>& screenInProgress) {
    const auto rest = [&](std::size_t n) { return std::string(line.substr(std::min(n, line.size()))); };
    if (line.starts_with("screen ")) {
        screenInProgress.push_back(rest(7));
        if (screenInProgress.size() == static_cast<std::size_t>(host::kScreenRows)) {
            run.screen = std::move(screenInProgress);
            screenInProgress.clear();
        }
    } else if (line.starts_with("trip ")) {
        if (!run.drivingFrom && run.lastSample) run.drivingFrom = run.lastSample;
        run.tripTime = std::max(run.tripTime, std::strtod(rest(5).c_str(), nullptr));
    } else if (line.starts_with("locomotive offset ")) {
        run.locomotiveOffset = std::strtod(rest(18).c_str(), nullptr);
    } else if (line.starts_with("coupling ahead length ")) {
        run.aheadLength = std::strtod(rest(22).c_str(), nullptr);
    } else if (line.starts_with("sample ")) {
        char* end = nullptr;
        const std::string fields = rest(7);
        const double t = std::strtod(fields.c_str(), &end);
        if (!run.firstSample) run.firstSample = t;
        run.lastSample = t;
        run.lastX = std::strtod(end, nullptr);
        run.samples.emplace_back(t, *run.lastX);
    } else if (line.starts_with("injected ")) {
        // "injected N T TEXT": the fault's number and the trip's clock.
        const std::string fields = rest(9);
        char* end = nullptr;
        run.faultsDone = std::strtoul(fields.c_str(), &end, 10);
        run.tripTime = std::max(run.tripTime, std::strtod(end, nullptr));
        ++run.injected;
        if (run.faultsDone > 0) run.injectedFaults.push_back(run.faultsDone - 1);
        run.events.push_back(std::string(line));
    } else if (line.starts_with("broken ")) {
        run.broken = rest(7);
        run.events.push_back(std::string(line));
    } else if (line.starts_with("ended ") || line.starts_with("seen ")) {
        if (line.starts_with(kMovedByDriver)) run.movedByDriver = true;
        run.events.push_back(std::string(line));
    }
}

void writeLine(int fd, const std::string& text) {
    const std::string line = text + "\n";
    (void)!::write(fd, line.data(), line.size());
}

/// One faulted trip's run in this process (a child of the campaign's) on the home, its event lines to `fd`.
/// @return its exit status
int runOn(const host::Installation& home, const host::Script& script, const host::faults::RunPlan& plan,
          const std::optional<std::string>& trace, int fd, const std::optional<host::faults::PairMember>& member) {
    int status = 1;
    try {
        fs::current_path(home.programDirectory());
        const host::ConsoleRedirect console("console.txt");
        status = host::faults::runFaultedTrip(script, plan, fd, trace, member);
    } catch (const std::exception& e) {
        writeLine(fd, (member ? member->name + ": " : std::string()) + "ended early: " + e.what());
    }
    return status;
}

/// The line with which the process that started two systems tells how one ended: "NAME: status S" or "NAME:
/// signal N".
constexpr std::string_view kMemberStatus = "status ";
constexpr std::string_view kMemberSignal = "signal ";

/// Takes a line of a run: of two systems, to the outcome of the system it names, whose status line ends it.
void takeMemberLine(std::vector<RunOutcome>& runs, std::vector<std::vector<std::string>>& screens,
                    const std::vector<std::string>& members, std::string_view line) {
    if (members.empty()) return takeLine(runs[0], line, screens[0]);
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::string prefix = members[i] + ": ";
        if (!line.starts_with(prefix)) continue;
        const std::string_view rest = line.substr(prefix.size());
        RunOutcome& run = runs[i];
        if (rest.starts_with(kMemberStatus) || rest.starts_with(kMemberSignal)) {
            run.signalled = rest.starts_with(kMemberSignal);
            run.status = std::atoi(std::string(rest.substr(kMemberStatus.size())).c_str()) + (run.signalled ? 128 : 0);
            run.ended = true;
            return;
        }
        takeLine(run, rest, screens[i]);
        // The lines tell which system: "seen", "injected" and "broken" lines keep its name.
        if (run.events.size() > run.named) {
            for (std::size_t e = run.named; e < run.events.size(); ++e) run.events[e].insert(0, prefix);
            run.named = run.events.size();
        }
        return;
    }
}

/// Reads the run's event lines from `fd` to its end, each to `take`. A run silent for `kWallLimit` is killed.
/// @return whether it was
bool readRun(int fd, pid_t pid, const std::function<void(std::string_view)>& take) {
    std::string pending;
    char buffer[65536];
    pollfd p{fd, POLLIN, 0};
    for (int waited = 0;;) {
        const int ready = ::poll(&p, 1, kMillisecondsPerSecond);
        if (ready == 0) {
            if (++waited < kWallLimit) continue;
            // Of two systems, they end with the process that started them.
            ::kill(pid, SIGKILL);
            return true;
        }
        if (ready < 0 && errno == EINTR) continue;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        waited = 0;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            take(std::string_view(pending).substr(0, end));
            pending.erase(0, end + 1);
        }
    }
}

/// Waits for the run's process; each run that did not tell its own end takes the process's.
void endRuns(pid_t pid, std::vector<RunOutcome>& runs, const std::vector<std::string>& members) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    for (auto& run : runs) {
        if (run.ended) continue;
        // One system; or of two, the child itself ended before it could tell of them.
        run.signalled = WIFSIGNALED(status);
        run.status = run.signalled ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        if (!members.empty() && run.status == 0) run.status = 1;
    }
}

/// Starts a run in a child process and follows it to its end: `body` is the child's, writing its event lines to
/// the descriptor it is given and returning its exit status. Of two systems, `members` holds their names: their
/// lines go to the outcome of each, which the child's status lines end.
std::vector<RunOutcome> followRun(const std::function<int(int fd)>& body, const host::faults::RunPlan& plan,
                                  const std::vector<std::string>& members) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    std::cout.flush();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("cannot start a run");
    if (pid == 0) {
        ::close(fds[0]);
        std::exit(body(fds[1]));
    }
    ::close(fds[1]);
    std::vector<RunOutcome> runs(std::max<std::size_t>(1, members.size()));
    for (auto& run : runs) {
        run.tripTime = plan.tripTimeBefore;
        run.faultsDone = plan.firstFault;
    }
    std::vector<std::vector<std::string>> screens(runs.size());
    const bool timedOut =
        readRun(fds[0], pid, [&](std::string_view line) { takeMemberLine(runs, screens, members, line); });
    if (timedOut)
        for (auto& run : runs) run.timedOut = true;
    ::close(fds[0]);
    endRuns(pid, runs, members);
    return runs;
}

/// Starts a run in a child process on the home and follows it to its end.
RunOutcome playRun(const host::Installation& home, const host::Script& script, const host::faults::RunPlan& plan,
                   const std::optional<std::string>& trace) {
    return followRun([&](int fd) { return runOn(home, script, plan, trace, fd, std::nullopt); }, plan, {})[0];
}

/// The settings file of a copy is whole when it ends as its writer ends it, with a zero byte.
std::optional<std::string> settingsFault(const fs::path& data, const std::set<std::string>& damaged) {
    for (const char* name : {"_param.swp", "~_param.swp"}) {
        if (!fs::exists(data / name) || damaged.contains(name)) continue;
        const std::string text = contentOf(data / name);
        if (text.empty() || text.back() != '\0') return fmt::format("the settings file {} is cut short", name);
    }
    return std::nullopt;
}

/// The train file is whole when its coach lines match its count and its three keyed lines close it.
std::optional<std::string> trainFault(const fs::path& file) {
    if (!fs::exists(file)) return std::nullopt;
    std::istringstream in(contentOf(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    constexpr std::size_t kHeaderLines = 4;
    constexpr std::size_t kKeyedLines = 3;
    if (lines.size() < kHeaderLines || lines[0] != "ver 9.0") return "the train file has lost its header";
    const auto count = static_cast<std::size_t>(std::strtoul(lines[3].c_str(), nullptr, 10));
    if (lines.size() != kHeaderLines + count + kKeyedLines || !lines.back().starts_with("Type\t"))
        return fmt::format("the train file holds {} lines for {} coaches", lines.size(), count);
    return std::nullopt;
}

/// After a power cut: the files that must survive are whole, but for those the trip damaged on purpose. @return the
/// first fault found
std::optional<std::string> filesFault(const host::Installation& home, const std::map<std::string, std::string>& db,
                                      const std::set<std::string>& damaged) {
    const fs::path data = home.home() / "data";
    const fs::path record = home.programDirectory() / "antizavis";
    if (fs::exists(record) && !damaged.contains("antizavis")) {
        const auto image = antizavison::fromFileText(contentOf(record));
        if (!image || !antizavison::unpack(*image)) return "the restart record is damaged";
    }
    if (auto fault = settingsFault(data, damaged)) return fault;
    if (auto fault = damaged.contains("Train.dat") ? std::nullopt : trainFault(data / "Train.dat")) return fault;
    for (const auto& [name, content] : db)
        if (!damaged.contains(name) && contentOf(data / name) != content)
            return fmt::format("the route database's {} has changed", name);
    return std::nullopt;
}

/// The sanitizers' first report in the run's console lines from `from` on: its kind, without the process id and
/// the addresses, which differ from run to run ("AddressSanitizer: heap-use-after-free"), or the undefined
/// behaviour's line ("fault_trip.cpp:210:17: runtime error: ...").
std::optional<std::string> sanitizerReport(const fs::path& console, std::size_t from) {
    const std::string text = contentOf(console);
    for (const char* mark : kSanitizerMarks) {
        const std::size_t at = text.find(mark, std::min(from, text.size()));
        if (at == std::string::npos) continue;
        const std::size_t lineStart = text.rfind('\n', at);
        const std::size_t begin = mark == kSanitizerMarks.back() ? (lineStart == std::string::npos ? 0 : lineStart + 1)
                                                                 : at + std::string_view("ERROR: ").size();
        std::string line = text.substr(begin, text.find('\n', at) - begin);
        if (const std::size_t address = line.find(" on address"); address != std::string::npos) line.resize(address);
        return line;
    }
    return std::nullopt;
}

/// What the run's console lines from `from` on say of a failure that nothing handled: the scheduler's "Unhandled
/// exception in thread ..." line, or the line after a task's "UNHANDLED EXCEPTION IN TASK:"; none without either.
std::optional<std::string> unhandledReport(const fs::path& console, std::size_t from) {
    const std::string text = contentOf(console);
    const auto lineAt = [&](std::size_t at) { return text.substr(at, text.find('\n', at) - at); };
    constexpr std::string_view kThread = "Unhandled exception in thread ";
    constexpr std::string_view kTask = "UNHANDLED EXCEPTION IN TASK:\n";
    if (const std::size_t at = text.find(kThread, std::min(from, text.size())); at != std::string::npos)
        return lineAt(at);
    if (const std::size_t at = text.find(kTask, std::min(from, text.size())); at != std::string::npos)
        return "unhandled exception in a task: " + lineAt(at + kTask.size());
    return std::nullopt;
}

std::string verdictLine(const TripResult& r) {
    return fmt::format("verdict: {}, {} runs, {} faults injected, {:.3f} program hours{}{}",
                       r.failed ? "FAILED" : "passed", r.runs, r.faultsInjected, r.programSeconds / kSecondsPerHour,
                       r.endedEarly && !r.failed     ? ", ended early"
                       : r.endedByFault && !r.failed ? ", ended by a fault the driver was told of"
                                                     : "",
                       r.failed ? ": " + r.reason : std::string());
}

void countKinds(TripResult& result, const std::vector<host::faults::Fault>& faults, const RunOutcome& run) {
    for (const std::size_t i : run.injectedFaults)
        if (i < faults.size()) ++result.injectedByKind[std::string(host::faults::kindName(faults[i].kind))];
}

/// What ended a run that was not a power cut: the first invariant broken, else none.
std::optional<std::string> runFault(const RunOutcome& run, const fs::path& console, std::size_t consoleBefore) {
    if (const auto report = sanitizerReport(console, consoleBefore)) return "sanitizer: " + *report;
    if (run.broken) return *run.broken;
    if (run.timedOut) return fmt::format("hang: the run told nothing for {} s of wall time", kWallLimit);
    if (!run.signalled && run.status == kDeadlockStatus)
        return "hang: the simulated scheduler found that no thread could ever run again";
    if (run.signalled) return fmt::format("crash: the run ended by signal {}", run.status - 128);
    if (run.status != 0 && run.status != kPowerCutStatus) {
        const auto unhandled = unhandledReport(console, consoleBefore);
        return fmt::format("crash: the run ended with status {}{}", run.status, unhandled ? ": " + *unhandled : "");
    }
    return std::nullopt;
}

/// Adds what a run injected, its program time and its events (printed) to the trip's result; the first "ended
/// early" line (of two systems, after the system's name) is why the driver gave up.
void tallyRun(TripResult& result, const std::vector<host::faults::Fault>& faults, const RunOutcome& run,
              std::ostream& out) {
    result.faultsInjected += run.injected;
    countKinds(result, faults, run);
    if (run.firstSample) result.programSeconds += *run.lastSample - *run.firstSample;
    for (const auto& e : run.events) {
        out << "  " << e << "\n";
        const bool early = e.starts_with("ended early") || e.find(": ended early") != std::string::npos;
        if (early && !result.endedEarly) {
            result.endedEarly = true;
            result.earlyReason = e;
        }
        const bool byFault = e.starts_with("ended by the fault") || e.find(": ended by the fault") != std::string::npos;
        if (byFault && !result.endedByFault) {
            result.endedByFault = true;
            result.faultReason = e;
        }
    }
}

void printLastScreen(std::ostream& out, const std::vector<std::string>& lastScreen) {
    host::printScreen(out, [&] {
        std::array<std::string, host::kScreenRows> rows;
        for (std::size_t i = 0; i < rows.size() && i < lastScreen.size(); ++i)
            rows[i] = lastScreen[i].substr(1, lastScreen[i].size() >= 2 ? lastScreen[i].size() - 2 : 0);
        return rows;
    }());
}

/// After a run that ended by a power cut: the files that must survive are whole, and the next run restores the trip
/// from the restart record. @return the fault of the files, or none
/// The faults a run met: the next run's come after them. A start file damaged just before the cut, or unreadable
/// after it, is the next start's to find.
void takeInjected(const RunOutcome& run, host::faults::RunPlan& plan, std::set<std::string>& damaged) {
    const std::size_t storageFrom = host::faults::storageFaultsFrom(plan.faults);
    plan.damagedFile.reset();
    plan.unreadableFile.reset();
    for (const std::size_t i : run.injectedFaults) {
        if (i < storageFrom) {
            plan.firstFault = std::max(plan.firstFault, i + 1);
            continue;
        }
        plan.firstStorageFault = std::max(plan.firstStorageFault, i + 1 - storageFrom);
        if (plan.faults[i].kind == host::faults::Kind::StartFileDamaged) {
            plan.damagedFile = plan.faults[i].file;
            damaged.insert(plan.faults[i].file);
        }
        if (plan.faults[i].kind == host::faults::Kind::FileReadFails) plan.unreadableFile = plan.faults[i].file;
    }
}

std::optional<std::string> afterPowerCut(const host::Installation& home,
                                         const std::map<std::string, std::string>& database, const RunOutcome& run,
                                         host::faults::RunPlan& plan, std::set<std::string>& damaged,
                                         std::ostream& out) {
    const auto record = antizavison::fromFileText(contentOf(home.programDirectory() / "antizavis"));
    const auto fields = record ? antizavison::unpack(*record) : std::nullopt;
    out << fmt::format("  power cut at {:.1f} s of the trip, the restart record at {}\n", run.tripTime,
                       fields ? fmt::format("{:.0f} m", fields->x) : std::string("nothing"));
    takeInjected(run, plan, damaged);
    plan.cutX = run.lastX;
    if (auto fault = filesFault(home, database, damaged)) return fault;
    plan.tripTimeBefore = run.tripTime;
    // A record that the next start cannot read restores nothing, whole as it is.
    const bool restorable = fields && plan.unreadableFile != "antizavis";
    plan.resumeX = restorable ? std::optional(fields->x) : std::nullopt;
    plan.movedByDriver = plan.movedByDriver || run.movedByDriver;
    // The train stands where the record says: a power cut takes nothing from the train's true place.
    if (run.locomotiveOffset) plan.locomotiveOffset = run.locomotiveOffset;
    if (plan.locomotiveOffset && fields) plan.locomotiveX = fields->x + *plan.locomotiveOffset;
    return std::nullopt;
}

/// The two systems of a pair, each in a process of its own, then a line for how each ended. @return 0
int runBothSystems(int fd, const std::vector<std::string>& names, const std::function<int(int member, int fd)>& body) {
    const auto [first, second] = host::runTwoSystems(names[0], names[1], [&](int member) { return body(member, fd); });
    for (const auto* end : {&first, &second})
        writeLine(fd, fmt::format("{}: {}{}", end->name, end->signalled ? kMemberSignal : kMemberStatus,
                                  end->signalled ? end->status - 128 : end->status));
    return 0;
}

/// m: under virtual coupling the follower's front never comes closer than this to the rear of the train ahead; closer,
/// the follower's controller brakes to a stop.
constexpr double kLeastCouplingGap = 100.0;

/// Under virtual coupling, once both drive: the first sample at which the follower's front came closer than
/// `kLeastCouplingGap` to the leader's rear, by the coordinates of both (the leader's at its last sample at or before
/// the follower's, which never puts it farther ahead than it was). None when it never did, or when the trip is not of a
/// coupled pair.
std::optional<std::string> couplingFault(const std::vector<RunOutcome>& runs, const std::vector<std::string>& names) {
    for (std::size_t f = 0; f < runs.size(); ++f) {
        if (!runs[f].aheadLength) continue;
        const auto& leader = runs[1 - f].samples;
        auto ahead = leader.begin();
        for (const auto& [t, x] : runs[f].samples) {
            if (!runs[f].drivingFrom || t < *runs[f].drivingFrom) continue;
            while (ahead != leader.end() && std::next(ahead) != leader.end() && std::next(ahead)->first <= t) ++ahead;
            if (ahead == leader.end() || ahead->first > t) continue;
            const double gap = ahead->second - *runs[f].aheadLength - x;
            if (gap < kLeastCouplingGap)
                return fmt::format(
                    "{}: coupling: the front {:.0f} m from the rear of {}, closer than {:.0f} m, at {:.1f} s, at "
                    "{:.0f} m",
                    names[f], gap, names[1 - f], kLeastCouplingGap, t, x);
        }
    }
    return std::nullopt;
}

/// The verdict on the runs of the two systems of a pair: the first whose invariant broke, with its last screen.
TripResult pairVerdict(const std::vector<RunOutcome>& runs, const std::vector<host::Installation>& homes,
                       const std::vector<std::string>& names, const std::vector<host::faults::Fault>& faults,
                       std::ostream& out) {
    TripResult result;
    result.runs = 1;
    std::vector<std::string> lastScreen;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const RunOutcome& run = runs[i];
        tallyRun(result, faults, run, out);
        auto fault = runFault(run, homes[i].programDirectory() / "console.txt", 0);
        if (const auto coupling = couplingFault(runs, names); coupling && !fault && run.aheadLength)
            fault = coupling->substr(coupling->find(": ") + 2);
        if (fault && !result.failed) {
            result.failed = true;
            result.reason = names[i] + ": " + *fault;
            result.invariant = fault->substr(0, fault->find(':'));
            lastScreen = run.screen;
        }
    }
    out << verdictLine(result) << "\n";
    if (result.failed || result.endedEarly) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (runs[i].screen.empty() || (result.failed && runs[i].screen != lastScreen)) continue;
            out << names[i] << ":\n";
            printLastScreen(out, runs[i].screen);
        }
    }
    return result;
}

/// The trip of two systems on one clock, each in a fresh copy of the demo with its files: one run, no power cut
/// (a cut of one would leave the other waiting for a partner that the pair cannot start again), the link's faults
/// laid by both. The verdict names the system whose invariant broke.
TripResult runPairSeed(std::uint64_t seed, const host::Script& script, const std::optional<std::string>& trace,
                       std::ostream& out, host::faults::Breakage breakage, const TripSetup& setup) {
    host::faults::RunPlan plan;
    plan.faults = host::faults::drawLinkSchedule(seed);
    // Broken on purpose is the second system, which follows: its invariants are checked as the first's are.
    host::faults::RunPlan broken = plan;
    broken.breakage = breakage;
    std::vector<std::string> names;
    for (const auto& system : setup.systems) names.push_back(system.name);
    out << fmt::format("seed {}: {} faults, two systems: {} and {}\n", seed, plan.faults.size(), names[0], names[1]);
    host::faults::printSchedule(out, plan.faults);
    std::vector<host::Installation> homes;
    for (const auto& system : setup.systems) {
        homes.push_back(host::Installation::freshDemoCopy());
        for (const auto& file : system.files) homes.back().addDataFile(file);
    }
    const auto tracePath = [&](std::size_t i) {
        return trace ? std::optional(host::systemTracePath(fs::absolute(*trace).string(), names[i])) : std::nullopt;
    };
    for (std::size_t i = 0; i < names.size(); ++i)
        if (trace) std::ofstream(*tracePath(i), std::ios::trunc);
    out << fmt::format("run 1: {}\n", fs::path(script.name).filename().string());
    const std::array plans = {&plan, &broken};
    const auto runs = followRun(
        [&](int fd) {
            return runBothSystems(fd, names, [&](int member, int report) {
                const auto i = static_cast<std::size_t>(member);
                host::SimulatedPeer peer(member == 0);
                return runOn(homes[i], script, *plans[i], tracePath(i), report,
                             host::faults::PairMember{names[i], &peer, member == 0});
            });
        },
        plan, names);
    return pairVerdict(runs, homes, names, plan.faults, out);
}

}  // namespace

TripResult runSeed(std::uint64_t seed, const host::Script& script, const std::optional<std::string>& tracePath,
                   std::ostream& out, host::faults::Breakage breakage, const TripSetup& setup) {
    if (!setup.systems.empty()) return runPairSeed(seed, script, tracePath, out, breakage, setup);
    // The runs work in the home's program folder: a trace named from here must still be found.
    const auto trace = tracePath ? std::optional(fs::absolute(*tracePath).string()) : std::nullopt;
    host::faults::RunPlan plan;
    plan.breakage = breakage;
    plan.faults = host::faults::drawSchedule(seed, setup.tailUnit.has_value());
    plan.tailUnit = setup.tailUnit;
    out << fmt::format("seed {}: {} faults\n", seed, plan.faults.size());
    host::faults::printSchedule(out, plan.faults);
    const auto cuts = std::ranges::count(plan.faults, host::faults::Kind::PowerCut, &host::faults::Fault::kind);

    const host::Installation home = host::Installation::freshDemoCopy();
    plan.onLocomotive = host::faults::onLocomotive(plan.faults) || plan.tailUnit;
    if (plan.onLocomotive) host::installLocomotiveLinks(home.home() / "data");
    if (plan.tailUnit) host::TailUnitRig::install(home.home() / "data");
    const host::Script locomotive = host::faults::locomotiveScript(plan.tailUnit);
    const auto database = databaseOf(home.home() / "data");
    const fs::path console = home.programDirectory() / "console.txt";
    if (trace) std::ofstream(*trace, std::ios::trunc);
    TripResult result;
    std::vector<std::string> lastScreen;
    std::set<std::string> damaged;  // the start files damaged on purpose so far
    const auto fail = [&](const std::string& reason) {
        result.failed = true;
        result.reason = reason;
        result.invariant = reason.substr(0, reason.find(':'));
    };
    for (int runNumber = 1; runNumber <= cuts + 1 && !result.failed; ++runNumber) {
        const bool restoring = runNumber > 1;
        out << fmt::format("run {}: {}\n", runNumber,
                           restoring           ? "the restore after the power cut"
                           : plan.onLocomotive ? "the locomotive's trip"
                                               : fs::path(script.name).filename().string());
        const std::size_t consoleBefore = fs::exists(console) ? fs::file_size(console) : 0;
        const host::Script& first = plan.onLocomotive ? locomotive : script;
        // A restart record that does not read leaves nothing to restore: the system starts afresh.
        const host::Script after =
            plan.resumeX ? host::faults::restoreScript() : host::faults::freshStartScript(plan.tailUnit);
        const RunOutcome run = playRun(home, restoring ? after : first, plan, trace);
        ++result.runs;
        tallyRun(result, plan.faults, run, out);
        if (!run.screen.empty()) lastScreen = run.screen;

        if (const auto broken = runFault(run, console, consoleBefore)) {
            fail(*broken);
        } else if (run.status == kPowerCutStatus) {
            if (const auto fault = afterPowerCut(home, database, run, plan, damaged, out)) fail("files: " + *fault);
        } else {
            break;  // the script's end
        }
    }
    out << verdictLine(result) << "\n";
    if (result.failed || result.endedEarly) printLastScreen(out, lastScreen);
    return result;
}

std::string resultLine(std::uint64_t seed, const TripResult& r) {
    SeedRecord record;
    record.seed = seed;
    record.faults = r.injectedByKind;
    record.failed = r.failed;
    record.endedEarly = r.endedEarly && !r.failed;
    record.invariant = r.invariant;
    record.endedByFault = r.endedByFault && !r.failed && !record.endedEarly;
    record.reason = r.failed              ? r.reason
                    : record.endedEarly   ? r.earlyReason
                    : record.endedByFault ? r.faultReason
                                          : std::string();
    record.programHours = r.programSeconds / kSecondsPerHour;
    record.runs = r.runs;
    record.injected = r.faultsInjected;
    return toJsonLine(record);
}

bool appendResult(const std::string& file, const std::string& line) {
    // One write of the whole line to a file opened for appending: processes that share the file (on a local disk)
    // never interleave their lines.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string whole = line + "\n";
    const bool written = ::write(fd, whole.data(), whole.size()) == static_cast<ssize_t>(whole.size());
    return ::close(fd) == 0 && written;
}

namespace {

/// A seed's trip in the campaign's child process, its report in the folder, ended by the result's line.
/// @return the child's exit status
int reportSeed(const fs::path& reports, std::uint64_t seed, const host::Script& script, const TripSetup& setup) {
    try {
        std::ofstream report(reports / fmt::format("{}.txt", seed), std::ios::binary);
        const auto result = runSeed(seed, script, std::nullopt, report, host::faults::Breakage::None, setup);
        report << resultLine(seed, result) << '\n';
        return result.failed ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seed %llu: %s\n", static_cast<unsigned long long>(seed), e.what());
    }
    return 1;
}

/// The result of a seed's trip from the last line of its report, which then goes; a report without it is a crash.
SeedRecord takeSeedReport(const fs::path& reports, std::uint64_t seed, int status) {
    const fs::path file = reports / fmt::format("{}.txt", seed);
    const std::string text = contentOf(file);
    fs::remove(file);
    std::string_view lastLine(text);
    if (lastLine.ends_with('\n')) lastLine.remove_suffix(1);
    if (const std::size_t at = lastLine.rfind('\n'); at != std::string_view::npos) lastLine.remove_prefix(at + 1);
    if (auto record = fromJsonLine(lastLine)) return *record;
    SeedRecord record;
    record.seed = seed;
    record.failed = true;
    record.invariant = "crash";
    record.reason = fmt::format("no verdict (the trip's process ended with status {})", status);
    return record;
}

}  // namespace

int runSeeds(std::uint64_t from, std::uint64_t count, unsigned jobs, const host::Script& script, std::ostream& out,
             const TripSetup& setup, const std::optional<std::string>& results) {
    const fs::path reports = host::makeTemporaryFolder("kelvo-faults");
    std::map<pid_t, std::uint64_t> running;
    std::uint64_t next = from;
    Totals totals;
    bool unwritten = false;
    const auto collect = [&] {
        int status = 0;
        const pid_t pid = ::wait(&status);
        if (pid < 0) return;
        const std::uint64_t seed = running.at(pid);
        running.erase(pid);
        const SeedRecord record = takeSeedReport(reports, seed, status);
        if (const auto line = seedLine(record)) out << *line << "\n" << std::flush;
        totals.add(record);
        if (results && !appendResult(*results, toJsonLine(record))) unwritten = true;
    };
    while (next < from + count || !running.empty()) {
        if (next < from + count && running.size() < jobs) {
            const std::uint64_t seed = next++;
            out.flush();
            const pid_t pid = ::fork();
            if (pid == 0) std::_Exit(reportSeed(reports, seed, script, setup));
            if (pid < 0) throw std::runtime_error("cannot start a trip");
            running[pid] = seed;
            continue;
        }
        collect();
    }
    std::error_code ec;
    fs::remove_all(reports, ec);
    totals.print(out);
    if (unwritten) out << "the results file " << *results << " could not be written to\n";
    return totals.anyFailed() || unwritten ? 1 : 0;
}

}  // namespace campaign
