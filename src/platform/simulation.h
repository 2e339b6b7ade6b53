#pragma once
/// Control of simulated time, for tests. Only the simulated back end defines these; the shipped library has none.
///
/// Under simulated time every `platform::Thread` (and the process's first thread, adopted on first use) runs one at a
/// time in a fixed order. When all threads wait, the clock jumps to the earliest deadline. When no thread can ever run
/// again, the scheduler prints each thread's name with what it waits for and ends the program with status 86.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::sim {

/// Simulated seconds since the program's start.
double now();
/// Simulated cost of one clock reading and the lateness of a wait's end, seconds.
constexpr double kClockReadCost = 1e-6;
constexpr double kWakeLatency = 20e-6;

/// Joins two serial port numbers as a null-modem pair.
void connectPorts(int portA, int portB);

/// The number of thread switches so far (for benchmarks).
std::uint64_t switchCount();

/// The list of threads with their states, as the deadlock report prints it.
std::string describeThreads();

/// The sound files asked to play so far, oldest first, as given to `platform::sound::play`. The simulated speaker
/// is silent and keeps this record instead, so that a test can tell which sound messages the driver would hear.
std::vector<std::string> playedSounds();

}  // namespace platform::sim
