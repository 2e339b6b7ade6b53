// Two systems on one simulated clock: how many program seconds pass for each second of wall time while kelvo-sim
// runs a master that drives ten minutes beside its slave, each in a fresh copy of the installed demo.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace {

namespace fs = std::filesystem;

/// Program seconds from the first row of a trace to its last.
double traceSpan(const fs::path& trace) {
    std::ifstream in(trace);
    std::string line;
    std::getline(in, line);  // the header
    double first = -1.0;
    double last = -1.0;
    while (std::getline(in, line)) {
        const double t = std::stod(line.substr(0, line.find(',')));
        if (first < 0.0) first = t;
        last = t;
    }
    return first < 0.0 ? 0.0 : last - first;
}

void PairDrive(benchmark::State& state) {
    const std::string trips = KELVO_TRIPS_DIR;
    for (auto _ : state) {
        const fs::path dir = fs::temp_directory_path() / ("kelvo-pair-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string command = fmt::format(
            "'{}' --system master --add master='{}/pair/master/_param.swp' --system slave "
            "--add slave='{}/pair/slave/_param.swp' --trace '{}/drive.csv' '{}/pair-drive.trip' >'{}/out.txt' 2>&1",
            KELVO_SIM, trips, trips, dir.string(), trips, dir.string());
        const auto begin = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const double simulated = traceSpan(dir / "drive.master.csv");
        state.SetIterationTime(wall);
        state.counters["program_s"] = simulated;
        state.counters["program_per_wall"] = simulated / wall;
        fs::remove_all(dir);
        if (status != 0) state.SkipWithError("the pair's drive failed");
    }
}
// Each run starts two processes of its own.
BENCHMARK(PairDrive)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
