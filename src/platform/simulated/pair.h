#pragma once
/// Two processes on one simulated clock: the cross-process half of the scheduler. Each process keeps its own
/// threads, ready queue and timers (scheduler.h); this half decides which of the two processes runs, carries what
/// one sends on a UDP port or a serial cable to the other, and keeps the clock that both read.
///
/// How it works:
/// - The two processes ("members") share one block of memory, made by the process that starts them (the
///   supervisor). Exactly one member runs at a time: it holds the turn, a word of the block on which the other
///   sleeps (a futex shared between processes). Within the running member the local baton goes on as before.
/// - Every entry of a ready queue carries a ticket from one counter of the block, so the two ready queues are one
///   queue in two pieces: the member whose first entry has the lower ticket runs. When neither has a ready entry
///   the earliest timer of both (wake time, then a sequence number from the block) decides who moves the clock.
///   A timer of the other member that comes due while this one runs gets its ticket at once, as the single
///   scheduler would give it, so that the order is that of one system with the threads of both.
/// - What one member sends to the other goes into the other's mailbox in the block, with a ticket; the receiver
///   takes its mailbox in at the start of its turn, delivers each item and wakes its readers with the item's
///   ticket. A delivery therefore happens at the simulated time of the send. A delayed item (a link fault) waits
///   in the receiver as a timer does.
/// - Link faults act on the sending side: a cut, a loss rate (drawn from the member's own sequence of random
///   numbers, which leaves the system's own draws alone) or a delay; a delayed item never overtakes an earlier one
///   on the same link.
/// - When nothing can run in either member, the member that finds it writes its threads into the block and gives
///   the turn to the other, which prints the report of both and ends both with the deadlock status.
/// - A member that leaves (at its exit, or told by the supervisor after it ended) passes the turn on for good; the
///   other runs alone from then on and sees `peerGone`.
///
/// Everything here is changed by the member that holds the turn; the turn's hand-over orders it (a release store
/// that the other member acquires). Only `turn`, `joined` and `gone` are touched from outside the turn.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/simulation.h"

namespace platform {

class Scheduler;
struct PairBlock;

class Pair {
public:
    static constexpr std::uint64_t kNoTicket = ~std::uint64_t{0};  ///< after every ticket

    /// An item of a mailbox: what the sender hands over, and when the receiver sees it.
    enum class ItemKind : std::uint32_t { Datagram = 1, SerialBytes = 2, Note = 3 };

    Pair(PairBlock& block, int member);

    int member() const { return _member; }
    const std::string& name(int member) const;
    /// The other member has left: this one runs alone.
    bool isAlone() const { return _alone; }
    bool peerGone() const;

    /// Waits at the start barrier until both members have joined, then for this member's turn.
    void start(Scheduler& s);
    /// Gives the turn away for good (the process ends).
    void leave(Scheduler& s);

    std::uint64_t nextTicket();
    std::uint64_t nextSequence();

    /// The lowest ticket of the other member's work: a ready thread, a due timer, an item of its mailbox.
    std::uint64_t peerTicket() const;
    /// The other member's earliest timer (wake time, sequence), or none.
    std::optional<std::pair<std::int64_t, std::uint64_t>> peerTimer() const;
    /// Gives a due timer of the other member its ticket now, as the single scheduler would when it collects.
    void ticketPeerTimer(std::int64_t nowNs);
    /// The ticket that the other member gave this member's earliest timer while it ran, taken once.
    std::uint64_t takeTimerTicket();

    /// Delivers what the mailbox holds (delayed items wait) and the delayed items now due.
    void takeMailbox(Scheduler& s);
    /// The earliest delayed item waiting here (time, sequence), or none.
    std::optional<std::pair<std::int64_t, std::uint64_t>> nextDelayed() const;
    /// Delivers the earliest delayed item; its readers get the ticket.
    void deliverDelayed(Scheduler& s, std::uint64_t ticket);

    /// Publishes this member's state and hands the turn over; returns when the turn is back (or the other left).
    /// @param blockedThreads  whether a thread of this member waits (for the deadlock test)
    void handOver(Scheduler& s, std::uint64_t readyTicket, std::optional<std::pair<std::int64_t, std::uint64_t>> timer,
                  bool blockedThreads);
    /// Whether the other member has a blocked thread (published at its last hand-over).
    bool peerHasBlocked() const;
    /// Neither member can run again: hands the report over; the other ends both. Does not return unless the other
    /// member found work after all.
    void reportDeadlock(Scheduler& s, const std::string& ownThreads);

    /// Sends to the other member under the link's faults. @param port  the destination port (UDP), the cable's far
    /// port (serial), 0 for a note
    void send(Scheduler& s, ItemKind kind, std::uint16_t port, std::uint16_t fromPort, const void* data,
              std::size_t size, int faultPort);

    // The shared port space of the loopback network and the ends of the cables.
    bool peerHasUdpPort(std::uint16_t port) const;
    void setUdpPort(std::uint16_t port, bool bound);
    bool peerHasSerialOpen(int port) const;
    void setSerialOpen(int port, bool open);

    void setFault(sim::LinkKind kind, int port, const sim::LinkFault& fault);
    const sim::LinkFaultCounts& faultCounts() const { return _faultCounts; }

    std::optional<std::string> takeNote();

private:
    struct Delayed {
        ItemKind kind;
        std::uint16_t port;
        std::uint16_t fromPort;
        std::string bytes;
    };

    void deliver(Scheduler& s, ItemKind kind, std::uint16_t port, std::uint16_t fromPort, std::string_view bytes,
                 std::uint64_t ticket);
    const sim::LinkFault* faultFor(sim::LinkKind kind, int port) const;
    std::uint32_t randomBits();
    /// Puts one item in the other member's mailbox, waiting while it is full.
    void _enqueue(Scheduler& s, ItemKind kind, std::uint16_t port, std::uint16_t fromPort, const void* data,
                  std::size_t size, std::uint64_t itemBytes, std::int64_t deliverAt);
    void awaitTurn();
    void becomeAlone();
    /// The other member found no thread to run: ends both, unless a thread from outside arrives here.
    void confirmDeadlock(Scheduler& s);

    PairBlock& _block;
    const int _member;
    const int _peer;
    bool _alone = false;
    std::vector<std::string> _names;
    std::map<std::pair<std::int64_t, std::uint64_t>, Delayed> _delayed;
    std::vector<std::string> _notes;
    std::map<std::pair<sim::LinkKind, int>, sim::LinkFault> _faults;
    std::map<std::pair<sim::LinkKind, int>, std::int64_t> _lastDeliveryAt;  ///< ns, per faulted link
    sim::LinkFaultCounts _faultCounts;
    std::uint64_t _random;
    std::uint64_t _ticket = 0;  ///< the counters once alone
    std::uint64_t _sequence = 0;
};

/// The pair this process belongs to, or null when it runs alone. Set once by `sim::joinPair`.
Pair* currentPair();

/// Deliveries into the loopback network and the serial lines of this member (net.cpp, serial.cpp).
void deliverDatagram(Scheduler& s, std::uint16_t toPort, std::uint16_t fromPort, std::string_view bytes);
void deliverSerialBytes(Scheduler& s, int toPort, std::string_view bytes);

}  // namespace platform
