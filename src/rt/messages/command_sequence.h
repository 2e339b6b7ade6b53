#pragma once
/// Values too long for one command id (a route identity, a train description, the zero coordinate of the SAUT
/// database, the temporary speed limits) travel as a sequence of command ids, each acknowledged by the partner through
/// the numbered command channel before the next one goes out; the codes of its ids mark their places. The sender's
/// base class hands the ids to the channel one at a time and reports the completed sequence; the receiver's collects
/// the ids in order, recognises repeats, ids out of order and a stale half-received sequence, and hands a complete
/// sequence on. Subclasses give the codes, the packing and what a complete sequence means.
///
/// The command channel calls a source from the links' send tasks and the reception path a receiver from the links'
/// receive tasks, the connection resets both from its own task; `_lock` of each guards its collection and is held
/// while the subclass's operations run, so those must not call back into the base from another thread's lock.
/// Subclasses guard their own data.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kernel/sync/critical_section.h"
#include "rt/connection/msg_source.h"
#include "rt/connection/sync_object.h"
#include "rt/messages/cmd_id.h"

namespace rt {

class CRTCommandSequenceSource : public CRTMsgSource, public CRTSyncObject {
public:
    /// What `checkCurrentCommandSeq` says of the sequence in progress.
    enum SequenceCheck : int {
        StillValid = 0,
        Obsolete = 1,  ///< build it again
    };

    /// Hands out the id that waits for its acknowledgement. A sequence whose first id is not acknowledged yet is built
    /// anew at every call, so that it carries fresh data until the partner has taken its first id.
    bool getMsgToSend(SRTMsgToSend& msg) override;
    /// Keeps the command while the sequence is valid; cancels it without a sequence or when it became obsolete.
    Check checkCurrentCommand(CmdId& id, int& pendingPriority) override;
    /// Every acknowledgement advances the sequence by one, whatever id it names; the last one completes it.
    void onCommandAcked(const CmdId& id) override;
    /// The connection switched to the work mode: the sequence is dropped.
    void reset(const SRTPartner& partner) override;

    bool isActive() const;

protected:
    /// Fills the ids to send and sets the priorities. @return false when there is nothing to send
    virtual bool buildSequence(std::vector<CmdId>& sequence) = 0;
    /// @return `StillValid` or `Obsolete`; any other value is logged as an error and taken as obsolete
    virtual int checkCurrentCommandSeq() = 0;
    /// Every id of the sequence has been acknowledged.
    virtual void onSequenceAcked() = 0;

    /// The priorities handed to the channel with every id of the sequence; `buildSequence` sets them.
    int priority = 0;
    int holdPriority = 0;

private:
    void _resetSequence();
    /// Asks the subclass about the sequence in progress; false when it is gone (obsolete or an unknown answer).
    bool _stillValid();

    mutable os::CCriticalSection _lock;
    std::vector<CmdId> _sequence;
    std::size_t _current = 0;  ///< the id handed out and waiting for its acknowledgement
    bool _active = false;
};

class CRTCommandSequenceReceiver : public CRTMsgReceiver, public CRTSyncObject {
public:
    /// A peer that never sends the last id must not grow the collection without bound: more ids than this (3 KB of
    /// payload, far above any value of the system) restart it.
    static constexpr std::size_t kMaxCollected = 1024;

    /// Takes the ids that `positionOf` knows. @return true when the id is this receiver's
    bool process(const CmdId& id) override;
    /// The connection switched to the work mode: the collection is dropped.
    void reset(const SRTPartner& partner) override;

    /// A half-received sequence older than this is dropped when the next id arrives. @param seconds  +inf: never
    void setTimeout(double seconds);
    /// The number of ids collected.
    std::size_t count() const;

protected:
    /// The place of the id in its sequence (0 for the first), or -1 when it is not this receiver's; `last` is set when
    /// it ends its sequence. `collected` is the number of ids collected so far.
    virtual int positionOf(const CmdId& id, std::size_t collected, bool& last) = 0;
    /// A complete sequence has arrived, in order.
    virtual void onSequence(const std::vector<CmdId>& received) = 0;

private:
    void _clear();
    void _accept(const CmdId& id, bool last);

    mutable os::CCriticalSection _lock;
    std::vector<CmdId> _received;
    double _lastTime = -std::numeric_limits<double>::infinity();  ///< program time of the last accepted id, s
    double _timeout = std::numeric_limits<double>::infinity();    ///< s
};

}  // namespace rt
