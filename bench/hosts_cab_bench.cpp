// kelvo-cab on the shipped library, in a pseudo-terminal as a driver would run it: the share of one core it takes
// at clock scale 1 on the start screen and while it drives (every subsystem running), and its memory over a long run
// at scale 100 (peak, and the growth from the first sample to the last). The idle cab shows the installed demo in
// its lasting copy; the driving one runs in a fresh copy beside it, on the same disk, so that its restart record
// costs what it costs on a cab's own home.
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "host/installation.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kScaleOneSeconds = 60.0;  // wall seconds measured at scale 1
constexpr int kFasterPresses = 6;          // "+" from 1 to 100: 2, 5, 10, 20, 50, 100
constexpr double kFastScale = 100.0;
constexpr double kSampleInterval = 10.0;   // wall seconds between two memory samples
constexpr double kDrivingSeconds = 120.0;  // wall seconds measured while driving at scale 1
// The way to a moving train, each wait an upper bound that a loaded machine stays under.
constexpr double kKeyPause = 1.5;           // wall seconds after a key, for the screen to follow it
constexpr double kRouteLoadSeconds = 60.0;  // the route load after its choice, until the driving screen
constexpr double kPretripSeconds = 300.0;   // the pre-trip test at scale 1, until both lines read "ПРОЙДЕН"
constexpr double kDepartureSeconds = 60.0;  // from the start key until the restart record says automatic driving
constexpr double kSettleSeconds = 10.0;     // after the departure, before the measurement
// The restart record: a text file of one byte a line. Byte 4 is the speed in km/h, byte 11 the flags.
constexpr std::size_t kRecordBytes = 12;
constexpr std::size_t kRecordSpeed = 4;
constexpr std::size_t kRecordFlags = 11;
constexpr unsigned kRecordAutoDrive = 0x08;

/// The whole of a small file of /proc.
std::string procFile(pid_t pid, const char* name) {
    std::string text;
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/" + name).c_str(), "r");
    if (f == nullptr) return text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
}

/// CPU seconds (user and system) of a process so far: fields 14 and 15 of its "stat".
double cpuSeconds(pid_t pid) {
    const std::string text = procFile(pid, "stat");
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0.0;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2)
        return 0.0;
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

/// A "VmRSS:" or "VmHWM:" value of a process's "status", MiB.
double memoryMiB(pid_t pid, const std::string& key) {
    const std::string text = procFile(pid, "status");
    const auto at = text.find(key);
    return at == std::string::npos ? 0.0 : std::strtod(text.c_str() + at + key.size(), nullptr) / 1024.0;
}

/// Reads what the cab writes, for `seconds` of wall time, so that it never blocks on a full terminal; until `text`
/// has come `times` times when one is given. What was read is kept in `seen` when one is given.
/// @return whether the text came (true without one)
bool drain(int master, double seconds, std::string* seen = nullptr, const std::string& text = {}, int times = 1) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    const auto count = [&] {
        int n = 0;
        for (auto at = seen->find(text); at != std::string::npos; at = seen->find(text, at + text.size())) ++n;
        return n;
    };
    char buffer[4096];
    while (Clock::now() < end) {
        if (seen != nullptr && !text.empty() && count() >= times) return true;
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const auto n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        if (seen != nullptr) seen->append(buffer, static_cast<std::size_t>(n));
    }
    return seen == nullptr || text.empty() || count() >= times;
}

/// Presses the keys one by one, each followed by a pause for the screen.
void press(int master, std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        (void)!::write(master, key.data(), key.size());
        drain(master, kKeyPause);
    }
}

/// Starts kelvo-cab with these arguments in a pseudo-terminal of 120 x 40. @return its process, or -1
pid_t startCab(int& master, std::initializer_list<const char*> arguments) {
    winsize size{40, 120, 0, 0};
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        ::setenv("TERM", "xterm-256color", 1);
        std::vector<const char*> argv{KELVO_CAB};
        argv.insert(argv.end(), arguments);
        argv.push_back(nullptr);
        ::execv(KELVO_CAB, const_cast<char* const*>(argv.data()));
        ::_exit(127);
    }
    return pid;
}

/// Quits the cab with its key, as a driver does, and waits for it. @return whether it ended cleanly
bool quitCab(pid_t pid, int master) {
    (void)!::write(master, "q", 1);
    drain(master, 15.0);
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, &status, 0);
    }
    ::close(master);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The bytes of the restart record in a program folder, when it holds a whole one.
std::optional<std::array<unsigned, kRecordBytes>> restartRecord(const std::filesystem::path& programFolder) {
    std::ifstream in(programFolder / "antizavis");
    std::array<unsigned, kRecordBytes> bytes{};
    for (auto& byte : bytes)
        if (!(in >> byte)) return std::nullopt;
    return bytes;
}

/// Speed in km/h while the restart record says that automatic driving is on; none otherwise.
std::optional<unsigned> drivingSpeed(const std::filesystem::path& programFolder) {
    const auto record = restartRecord(programFolder);
    if (!record || ((*record)[kRecordFlags] & kRecordAutoDrive) == 0) return std::nullopt;
    return (*record)[kRecordSpeed];
}

/// The number of threads of a process.
double threadCount(pid_t pid) {
    const std::string text = procFile(pid, "status");
    const auto at = text.find("Threads:");
    return at == std::string::npos ? 0.0 : std::strtod(text.c_str() + at + 8, nullptr);
}

void CabAtScaleOneAndOverALongRun(benchmark::State& state) {
    const double programHours = static_cast<double>(state.range(0));
    for (auto _ : state) {
        int master = -1;
        const pid_t pid = startCab(master, {});
        if (pid < 0) {
            state.SkipWithError("cannot open a pseudo-terminal");
            return;
        }
        drain(master, 5.0);  // start-up
        const double cpu0 = cpuSeconds(pid);
        drain(master, kScaleOneSeconds);
        const double share = (cpuSeconds(pid) - cpu0) / kScaleOneSeconds;

        for (int i = 0; i < kFasterPresses; ++i) {
            (void)!::write(master, "+", 1);
            drain(master, 0.2);
        }
        const double first = memoryMiB(pid, "VmRSS:");
        const double wall = programHours * 3600.0 / kFastScale;
        for (double t = 0.0; t < wall; t += kSampleInterval) drain(master, kSampleInterval);
        const double last = memoryMiB(pid, "VmRSS:");
        const double peak = memoryMiB(pid, "VmHWM:");
        const bool clean = quitCab(pid, master);

        state.counters["cpu_share_percent"] = share * 100.0;
        state.counters["peak_MiB"] = peak;
        state.counters["rss_growth_MiB"] = last - first;
        state.counters["program_hours"] = programHours;
        if (!clean) state.SkipWithError("the cab did not end cleanly");
    }
}
BENCHMARK(CabAtScaleOneAndOverALongRun)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

/// The cab driving the demo at scale 1, the way a newcomer gets it there from the README: the wizard (Enter, the
/// single locomotive, the demo route), the pre-trip test from the main menu (Esc, "Диагностика", "Предрейсовый тест",
/// its start), back to the driving screen and the start key. The restart record, which the system rewrites every
/// second, tells whether automatic driving is on and how fast the train runs, before and after the measurement.
void CabDrivingAtScaleOne(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path root = host::cabDemoRoot().string() + "-driving-" + std::to_string(::getpid());
    const fs::path programFolder = root / host::kHomeInRoot / "bin";
    for (auto _ : state) {
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::copy(host::installedDemoRoot(), root, fs::copy_options::recursive, ec);
        if (ec) {
            state.SkipWithError("cannot copy the installed demo");
            return;
        }
        int master = -1;
        const std::string home = (root / host::kHomeInRoot).string();
        const pid_t pid = startCab(master, {"--home", home.c_str()});
        if (pid < 0) {
            state.SkipWithError("cannot open a pseudo-terminal");
            return;
        }
        std::string seen;
        drain(master, 5.0);  // start-up
        press(master, {"\r", "1", "3"});
        drain(master, kRouteLoadSeconds, &seen, "ПРОЙД. ТЕСТ");
        press(master, {"\x1b", "2", "1", "1"});
        seen.clear();
        const bool passed = drain(master, kPretripSeconds, &seen, "ПРОЙДЕН", 2);
        press(master, {"\x1b", "\x1b", "\x1b", "s"});
        std::optional<unsigned> before;
        for (double t = 0.0; !before && t < kDepartureSeconds; t += 1.0) {
            drain(master, 1.0);
            before = drivingSpeed(programFolder);
        }
        drain(master, kSettleSeconds);

        const double cpu0 = cpuSeconds(pid);
        drain(master, kDrivingSeconds);
        const double share = (cpuSeconds(pid) - cpu0) / kDrivingSeconds;
        const auto after = drivingSpeed(programFolder);
        const double threads = threadCount(pid);
        const double peak = memoryMiB(pid, "VmHWM:");
        const bool clean = quitCab(pid, master);
        fs::remove_all(root, ec);

        state.counters["cpu_share_percent"] = share * 100.0;
        state.counters["speed_kmh"] = after.value_or(0);
        state.counters["threads"] = threads;
        state.counters["peak_MiB"] = peak;
        if (!passed)
            state.SkipWithError("the pre-trip test did not pass");
        else if (!before || !after || *after == 0)
            state.SkipWithError("the cab did not drive automatically throughout");
        else if (!clean)
            state.SkipWithError("the cab did not end cleanly");
    }
}
BENCHMARK(CabDrivingAtScaleOne)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
