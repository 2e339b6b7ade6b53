#pragma once
/// Control of simulated time, for tests. Only the simulated back end defines these; the shipped library has none.
///
/// Under simulated time every `platform::Thread` (and the process's first thread, adopted on first use) runs one at a
/// time in a fixed order. When all threads wait, the clock jumps to the earliest deadline. When no thread can ever run
/// again, the scheduler prints each thread's name with what it waits for and ends the program with status 86.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

/// Whether every `Thread` runs as a fibre on the OS thread of the process's first thread (the default), or as an
/// OS thread of its own. Both give the same order of events; fibres switch much faster. Chosen once, when the
/// simulation starts, from the environment variable KELVO_SIM_SCHEDULER: "fibres" or "threads".
bool usesFibres();

/// The list of threads with their states, as the deadlock report prints it.
std::string describeThreads();

/// Switches the check of the order in which threads take mutexes on or off; either way it starts afresh. While it is
/// on, every mutex that a thread begins to take while it holds others records that it comes after them, and one taken
/// against an order recorded before, directly or through other mutexes, is an inversion: two threads that would
/// deadlock if they met there, found whether they meet or not. Off at the start.
void checkLockOrder(bool on);
/// The inversions found since the check was switched on, oldest first, one text each: the thread, the mutex it
/// takes and the one it holds, then the opposite order recorded before with the thread of each step. Mutexes are
/// named by their labels.
std::vector<std::string> lockOrderInversions();

/// A power cut for fault campaigns: the process ends at once with `status` at its next flush of a file to the disk,
/// as though the power failed there. A file that must survive is flushed between the write of its temporary file and
/// the rename, so the cut leaves that temporary file behind as a real one would.
void cutPowerAtNextFlush(int status);

/// Storage faults for fault campaigns and tests. A refused write fails as on a full disk (ENOSPC): nothing of it
/// reaches the file, and a file replaced whole keeps its old content; a refused read fails as an unreadable file.
struct FileFault {
    bool diskFull = false;    ///< every write of a file fails
    std::string failWrites;   ///< the name (not the path) of one file whose writes fail, without regard to case
    std::string failReads;    ///< the name of one file whose opening for reading fails
    std::string failRemoves;  ///< the name of one file that cannot be deleted, as a write-protected one
};
/// Sets the storage faults in force from now on; a fault without effect clears them.
void setFileFault(const FileFault& fault);
/// The writes and the reads refused so far; the writes also by the name of their file (lower case), so that a
/// campaign can tell which fault refused them where two are in force at once.
struct FileFaultCounts {
    int writes = 0;
    int reads = 0;
    std::map<std::string, int> writesOf;
};
FileFaultCounts fileFaultCounts();

/// The sound files asked to play so far, oldest first, as given to `platform::sound::play`. The simulated speaker
/// is silent and keeps this record instead, so that a test can tell which sound messages the driver would hear.
std::vector<std::string> playedSounds();

// Two systems on one clock: two processes ("members"), each with its own system, take turns as the threads of one
// system do. The clock jumps only when every thread of both waits; what one sends on the loopback network (UDP) or
// on a serial cable between them reaches the other at the same simulated time. Only UDP and cables cross: TCP stays
// within a member. The process that starts both members (the supervisor) takes no part in the simulation.

/// The supervisor: makes the state that the two members share. @return its file descriptor, which both members
/// inherit (it is not closed on exec). @throws std::runtime_error when the system refuses
int createPair(const std::string& firstName, const std::string& secondName);
/// The supervisor: member 0 or 1 has ended (or failed); the other runs on alone. Any time after its end.
void memberEnded(int pairFd, int member);
/// Makes this process member 0 or 1 of a pair. Its first thread calls it before any other thread starts; it
/// returns when both members have joined and this one has the turn. The member leaves at its exit.
/// @throws std::runtime_error when the descriptor is not a pair's
void joinPair(int pairFd, int member);
bool inPair();
/// The other member has left the pair: ended, failed or killed.
bool peerGone();
/// A short text for the other member's `takeNote` (the hosts use it to play one script on both).
void sendNote(std::string_view text);
/// The oldest note from the other member not yet taken.
std::optional<std::string> takeNote();
/// Joins serial port `port` of this member with port `peerPort` of the other: a null-modem cable. Bytes written
/// while the far end is not open are lost, as on a cable. Ports 1..255.
void cableToPeer(int port, int peerPort);

enum class LinkKind { Udp, Serial };
/// What happens to what this member sends to the other.
struct LinkFault {
    bool cut = false;          ///< nothing passes
    double lossPercent = 0.0;  ///< each datagram, or each write on a cable, is lost with this chance
    double delay = 0.0;        ///< s until it arrives
    /// Each datagram, or each write on a cable, with this chance: one byte of it changed, sent twice, or held back
    /// for `kReorderHold` so that what follows overtakes it.
    double corruptPercent = 0.0;
    double duplicatePercent = 0.0;
    double reorderPercent = 0.0;
};
/// s that a datagram held back by `LinkFault::reorderPercent` comes late: longer than the period of any link between
/// two systems, so that what is sent after it overtakes it.
constexpr double kReorderHold = 3.0;
/// Sets the fault of one link: a UDP destination port, or a serial port of this member; port 0 stands for every
/// port of the kind without a fault of its own. A fault without effect clears it.
void setLinkFault(LinkKind kind, int port, const LinkFault& fault);
/// What the faults of the links did to what this member sent, since it joined the pair.
struct LinkFaultCounts {
    std::uint64_t changed = 0, duplicated = 0, heldBack = 0;
};
LinkFaultCounts linkFaultCounts();

}  // namespace platform::sim
