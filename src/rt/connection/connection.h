#pragma once
/// The connection finds the partner locomotive (or the partner train of a virtual coupling) on the links, checks that
/// it is the one partner and that it is compatible, and decides the mode of the whole exchange: the syncro mode, in
/// which both sides send syncro messages without counter (the handshake), or the work mode, in which the links carry
/// the counted messages of the communicators. It keeps the list of remote locomotives heard, the agreed protocol
/// version and the coupling kind, resets every synchronised object when the work mode begins, and tells the driver
/// when a partner's network address coincides with the own one or its type is incompatible.
///
/// Its task "RTConnection" ages out silent locomotives and switches the leading side to the work mode. The links call
/// in from their receive and send tasks, the communicators, the screens and the recorder from theirs.
///
/// Two locks, always in this order: `syncLock` (readers-writer, readers first) before `_locosLock` (re-entrant).
/// Message handling holds `syncLock` for reading; the switch to the work mode holds it for writing, so the mode never
/// changes in the middle of a work-mode message. `syncLock` is not tied to a thread: one thread may read-lock it twice
/// (a link's hand-over and the communicator's reception). `_locosLock` guards the list, the mode and the reports;
/// the agreed version is atomic and read without a lock; the list of synchronised objects is filled at start-up,
/// before the links run, and read only during the switch.
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "integrator/train/locomotive.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "kernel/sync/readers_writer_mutex.h"
#include "rt/connection/sync_object.h"

namespace rt {

/// One remote locomotive as handed out to displays and the recorder.
struct SRTLocoInfo {
    std::uint32_t addressCode = 0;   ///< 4-bit code of its network address, as the link read it
    std::uint32_t couplingKind = 0;  ///< 0 distributed traction, 1 virtual coupling
    std::int32_t protocolVersion = 0;
    LocoIdent id;
    bool confirmedRecently = false;  ///< it confirmed the own identity at most 3.5 s ago
    double firstSeen = 0.0;          ///< program time, s
    double lastHeard = 0.0;          ///< program time, s
};

class CRTConnection : public LoopProcess {
public:
    /// The version of this system: sent in every syncro message and the start value of the agreed version.
    static constexpr int kProtocolVersion = 10;
    /// Versions below this are the compatibility mode: no counter synchronisation, and a message of the current
    /// format ends the work mode.
    static constexpr int kFirstCountedVersion = 8;

    /// The coupling kinds.
    static constexpr int kDistributedTraction = 0;
    static constexpr int kVirtualCoupling = 1;

    /// The reasons of `checkWorkModeReady` and the values of `syncroState`.
    enum SyncroState : int {
        NoPartner = 0,
        Ready = 1,
        Working = 2,
        AddressClash = 3,  ///< address code equals the own or is 0, or more than one remote locomotive
        Incompatible = 4,
    };

    static CRTConnection& instance();

    /// 0 distributed traction, 1 virtual coupling; set before the task starts. In the work mode it also returns to
    /// the syncro mode with a cleared list.
    void setCouplingKind(int kind);
    /// Appends the object unless it is listed already; at start-up, before the links run.
    void addSyncObject(CRTSyncObject* object);
    /// Asks the task to end, wakes it and joins it; nothing when it does not run.
    void shutdown();

    bool isWorkMode();
    /// The agreed version; the links, the counters, the command channel and the synchronised units choose their
    /// formats by it.
    int protocolVersion() const { return _protocolVersion.load(std::memory_order_relaxed); }
    /// `Working` in the work mode; in the syncro mode `Ready` when the list allows the work mode, else the reason.
    int syncroState();
    /// @param reason  receives the reason when not null
    bool checkWorkModeReady(int* reason = nullptr);
    /// The partner in the work mode; a zero identity in the syncro mode and, with the error line "CRTConnection::locos
    /// damaged", in the work mode with a list that is not ready.
    LocoIdent getRemoteLoco();
    /// The list in identity order.
    std::vector<SRTLocoInfo> copyLocos();
    /// True for the RT master; with distributed traction off, true unless this train follows in a virtual coupling.
    bool isLeadingSide() const;

    /// The 12-byte syncro message to send on RT channel 1 or 2, from the channel link's send task in the syncro mode
    /// (`rt::retrieveSyncroMsgToSend` finds the channel of the link).
    void buildSyncroMsg(int channel, std::vector<std::uint8_t>& bytes);
    /// A message without counter from the sender with that address code on RT channel 1 or 2, from the channel
    /// link's receive task (`rt::processSyncroMsg`). @return true when this side should answer at once; false for a
    /// body too short to be a syncro message, which changes nothing
    bool processSyncroMsg(int channel, std::vector<std::uint8_t> bytes, std::uint32_t addressCode);
    /// A message of an older protocol version arrived from the sender with that address code.
    void onOldProtocolMessage(int version, std::uint32_t addressCode);
    /// A message of the current format arrived: it ends a work mode in the compatibility mode.
    void onNewProtocolMessage();
    /// The following side's switch, asked by a receive counter for the first counted message in the syncro mode.
    /// @param partnerLastHeard  receives the program time of the partner's last syncro message
    bool tryWorkModeOnSlave(double& partnerLastHeard);
    /// A receive counter refused a counter: back to the syncro mode with a cleared list.
    void syncroOnInvalidCounter();
    /// The own network address changed: back to the syncro mode with a cleared list.
    void onNetAddressChanged();

    // Debug commands of the service screen of the locomotives in the network.
    void forceWorkMode();
    void forceSyncroMode(bool clear);

    /// "RTSyncronized": held for reading by message handling, for writing by the switch to the work mode.
    ReadersWriterMutexRdPr& syncLock() { return _syncLock; }

    static constexpr double kForgetAfter = 30.0;             // s of silence in the syncro mode; also a work mode's age
    static constexpr double kLeadingSwitchDelay = 2.0;       // s since the partner's last syncro message
    static constexpr double kFollowingSwitchDelay = 1.5;     // s since the partner was first heard
    static constexpr double kConfirmationRecent = 3.5;       // s
    static constexpr double kIgnoreSyncroAfterSwitch = 2.0;  // s
    static constexpr double kNotReadyReportInterval = 60.0;  // s

protected:
    void code() override;

private:
    static constexpr double kNever = std::numeric_limits<double>::infinity();

    CRTConnection();

    struct RemoteLoco {
        std::uint32_t addressCode = 0;
        std::uint32_t couplingKind = 0;
        std::int32_t protocolVersion = 0;
        double firstSeen = kNever;     // program time, s; plus infinity until heard in the present syncro mode
        double lastHeard = -kNever;    // program time, s
        double confirmedAt = -kNever;  // program time, s
    };
    /// The sender last heard on an RT channel, to be confirmed in the next syncro message sent there; series 0 means
    /// none.
    struct PendingConfirm {
        std::uint32_t addressCode = 0;
        LocoIdent id;
    };

    // The caller holds _locosLock, once.
    /// Releases _locosLock, takes the writer lock, takes _locosLock again; resets every synchronised object with the
    /// partner and the agreed version. _locosLock is held again on return, the writer lock is not.
    bool _switchToWorkMode();
    /// Leaves the work mode; keeps the locomotives heard within 30 s (first heard and confirmation forgotten) unless
    /// `clear` or the work mode began more than 30 s ago. Resets nothing.
    void _enterSyncroMode(bool clear);

    /// The driver is told of a coinciding address or an incompatible type at most once a minute. Takes _locosLock
    /// itself; the caller must not hold it.
    void _reportNotReady(int reason);

    /// The pending confirmation of RT channel 1 or 2.
    PendingConfirm& _pendingFor(int channel);

    std::vector<CRTSyncObject*> _syncObjects;
    ReadersWriterMutexRdPr _syncLock{"RTSyncronized"};
    os::CMutex _locosLock{"RTConnLocos"};
    // Guarded by _locosLock:
    int _couplingKind = kDistributedTraction;
    std::map<LocoIdent, RemoteLoco> _locos;
    bool _workMode = false;
    double _workModeSince = kNever;                   // program time, s
    double _lastNotReadyReport = -kNever;             // program time, s
    std::array<PendingConfirm, 2> _pendingConfirm{};  ///< by RT channel, 1 and 2

    std::atomic<int> _protocolVersion{kProtocolVersion};
    os::CEvent _locosChanged{false, "RTConnLocosChg"};
};

/// The communicators' reaction to the partner's extreme braking, which a syncro message or a work-mode message showed:
/// braking to a stop here too (rt/commands/remote_extrim_braking.cpp).
void onRemoteExtrimBraking();

}  // namespace rt
