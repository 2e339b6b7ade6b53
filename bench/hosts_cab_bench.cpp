// kelvo-cab on the shipped library, in a pseudo-terminal as a driver would run it: the share of one core it takes
// at clock scale 1, and its memory over a long run at scale 100 (peak, and the growth from the first sample to the
// last). The cab shows the installed demo.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kScaleOneSeconds = 60.0;  // wall seconds measured at scale 1
constexpr int kFasterPresses = 6;          // "+" from 1 to 100: 2, 5, 10, 20, 50, 100
constexpr double kFastScale = 100.0;
constexpr double kSampleInterval = 10.0;  // wall seconds between two memory samples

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

/// Reads and drops what the cab writes, for `seconds` of wall time, so that it never blocks on a full terminal.
void drain(int master, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    char buffer[4096];
    while (Clock::now() < end) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0 && ::read(master, buffer, sizeof buffer) <= 0) return;
    }
}

void CabAtScaleOneAndOverALongRun(benchmark::State& state) {
    const double programHours = static_cast<double>(state.range(0));
    for (auto _ : state) {
        int master = -1;
        winsize size{40, 120, 0, 0};
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            ::setenv("TERM", "xterm-256color", 1);
            ::execl(KELVO_CAB, KELVO_CAB, static_cast<char*>(nullptr));
            ::_exit(127);
        }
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

        (void)!::write(master, "q", 1);
        drain(master, 15.0);
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, &status, 0);
        }
        ::close(master);

        state.counters["cpu_share_percent"] = share * 100.0;
        state.counters["peak_MiB"] = peak;
        state.counters["rss_growth_MiB"] = last - first;
        state.counters["program_hours"] = programHours;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the cab did not end cleanly");
    }
}
BENCHMARK(CabAtScaleOneAndOverALongRun)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
