#pragma once
/// Each train of a virtual coupling sends its dynamic (temporary) speed limits to the other, which keeps them as the
/// partner's list. The sender encodes the whole list (full mode) or, once the partner has acknowledged a list, what
/// was added and removed since (incremental mode, with the count the list must then have), into a bit stream with a
/// CRC-8, and sends it as a sequence of command ids (codes 55, then 56, 57, 58, 56 ...; the last one 59, 60 or 61).
/// The list stays in step through synchronised parameter 55.
///
/// A limit is a member of the sets by its begin, end and speed: a limit whose speed alone changes goes out as the old
/// one removed and the new one added. Its ends are put in order and clamped at 0 before anything else, since the
/// wire carries only distances forward.
///
/// Payload: mode bit (1 full, 0 incremental); a list is a count and, per limit, three (unit bit, variable unsigned
/// number) pairs: the begin as the distance from the previous limit's begin, the length, the speed (units 1 m or
/// 100 m, 1 km/h or 10 km/h); a limit goes out as the whole metres that cover it. Incremental mode: added, removed,
/// then the count. Padded with zero bytes to at least 5 and to 2 modulo 3, then the CRC-8 (start 0) of the bytes
/// before it.
///
/// Threads: `syncDynVlims` runs in the thread that changed the limits, the sequence operations in the communicator's
/// and the links' tasks, `get` in any; each object guards its lists with its own lock.
#include <cstdint>
#include <vector>

#include "kernel/sync/mutex.h"
#include "rt/commands/command_channel.h"
#include "rt/messages/command_sequence.h"
#include "storage/records/dyn_vel_lim.h"

namespace virtrt {

using DynVlims = std::vector<storage::vlims::DinamicVelLimElem>;

/// The payload of a full list and of an incremental change, CRC included; the command ids that carry a payload.
std::vector<std::uint8_t> encodeFullDynVlims(const DynVlims& list);
std::vector<std::uint8_t> encodeDynVlimsChange(const DynVlims& added, const DynVlims& removed, std::uint32_t count);
std::vector<rt::CmdId> dynVlimsCommands(const std::vector<std::uint8_t>& payload);
/// Ends in order and not below 0, sorted by begin, end and speed, without repeats.
DynVlims normalisedDynVlims(DynVlims list);

class VirtrtDynVlimsSnd final : public rt::CRTCommandSequenceSource {
public:
    static constexpr int kPriority = 36, kHold = 60;

    static VirtrtDynVlimsSnd& instance();
    void registerSync(rt::CRTCommandChannel& communicator);
    /// The own limits changed: takes the route database's list without the cab-signal kinds 0 to 3.
    void syncDynVlims();
    /// The same with a given list (the route database's, for `syncDynVlims`).
    void setList(const DynVlims& list);

    std::string name() const override { return "DynVlims"; }
    void logSent(const rt::CmdId& id) override;

protected:
    bool buildSequence(std::vector<rt::CmdId>& sequence) override;
    int checkCurrentCommandSeq() override;
    void onSequenceAcked() override;

private:
    VirtrtDynVlimsSnd() = default;

    os::CMutex _lock{"VirtrtDynVlimsSnd"};
    // Guarded by _lock:
    bool _changed = false;
    DynVlims _current;
    DynVlims _inSequence;
    bool _sending = false;
    DynVlims _sendingCopy;
    bool _partnerHasAcked = false;
    DynVlims _ackedCopy;
    DynVlims _sentUnacked;
};

class VirtrtDynVlims final : public rt::CRTCommandSequenceReceiver {
public:
    static VirtrtDynVlims& instance();
    void registerSync(rt::CRTCommandChannel& communicator);
    /// The partner's limits, in the order received.
    DynVlims get();

protected:
    int positionOf(const rt::CmdId& id, std::size_t collected, bool& last) override;
    void onSequence(const std::vector<rt::CmdId>& received) override;

private:
    VirtrtDynVlims() = default;
    /// The bad-CRC line and a new request of the parameter; the list stays.
    static void _refuse(const std::vector<rt::CmdId>& received);

    os::CMutex _lock{"VirtrtDynVlims"};
    DynVlims _limits;  // guarded by _lock
};

}  // namespace virtrt
