/*
 * Runs two processes as one simulated system through a block of shared memory, whose turn word
 * says which of them may run. A member enters through `joinPair`, waits in `start`, and from then
 * on `handOver` publishes its next ticket, timer and clock, wakes the other and sleeps until the
 * turn is back. Data crosses in two ring mailboxes: `send` applies the link faults and appends to
 * the other's ring, while `takeMailbox` empties the member's own and delivers each item or parks
 * it until it is due. Once both have joined, the plain fields of the block have no other
 * protection than the turn.
 */
#include "platform/simulated/pair.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <linux/futex.h>
#include <map>
#include <memory>
#include <sched.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/simulated/scheduler.h"
#include "platform/thread.h"

namespace platform {

namespace {

constexpr std::uint64_t kMagic = 0x4b656c766f506169ULL;
constexpr std::size_t kNameBytes = 64;
constexpr std::size_t kMailboxBytes = 4u << 20;
constexpr std::size_t kReportBytes = 64u << 10;
constexpr std::size_t kUdpWords = 65536 / 64;
constexpr int kSerialPorts = 256;
constexpr std::uint32_t kNobody = 2;  ///< the turn before both have joined
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
/// How long a member sleeps on the turn before it looks again whether the other has gone: real time, a safety net
/// only (the supervisor wakes it when the other ends).
constexpr long kTurnWaitNs = 500'000'000;

}  // namespace

// What one member shows the other. The owner fills it in `start` and `handOver`, so the other
// reads the state of the last hand-over; only `timerTicket` is also written by the other member,
// through `ticketPeerTimer`.
struct MemberBlock {
    char name[kNameBytes];
    std::uint64_t readyTicket;
    std::int64_t timerAt;  ///< ns, `Deadline::kNever` without a timer
    std::uint64_t timerSeq;
    std::uint64_t timerTicket;  ///< given by the other member when the timer came due during its turn
    std::uint32_t blocked;      ///< a thread waits
    std::uint64_t udpBound[kUdpWords];
    std::uint64_t serialOpen[kSerialPorts / 64];
};

/// A ring of items to one member. `head` and `tail` count bytes from the start and never wrap.
struct Mailbox {
    // `tail - head` is the number of bytes in use and equal values mean empty, so the ring can be
    // filled to its last byte. Positions are reduced modulo the ring size only when bytes are
    // copied.
    std::uint64_t head;
    std::uint64_t tail;
    unsigned char data[kMailboxBytes];
};

// Each process may map this at a different address, so it must hold no pointers, and both must be
// built with the same layout.
struct PairBlock {
    std::uint64_t magic;
    std::atomic<std::uint32_t> turn;
    std::atomic<std::uint32_t> joined;
    std::atomic<std::uint32_t> gone[2];
    std::uint32_t deadlock;  ///< 0, 1 while the other member looks, 2 confirmed
    int cpu;                 ///< where both members run, or -1
    std::int64_t nowNs;
    std::uint64_t nextTicket;
    std::uint64_t nextSequence;
    MemberBlock members[2];
    char report[kReportBytes];
    Mailbox mailboxes[2];
};

namespace {

/// The head of a mailbox item; the bytes follow.
struct ItemHead {
    std::uint64_t ticket;
    std::int64_t deliverAt;  ///< ns, or `kAtOnce`
    std::uint64_t sequence;
    std::uint32_t kind;
    std::uint16_t port;
    std::uint16_t fromPort;
    std::uint64_t size;
};
// Lies below any time of a clock that starts at zero, so the `std::max` in `send` lets a real
// delivery time win over it.
constexpr std::int64_t kAtOnce = -1;

std::uint32_t* futexWord(std::atomic<std::uint32_t>& word) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return reinterpret_cast<std::uint32_t*>(&word);
}

// The block is shared between processes: no private futexes.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    // Returns at once when the word no longer holds `expected`, so a wake between the caller's
    // load and this call is not lost. It also returns on a signal or after the time limit; the
    // result is ignored, and the caller has to look at the word again.
    const timespec limit{0, kTurnWaitNs};
    syscall(SYS_futex, futexWord(word), FUTEX_WAIT, expected, &limit, nullptr, 0);
}

void futexWakeAll(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, futexWord(word), FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

/// The blocks this process has mapped, by descriptor: the supervisor's and the member's.
std::map<int, PairBlock*>& mappedBlocks() {
    // Allocated once and never destroyed, so it can still be used while the process runs its exit
    // handlers.
    static auto* blocks = new std::map<int, PairBlock*>();
    return *blocks;
}

// Maps the block on the first call for a descriptor and returns the same mapping afterwards.
// Entries are not removed, so a descriptor number must stand for the same block as long as the
// process lives. A block without the magic number is unmapped again and not remembered.
PairBlock& mapBlock(int fd) {
    auto& blocks = mappedBlocks();
    if (const auto found = blocks.find(fd); found != blocks.end()) return *found->second;
    void* memory = mmap(nullptr, sizeof(PairBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("cannot map the shared state of two systems");
    auto* block = static_cast<PairBlock*>(memory);
    if (block->magic != kMagic) {
        munmap(memory, sizeof(PairBlock));
        throw std::runtime_error("not the shared state of two systems");
    }
    blocks[fd] = block;
    return *block;
}

Pair*& pairSlot() {
    static Pair* pair = nullptr;
    return pair;
}

// Cuts the name to 63 bytes, so that a terminating zero always remains; the constructor of `Pair`
// reads it back as a C string.
void copyName(char (&to)[kNameBytes], const std::string& name) {
    std::memset(to, 0, kNameBytes);
    std::memcpy(to, name.data(), std::min(name.size(), kNameBytes - 1));
}

bool testBit(const std::uint64_t* words, std::size_t bit) {
    return (words[bit / 64] >> (bit % 64) & 1u) != 0;
}

void putBit(std::uint64_t* words, std::size_t bit, bool on) {
    const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
    if (on)
        words[bit / 64] |= mask;
    else
        words[bit / 64] &= ~mask;
}

// Copies in two parts when the item crosses the end of the ring: 40 bytes at offset `kMailboxBytes
// - 8` put 8 at the end and 32 at the start. Free space is not checked here; `_enqueue` does that
// first.
void ringWrite(Mailbox& box, std::uint64_t at, const void* data, std::size_t size) {
    const std::size_t offset = at % kMailboxBytes;
    const std::size_t first = std::min(size, kMailboxBytes - offset);
    std::memcpy(box.data + offset, data, first);
    std::memcpy(box.data, static_cast<const unsigned char*>(data) + first, size - first);
}

void ringRead(const Mailbox& box, std::uint64_t at, void* data, std::size_t size) {
    const std::size_t offset = at % kMailboxBytes;
    const std::size_t first = std::min(size, kMailboxBytes - offset);
    std::memcpy(data, box.data + offset, first);
    std::memcpy(static_cast<unsigned char*>(data) + first, box.data, size - first);
}

// Sender and receiver must round alike, or the next head would be read from the wrong place. An
// `ItemHead` takes 40 bytes, so an item with 5 bytes of data moves `tail` and later `head` by 48.
constexpr std::uint64_t roundUp8(std::uint64_t n) {
    return (n + 7) & ~std::uint64_t{7};
}

}  // namespace

// The random state depends on the member number alone, so a repeated run draws the same faults.
Pair::Pair(PairBlock& block, int member)
    : _block(block), _member(member), _peer(1 - member), _random(0x9e3779b97f4a7c15ULL * (member + 1)) {
    for (const MemberBlock& m : block.members) _names.emplace_back(m.name);
}

const std::string& Pair::name(int member) const {
    return _names.at(static_cast<std::size_t>(member));
}

bool Pair::peerGone() const {
    return _alone || _block.gone[_peer].load() != 0;
}

void Pair::awaitTurn() {
    for (;;) {
        std::uint32_t holder = _block.turn.load(std::memory_order_acquire);
        if (holder == static_cast<std::uint32_t>(_member)) return;
        // Only `gone` ends the wait when the other can no longer pass the turn on. The exchange
        // succeeds only if the turn is still as it was read; either way the loop reads it again.
        if (_block.gone[_peer].load() != 0) {
            // The other ended while it held the turn, or before it joined.
            _block.turn.compare_exchange_strong(holder, static_cast<std::uint32_t>(_member));
            continue;
        }
        futexWait(_block.turn, holder);
    }
}

void Pair::start(Scheduler& s) {
    MemberBlock& own = _block.members[_member];
    // Has to be in the block before `joined` is raised, because the member that runs first
    // compares its work with this ticket. The shared counter begins at 2 and so never gives 0 or 1
    // again.
    own.readyTicket = static_cast<std::uint64_t>(_member);  // the first threads of both, member 0 first
    own.timerAt = Deadline::kNever;
    own.timerTicket = kNoTicket;
    // The second to arrive opens the barrier, whichever member it is, and the turn goes to member
    // 0 first.
    if (_block.joined.fetch_add(1) + 1 == 2) {
        _block.turn.store(0, std::memory_order_release);
        futexWakeAll(_block.turn);
    }
    awaitTurn();
    if (_block.gone[_peer].load() != 0) becomeAlone();
    // The clock only moves forward: a member that lags takes over the later time of the block.
    s._nowNs = std::max(s._nowNs, _block.nowNs);
    own.readyTicket = kNoTicket;
}

void Pair::leave(Scheduler& s) {
    if (_alone) return;
    _block.nowNs = s._nowNs;
    // Copies the shared counters, so it must come before the turn is given away; afterwards the
    // other member may change them. `gone` is set before the turn too, so that the other sees it
    // as soon as it wakes.
    becomeAlone();
    _block.gone[_member].store(1);
    _block.turn.store(static_cast<std::uint32_t>(_peer), std::memory_order_release);
    futexWakeAll(_block.turn);
}

void Pair::becomeAlone() {
    // A second call must change nothing: it would set the private counters back to the block's
    // values and give out tickets twice.
    if (_alone) return;
    _alone = true;
    // The counters go on where the pair's stopped, behind every ticket and timer already given.
    _ticket = _block.nextTicket;
    _sequence = _block.nextSequence;
}

std::uint64_t Pair::nextTicket() {
    return _alone ? _ticket++ : _block.nextTicket++;
}

std::uint64_t Pair::nextSequence() {
    return _alone ? _sequence++ : _block.nextSequence++;
}

std::uint64_t Pair::peerTicket() const {
    const MemberBlock& peer = _block.members[_peer];
    std::uint64_t ticket = std::min(peer.readyTicket, peer.timerTicket);
    const Mailbox& box = _block.mailboxes[_peer];
    // The first item is enough, since tickets in a mailbox rise from head to tail. A delayed item
    // counts as well: the receiver needs a turn to take it in, even if it then only parks it.
    if (box.head != box.tail) {
        ItemHead head{};
        ringRead(box, box.head, &head, sizeof head);
        ticket = std::min(ticket, head.ticket);
    }
    return ticket;
}

std::optional<std::pair<std::int64_t, std::uint64_t>> Pair::peerTimer() const {
    const MemberBlock& peer = _block.members[_peer];
    if (peer.timerAt == Deadline::kNever) return std::nullopt;
    return std::pair{peer.timerAt, peer.timerSeq};
}

void Pair::ticketPeerTimer(std::int64_t nowNs) {
    MemberBlock& peer = _block.members[_peer];
    // The test for `kNoTicket` keeps the first ticket when this is called again before the owner
    // has run; a second one would move the timer behind work that came later.
    if (peer.timerAt != Deadline::kNever && peer.timerAt <= nowNs && peer.timerTicket == kNoTicket)
        peer.timerTicket = nextTicket();
}

std::uint64_t Pair::takeTimerTicket() {
    MemberBlock& own = _block.members[_member];
    // Clears the ticket as it is read, so it serves one timer only; the result is `kNoTicket` if
    // the other member gave none.
    return std::exchange(own.timerTicket, kNoTicket);
}

bool Pair::peerHasBlocked() const {
    return _block.members[_peer].blocked != 0;
}

void Pair::takeMailbox(Scheduler& s) {
    Mailbox& box = _block.mailboxes[_member];
    while (box.head != box.tail) {
        ItemHead head{};
        ringRead(box, box.head, &head, sizeof head);
        // The data is copied out and `head` moved on before delivery, so the item's space is
        // already free while `deliver` runs.
        std::string bytes(head.size, '\0');
        ringRead(box, box.head + sizeof head, bytes.data(), bytes.size());
        box.head += roundUp8(sizeof head + head.size);
        const auto kind = static_cast<ItemKind>(head.kind);
        // An item whose time has passed while it lay in the mailbox is delivered now with its own
        // ticket. Later ones are parked by time and then sequence number, so that items due at the
        // same time keep the order of sending.
        if (head.deliverAt != kAtOnce && head.deliverAt > s._nowNs)
            _delayed.emplace(std::pair{head.deliverAt, head.sequence},
                             Delayed{kind, head.port, head.fromPort, std::move(bytes)});
        else
            deliver(s, kind, head.port, head.fromPort, bytes, head.ticket);
    }
}

std::optional<std::pair<std::int64_t, std::uint64_t>> Pair::nextDelayed() const {
    if (_delayed.empty()) return std::nullopt;
    return _delayed.begin()->first;
}

void Pair::deliverDelayed(Scheduler& s, std::uint64_t ticket) {
    // There must be a delayed item, which `nextDelayed` tells. It leaves the map before delivery,
    // and the ticket it was sent with is not used: the caller supplies a new one.
    auto first = _delayed.begin();
    const Delayed item = std::move(first->second);
    _delayed.erase(first);
    deliver(s, item.kind, item.port, item.fromPort, item.bytes, ticket);
}

void Pair::deliver(Scheduler& s, ItemKind kind, std::uint16_t port, std::uint16_t fromPort, std::string_view bytes,
                   std::uint64_t ticket) {
    // Set only for the length of the delivery, so that threads woken by it can take the item's
    // ticket; it is cleared again so that later wakes do not inherit it.
    s._wakeTicket = ticket;
    switch (kind) {
        case ItemKind::Datagram:
            deliverDatagram(s, port, fromPort, bytes);
            break;
        case ItemKind::SerialBytes:
            deliverSerialBytes(s, port, bytes);
            break;
        case ItemKind::Note:
            _notes.emplace_back(bytes);
            break;
    }
    s._wakeTicket = kNoTicket;
}

void Pair::handOver(Scheduler& s, std::uint64_t readyTicket,
                    std::optional<std::pair<std::int64_t, std::uint64_t>> timer, bool blockedThreads) {
    // With the other gone there is nobody to wait for: nothing is published, and the caller simply
    // goes on alone.
    if (peerGone()) {
        becomeAlone();
        return;
    }
    MemberBlock& own = _block.members[_member];
    own.readyTicket = readyTicket;
    own.timerAt = timer ? timer->first : Deadline::kNever;
    own.timerSeq = timer ? timer->second : 0;
    own.blocked = blockedThreads ? 1 : 0;
    _block.nowNs = s._nowNs;
    // Everything above must be written before this store, since the other member may run from here
    // on. Until `awaitTurn` returns, the plain fields of the block belong to it.
    _block.turn.store(static_cast<std::uint32_t>(_peer), std::memory_order_seq_cst);
    futexWakeAll(_block.turn);
    awaitTurn();
    s._nowNs = std::max(s._nowNs, _block.nowNs);
    if (_block.gone[_peer].load() != 0) becomeAlone();
    // The other member has already printed the report for both. `_Exit` runs no exit handlers, so
    // `leave` is not called on this path.
    if (_block.deadlock == 2) std::_Exit(Scheduler::kDeadlockStatus);
    if (_block.deadlock == 1 && !_alone) confirmDeadlock(s);
}

void Pair::reportDeadlock(Scheduler& s, const std::string& ownThreads) {
    const std::string text = name(_member) + ":\n" + ownThreads;
    // A longer report is cut to 65535 bytes to leave room for the terminating zero.
    const std::size_t n = std::min(text.size(), kReportBytes - 1);
    std::memcpy(_block.report, text.data(), n);
    _block.report[n] = '\0';
    // Must be set before the hand-over, as the other member looks at it when its turn begins. If
    // that member finds work after all it resets the value to 0, and this call returns at a later
    // turn.
    _block.deadlock = 1;
    handOver(s, kNoTicket, std::nullopt, true);
}

void Pair::confirmDeadlock(Scheduler& s) {
    // A thread from outside of this member may still be on its way in: then the two run on.
    if (s.awaitArrivals()) {
        _block.deadlock = 0;
        return;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "Simulated time %.6f s: no thread can run again.\n%s%s:\n%s",
                 static_cast<double>(s._nowNs) * 1e-9, _block.report, name(_member).c_str(), s.describe().c_str());
    std::fflush(stderr);
    // Tells the member that reported, now asleep in `handOver`, to end with the same status. It
    // has to be set before the turn is passed on.
    _block.deadlock = 2;
    _block.turn.store(static_cast<std::uint32_t>(_peer), std::memory_order_seq_cst);
    futexWakeAll(_block.turn);
    std::_Exit(Scheduler::kDeadlockStatus);
}

// A fault set for the port itself wins over the one under port 0, which covers all ports of that
// kind. The pointer leads into `_faults` and holds until that entry is erased.
const sim::LinkFault* Pair::faultFor(sim::LinkKind kind, int port) const {
    if (const auto own = _faults.find({kind, port}); own != _faults.end()) return &own->second;
    if (const auto every = _faults.find({kind, 0}); every != _faults.end()) return &every->second;
    return nullptr;
}

// The SplitMix64 generator, of which the upper 32 bits are used. Each call advances the state by
// one step, so an added or dropped call shifts every later draw of this member.
std::uint32_t Pair::randomBits() {
    std::uint64_t z = (_random += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

void Pair::send(Scheduler& s, ItemKind kind, std::uint16_t port, std::uint16_t fromPort, const void* data,
                std::size_t size, int faultPort) {
    if (peerGone()) return;
    const std::uint64_t itemBytes = roundUp8(sizeof(ItemHead) + size);
    // Without this test `_enqueue` would wait forever for space that even an empty ring does not
    // have.
    if (itemBytes > kMailboxBytes) return;  // larger than any datagram: lost
    std::int64_t deliverAt = kAtOnce;
    std::string changed;
    bool twice = false;
    if (kind != ItemKind::Note) {
        const auto linkKind = kind == ItemKind::Datagram ? sim::LinkKind::Udp : sim::LinkKind::Serial;
        bool heldBack = false;
        constexpr double kUnit = 1.0 / 4294967296.0;
        if (const sim::LinkFault* fault = faultFor(linkKind, faultPort)) {
            if (fault->cut) return;
            // Each chance is drawn only while it is set, so that the draws of the others stay as they were.
            const auto chance = [&](double percent) { return percent > 0.0 && randomBits() * kUnit * 100.0 < percent; };
            if (chance(fault->lossPercent)) return;
            if (fault->delay > 0.0)
                deliverAt = s._nowNs + static_cast<std::int64_t>(fault->delay * static_cast<double>(kNsPerSecond));
            if (chance(fault->corruptPercent) && size > 0) {
                changed.assign(static_cast<const char*>(data), size);
                const std::uint32_t bits = randomBits();
                // The byte is XORed with a value from 1 to 255, never 0, so it really changes:
                // upper bits of 255 give 1 + 0 = 1. `data` then points at the changed copy, which
                // a duplicate also carries.
                changed[bits % size] =
                    static_cast<char>(changed[bits % size] ^ static_cast<char>(1 + (bits >> 24) % 255));
                data = changed.data();
                ++_faultCounts.changed;
            }
            twice = chance(fault->duplicatePercent);
            heldBack = chance(fault->reorderPercent);
            if (twice) ++_faultCounts.duplicated;
            if (heldBack) ++_faultCounts.heldBack;
        }
        if (heldBack) {
            // Late by itself: what follows is not held behind it, and overtakes it.
            deliverAt = s._nowNs + static_cast<std::int64_t>(sim::kReorderHold * static_cast<double>(kNsPerSecond));
        } else {
            // What was sent before on this link arrives first, also when the delay has shrunk or gone meanwhile.
            const auto last = _lastDeliveryAt.find({linkKind, faultPort});
            // An item due at 2 s is followed at 1 s by one with a delay of 0.5 s: it would be due
            // at 1.5 s and is moved to 2 s, where the sequence number keeps it second. This also
            // applies when the link has no fault any more.
            if (last != _lastDeliveryAt.end() && last->second > s._nowNs) deliverAt = std::max(deliverAt, last->second);
            if (deliverAt != kAtOnce) _lastDeliveryAt[{linkKind, faultPort}] = deliverAt;
        }
    }
    _enqueue(s, kind, port, fromPort, data, size, itemBytes, deliverAt);
    if (twice) _enqueue(s, kind, port, fromPort, data, size, itemBytes, deliverAt);
}

void Pair::_enqueue(Scheduler& s, ItemKind kind, std::uint16_t port, std::uint16_t fromPort, const void* data,
                    std::size_t size, std::uint64_t itemBytes, std::int64_t deliverAt) {
    Mailbox& box = _block.mailboxes[_peer];
    // A full mailbox empties when the other member runs: let it.
    while (kMailboxBytes - (box.tail - box.head) < itemBytes) {
        s.yield(s.current());
        if (peerGone()) return;
    }
    // Ticket and sequence number are drawn only after the wait. Drawn earlier, they could be lower
    // than those of items queued meanwhile, and the mailbox would no longer be in ticket order.
    const ItemHead head{nextTicket(), deliverAt, nextSequence(), static_cast<std::uint32_t>(kind), port,
                        fromPort,     size};
    ringWrite(box, box.tail, &head, sizeof head);
    ringWrite(box, box.tail + sizeof head, data, size);
    // Moved last, by the rounded size, once head and data are in place.
    box.tail += itemBytes;
}

bool Pair::peerHasUdpPort(std::uint16_t port) const {
    return !peerGone() && testBit(_block.members[_peer].udpBound, port);
}

void Pair::setUdpPort(std::uint16_t port, bool bound) {
    if (!_alone) putBit(_block.members[_member].udpBound, port, bound);
}

bool Pair::peerHasSerialOpen(int port) const {
    // Valid serial ports are 1 to 255. Others count as not open here, and `setSerialOpen` ignores
    // them, which also keeps the bit index inside the array.
    return port > 0 && port < kSerialPorts && !peerGone() &&
           testBit(_block.members[_peer].serialOpen, static_cast<std::size_t>(port));
}

void Pair::setSerialOpen(int port, bool open) {
    if (!_alone && port > 0 && port < kSerialPorts)
        putBit(_block.members[_member].serialOpen, static_cast<std::size_t>(port), open);
}

void Pair::setFault(sim::LinkKind kind, int port, const sim::LinkFault& fault) {
    // A fault without any effect removes the entry, so the port falls back to the setting under
    // port 0, if there is one.
    if (!fault.cut && fault.lossPercent <= 0.0 && fault.delay <= 0.0 && fault.corruptPercent <= 0.0 &&
        fault.duplicatePercent <= 0.0 && fault.reorderPercent <= 0.0)
        _faults.erase({kind, port});
    else
        _faults[{kind, port}] = fault;
}

std::optional<std::string> Pair::takeNote() {
    if (_notes.empty()) return std::nullopt;
    std::string note = std::move(_notes.front());
    _notes.erase(_notes.begin());
    return note;
}

Pair* currentPair() {
    return pairSlot();
}

namespace sim {

int createPair(const std::string& firstName, const std::string& secondName) {
    // Without the close-on-exec flag the descriptor stays open across an exec, so a started
    // process can use it to reach the block. On success it stays open and passes to the caller.
    const int fd = static_cast<int>(syscall(SYS_memfd_create, "kelvo-pair", 0));
    if (fd < 0) throw std::runtime_error("cannot make the shared state of two systems");
    if (ftruncate(fd, static_cast<off_t>(sizeof(PairBlock))) != 0) {
        close(fd);
        throw std::runtime_error("cannot size the shared state of two systems");
    }
    void* memory = mmap(nullptr, sizeof(PairBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        throw std::runtime_error("cannot map the shared state of two systems");
    }
    auto* block = new (memory) PairBlock();  // every field zero, then what is not
    block->turn.store(kNobody);
    // Yields -1 if the processor cannot be told; `joinPair` then leaves the scheduler where it is.
    block->cpu = sched_getcpu();
    block->nextTicket = 2;  // 0 and 1 are the members' first threads
    for (int i = 0; i < 2; ++i) {
        MemberBlock& m = block->members[i];
        copyName(m.name, i == 0 ? firstName : secondName);
        m.readyTicket = Pair::kNoTicket;
        m.timerAt = Deadline::kNever;
        m.timerTicket = Pair::kNoTicket;
    }
    // Written after all other fields, because `mapBlock` accepts a block by this value.
    block->magic = kMagic;
    mappedBlocks()[fd] = block;
    return fd;
}

void memberEnded(int pairFd, int member) {
    PairBlock& block = mapBlock(pairFd);
    block.gone[member & 1].store(1);
    std::uint32_t holder = static_cast<std::uint32_t>(member & 1);
    // Passes the turn on only if the ended member still held it. If the other already has it,
    // nothing changes; if nobody had it yet, the other takes it itself in `awaitTurn` once it sees
    // `gone`.
    block.turn.compare_exchange_strong(holder, static_cast<std::uint32_t>(1 - (member & 1)));
    futexWakeAll(block.turn);
}

void joinPair(int pairFd, int member) {
    if (member != 0 && member != 1) throw std::runtime_error("a pair has members 0 and 1");
    Scheduler& s = Scheduler::instance();
    s.current();
    if (pairSlot() != nullptr) throw std::runtime_error("this process is already in a pair");
    PairBlock& block = mapBlock(pairFd);
    if (block.cpu >= 0) s.moveToCpu(block.cpu);
    pairSlot() = new Pair(block, member);  // lives to the end of the process
    s.joinPair(*pairSlot());
    // On a normal exit the turn goes to the other member for good. A process that ends without
    // running its exit handlers needs `memberEnded` from outside instead.
    std::atexit([] {
        if (Pair* pair = pairSlot()) pair->leave(Scheduler::instance());
    });
}

bool inPair() {
    return pairSlot() != nullptr;
}

bool peerGone() {
    Scheduler::instance().current();
    const Pair* pair = pairSlot();
    return pair != nullptr && pair->peerGone();
}

void sendNote(std::string_view text) {
    Scheduler& s = Scheduler::instance();
    s.current();
    // Notes carry no ports and pass by the link faults, so they are neither lost nor delayed by
    // them; without a pair the text is dropped.
    if (Pair* pair = pairSlot()) pair->send(s, Pair::ItemKind::Note, 0, 0, text.data(), text.size(), 0);
}

std::optional<std::string> takeNote() {
    Scheduler::instance().current();
    Pair* pair = pairSlot();
    return pair != nullptr ? pair->takeNote() : std::nullopt;
}

void setLinkFault(LinkKind kind, int port, const LinkFault& fault) {
    Scheduler::instance().current();
    if (Pair* pair = pairSlot()) pair->setFault(kind, port, fault);
}

LinkFaultCounts linkFaultCounts() {
    Scheduler::instance().current();
    const Pair* pair = pairSlot();
    return pair != nullptr ? pair->faultCounts() : LinkFaultCounts{};
}

}  // namespace sim
}  // namespace platform
