#pragma once
// A sampling profile of a stretch of this process: at every tick of processor time (ITIMER_PROF, user and system
// time of all threads; the kernel checks it once a clock tick, a few ms) the signal handler notes the instruction
// the interrupted thread was at. No stack is walked,
// since the fibres of simulated time run on stacks of their own: the profile is by function, time spent in the
// function itself. Names come from the symbol tables through addr2line (binutils), or through the dynamic linker
// for the shared libraries. For benchmarks only: one profile at a time in a process.
#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <fmt/format.h>
#include <fstream>
#include <link.h>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench {

class SamplingProfile {
public:
    static constexpr long kIntervalUs = 1000;  // µs of processor time asked between two samples: every tick

    /// One function's samples.
    struct Entry {
        std::string name;
        std::size_t samples = 0;
    };

    /// Starts sampling.
    SamplingProfile() : _samples(std::make_unique<Samples>()), _cpuAtStart(cpuSeconds()) {
        char path[4096];
        const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (length > 0) _program.assign(path, static_cast<std::size_t>(length));
        gSamples = _samples.get();
        gCount = 0;
        struct sigaction action {};
        action.sa_sigaction = &onSample;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPROF, &action, &_previous);
        const itimerval every{{0, kIntervalUs}, {0, kIntervalUs}};
        setitimer(ITIMER_PROF, &every, nullptr);
    }
    SamplingProfile(const SamplingProfile&) = delete;
    SamplingProfile& operator=(const SamplingProfile&) = delete;
    ~SamplingProfile() { stop(); }

    /// Ends sampling; the samples stay for `entries`.
    void stop() {
        if (gSamples == nullptr) return;
        const itimerval never{};
        setitimer(ITIMER_PROF, &never, nullptr);
        sigaction(SIGPROF, &_previous, nullptr);
        _taken = std::min<std::size_t>(gCount.load(), kMaxSamples);
        _cpu = cpuSeconds() - _cpuAtStart;
        gSamples = nullptr;
    }

    std::size_t samples() const { return _taken; }
    /// s of processor time (user and system, all threads) that the samples cover.
    double processorSeconds() const { return _cpu; }

    /// The functions by their samples, most first.
    std::vector<Entry> entries() const {
        // The sampled addresses of each object file, as offsets that its symbol table knows.
        std::map<std::string, std::map<std::uintptr_t, Address>> byFile;
        for (std::size_t i = 0; i < _taken; ++i) {
            const std::uintptr_t pc = (*_samples)[i];
            Dl_info info{};
            link_map* map = nullptr;
            if (dladdr1(reinterpret_cast<void*>(pc), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
                map == nullptr) {
                ++byFile["?"][pc].samples;
                continue;
            }
            // The program itself has no name in its link map.
            const std::string file = map->l_name[0] == '\0' ? _program : map->l_name;
            Address& address = byFile[file][pc - map->l_addr];
            ++address.samples;
            if (info.dli_sname != nullptr) address.exported = info.dli_sname;
        }
        std::map<std::string, std::size_t> byName;
        for (const auto& [file, offsets] : byFile) {
            const std::vector<std::string> names = _namesIn(file, offsets);
            std::size_t k = 0;
            for (const auto& [offset, address] : offsets) byName[names[k++]] += address.samples;
        }
        std::vector<Entry> result;
        for (const auto& [name, count] : byName) result.push_back({name, count});
        std::sort(result.begin(), result.end(), [](const Entry& a, const Entry& b) {
            return a.samples != b.samples ? a.samples > b.samples : a.name < b.name;
        });
        return result;
    }

private:
    static constexpr std::size_t kMaxSamples = std::size_t{1} << 20;
    /// A sampled address: how often, and the exported symbol at or before it, if any.
    struct Address {
        std::size_t samples = 0;
        std::string exported;
    };
    using Samples = std::array<std::uintptr_t, kMaxSamples>;

    static inline Samples* gSamples = nullptr;
    static inline std::atomic<std::size_t> gCount{0};

    static void onSample(int, siginfo_t*, void* context) {
        Samples* samples = gSamples;
        if (samples == nullptr) return;
        const std::size_t i = gCount.fetch_add(1, std::memory_order_relaxed);
        if (i < kMaxSamples)
            (*samples)[i] = static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
    }

    /// The names of the functions at the offsets, in their order.
    static std::vector<std::string> _namesIn(const std::string& file,
                                             const std::map<std::uintptr_t, Address>& offsets) {
        std::vector<std::string> names;
        const std::string base = file.substr(file.rfind('/') + 1);
        if (file != "?") {
            // The executable's own functions, static ones too, are in its symbol table: addr2line reads it.
            const std::string folder = fmt::format("/tmp/kelvo-profile-{}", ::getpid());
            const std::string in = folder + ".in", out = folder + ".out";
            {
                std::ofstream addresses(in);
                for (const auto& entry : offsets) addresses << fmt::format("{:#x}\n", entry.first);
            }
            const std::string command =
                fmt::format("cd / && addr2line -f -C -e '{}' < '{}' > '{}' 2>/dev/null", file, in, out);
            if (std::system(command.c_str()) == 0) {
                std::ifstream lines(out);
                std::string function, place;
                while (names.size() < offsets.size() && std::getline(lines, function) && std::getline(lines, place))
                    names.push_back(function);
            }
            std::remove(in.c_str());
            std::remove(out.c_str());
        }
        // What addr2line could not name: the nearest exported symbol, else the object and the offset.
        names.resize(offsets.size());
        std::size_t k = 0;
        for (const auto& [offset, address] : offsets) {
            std::string& name = names[k++];
            if (!name.empty() && name != "??") continue;
            if (address.exported.empty()) {
                name = fmt::format("{}+{:#x}", base, offset);
                continue;
            }
            int status = 0;
            char* demangled = abi::__cxa_demangle(address.exported.c_str(), nullptr, nullptr, &status);
            name = status == 0 && demangled != nullptr ? demangled : address.exported;
            std::free(demangled);
        }
        return names;
    }

    static double cpuSeconds() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }

    std::unique_ptr<Samples> _samples;
    double _cpuAtStart = 0.0;
    double _cpu = 0.0;
    std::string _program;
    std::size_t _taken = 0;
    struct sigaction _previous {};
};

}  // namespace bench
