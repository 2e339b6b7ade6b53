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

/// CPU seconds (user and system) of a process so far.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

/// A "VmRSS:" or "VmHWM:" value of a process, MiB.
double memoryMiB(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(key)) return std::stod(line.substr(key.size())) / 1024.0;
    return 0.0;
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
