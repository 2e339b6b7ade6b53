#pragma once
/// The two managers of the synchronised parameters: values that must be equal on both ends of the link between two
/// locomotives of a distributed-traction train, or between two virtually coupled trains (coordinate, time, route,
/// speed limits, train make-up, set-points, failures, the links' message counters). One end owns a value and has
/// its sender unit, the other end its receiver unit; each end keeps both managers.
///
/// - The send manager keeps, per parameter this end sends, whether the value changed and must go out, whether it is
///   in flight or acknowledged, and when the partner last acknowledged it; it also takes the partner's
///   synchronisation requests (type 212).
/// - The receive manager keeps, per parameter this end receives, whether the value is still needed from the partner,
///   and asks for the needed ones with its own synchronisation request.
///
/// A parameter is named by the code of the message that carries it and by one bit of a 24-bit request mask. It is
/// active while the agreed protocol version is at least its minimum; an inactive parameter is never pending, needed,
/// requested or named, whatever its flags hold.
///
/// Both are single objects on first use, shared by the units of distributed traction and of virtual coupling. The
/// communicator's task calls the message operations, the units' setters come from any thread, the connection's task
/// resets both. Each guards its map and flags with its own re-entrant lock and calls nothing that locks while it
/// holds it: the connection's work-mode flag is read before, the master communicator is told after.
#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "kernel/sync/mutex.h"
#include "rt/connection/msg_source.h"
#include "rt/connection/sync_object.h"

namespace rt {
class CRTCommandChannel;
}

namespace links {

/// The registration row of one parameter; both ends register it with the same values.
struct SyncParamRow {
    int id = 0;                  ///< the code of the message that carries the value
    std::uint32_t bit = 0;       ///< its bit in the request mask
    std::uint32_t priority = 0;  ///< its weight in the status text; 0 is never named
    bool onReset = false;        ///< resent (sender) or requested (receiver) when the connection is reset
    bool hiddenInStatus = false;
    int minProtocol = 0;
};

class CSyncSendMgr final : public rt::CRTMsgReceiver, public rt::CRTSyncObject {
public:
    /// A request for a parameter acknowledged no longer ago than this is refused.
    static constexpr double kRequestWindow = 2.0;  // s

    static CSyncSendMgr& instance();

    /// Takes the partner's requests through the communicator and is reset by the connection.
    void attach(rt::CRTCommandChannel& communicator);

    /// Creates the record or overwrites it: not in flight, pending when `row.onReset`; the time of the last
    /// acknowledgement stays.
    void addParam(const SyncParamRow& row);
    void removeParam(int id);

    /// The value changed: it goes out (again), and an acknowledgement of an older message no longer counts. With
    /// `wake` on the master the master communicator speeds up its exchange.
    void setChanged(int id, bool wake);
    /// Pending and active.
    bool isChanged(int id);
    /// The sender handed the value to the communicator.
    void setSending(int id);
    bool isSending(int id);
    /// The partner acknowledged the value: no longer pending, if it was in flight.
    void setSynchronized(int id);
    /// No active parameter is pending.
    bool allSent();
    /// The type name of the pending parameter of the highest priority; empty below protocol 8, outside the work mode
    /// and when none is pending.
    std::string pendingName();

    /// The partner's synchronisation request (212): every parameter it names becomes pending again, unless it was
    /// acknowledged within the request window.
    bool process(const rt::CmdId& id) override;
    /// The connection entered the work mode: nothing is in flight; below protocol 8 every parameter that resends on
    /// reset is pending again.
    void reset(const rt::SRTPartner& partner) override;

private:
    struct Param {
        SyncParamRow row;
        bool sending = false;
        bool changed = false;
        double syncTime = -std::numeric_limits<double>::infinity();  ///< program time of the last acknowledgement, s
    };

    CSyncSendMgr() = default;
    /// The record; null, after the error line, for an id never registered. The caller holds _lock.
    Param* _find(int id);

    os::CMutex _lock{"SyncSendMgrLst"};
    std::map<int, Param> _params;
};

class CSyncRecvMgr final : public rt::CRTMsgSource, public rt::CRTSyncObject {
public:
    /// A request renewed within this time after the partner acknowledged the previous one goes out at the lowest
    /// priority.
    static constexpr double kRequestPacing = 5.0;  // s
    static constexpr int kPriority = 35;
    static constexpr int kWaitPriority = 60;
    static constexpr int kPacedPriority = 1;

    static CSyncRecvMgr& instance();

    /// Sends its requests through the communicator and is reset by the connection.
    void attach(rt::CRTCommandChannel& communicator);

    /// Creates the record or overwrites it, needed when `row.onReset`. The manager then counts itself as having
    /// something to request in any case; its next request finds out (and warns) when nothing is needed.
    void addParam(const SyncParamRow& row);
    void removeParam(int id);

    /// The value may be stale here: ask the partner for it at once, at full priority. With `wake` on the master the
    /// master communicator speeds up its exchange.
    void needSync(int id, bool wake);
    /// The value arrived.
    void onReceived(int id);
    /// Needed and active.
    bool isNeeded(int id);
    /// No active parameter is needed.
    bool isComplete();
    /// As `CSyncSendMgr::pendingName`, over the needed parameters.
    std::string pendingName();
    /// Every parameter that is requested on reset becomes needed (the mode was restored).
    void requestAll();

    // The synchronisation request (212) as a message source of the communicator.
    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return "SyncReq"; }

    /// The connection entered the work mode: every parameter requested on reset is needed again.
    void reset(const rt::SRTPartner& partner) override;

private:
    struct Param {
        SyncParamRow row;
        bool needed = false;
    };

    CSyncRecvMgr() = default;
    Param* _find(int id);
    // The caller holds _lock.
    void _recount();
    std::uint32_t _neededBits() const;
    /// The needed bits, or 0 after the warning that the flag had gone wrong (which clears it).
    std::uint32_t _checkedNeededBits();
    bool _paced() const;

    os::CMutex _lock{"SyncRecvMgrLst"};
    std::map<int, Param> _params;
    bool _hasParamsToSynchronize = false;
    /// Program time of the partner's last acknowledgement of a request, s.
    double _lastAck = -std::numeric_limits<double>::infinity();
};

}  // namespace links
