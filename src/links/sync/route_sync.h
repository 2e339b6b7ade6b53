#pragma once
/// Two locomotives of one train, and two virtually coupled trains, must drive on the same route. Each end sends the
/// identity of its loaded route to the partner and compares the partner's with its own:
///
/// - `CRTRouteSender` sends the loaded route's identifier in its bit form, cut into three-byte pieces and closed by
///   a CRC-8, as a sequence of numbered commands (176, then 177-179 in cycles, the last one 180-182). It is the
///   synchronised parameter 176.
/// - `CRTRouteSync` receives the sequence, checks it, keeps the partner's identifier and answers the comparison. On
///   a slave a changed partner route wakes the remote route manager, which loads the master's route when they
///   differ.
/// - While the slave's remote route manager compares or loads, `CRTRouteLoadInfoSender` on the slave reports its
///   phase and progress (148), and `CRTRouteLoadInfo` on the master keeps them for the status line.
///
/// All from protocol 8. The communicator's task runs the message operations; the controller, the virtual coupling
/// and the route manager read the comparison from theirs, under "RtRoute"; the screens and the recorder read the
/// load state under its lock. The load-state sender's fields belong to the communicator's task and the reset.
#include <cstdint>
#include <string>
#include <vector>

#include "facades/rt.h"
#include "kernel/sync/mutex.h"
#include "links/sync/sync_managers.h"
#include "links/sync/sync_unit.h"
#include "rt/commands/command_channel.h"
#include "rt/messages/command_sequence.h"
#include "storage/route/loaded_route_id.h"

namespace links {

class CRTRouteSender final : public CManagedSequenceSource {
public:
    static constexpr SyncParamRow kParam{176, 4, 44, true, false, 0};
    static constexpr int kPriority = 44;
    static constexpr int kWaitPriority = 60;

    static CRTRouteSender& instance();
    /// A message source, an object reset at the work mode, and the sender of parameter 176.
    void registerUnit(rt::CRTCommandChannel& communicator);
    /// A route was built: its identity goes out, and a sequence under way starts again.
    static void markChanged();

    std::string name() const override { return "Route"; }

    /// The identifier's bit form, padded to a length of 2 modulo 3 (at least 5 bytes) and closed by its CRC-8.
    static std::vector<std::uint8_t> identityBlock(const storage::LoadedRouteId& id);
    /// One command per three bytes of the block: 176, 177, 178, 179, 177 ..., the last one 180-182.
    static std::vector<rt::CmdId> commandsOf(const std::vector<std::uint8_t>& block);

protected:
    /// The loaded route's identity (all zero without a route).
    std::vector<rt::CmdId> commands() override;

private:
    CRTRouteSender() : CManagedSequenceSource(kParam.id, kPriority, kWaitPriority) {}
};

class CRTRouteSync final : public rt::CRTCommandSequenceReceiver {
public:
    /// The most commands an identity takes: a block from the 1024-byte bit buffer is at most 1026 bytes.
    static constexpr std::size_t kMaxCommands = 342;

    static CRTRouteSync& instance();
    /// A message receiver, an object reset at the work mode, and the receiver of parameter 176.
    void registerUnit(rt::CRTCommandChannel& communicator);

    /// The comparison of the own route with the partner's.
    rt::RtRouteStatus status();
    /// The partner's identifier as last received; all zero before.
    storage::LoadedRouteId remoteRoute();

protected:
    int positionOf(const rt::CmdId& id, std::size_t collected, bool& last) override;
    void onSequence(const std::vector<rt::CmdId>& received) override;

private:
    CRTRouteSync() = default;

    os::CMutex _lock{"RtRoute"};
    // Guarded by _lock:
    storage::LoadedRouteId _remote;
    bool _received = false;
};

/// On a slave: reports the remote route manager's phase and progress while they change.
class CRTRouteLoadInfoSender final : public rt::CRTMsgSource, public rt::CRTSyncObject {
public:
    static constexpr int kPriority = 65;
    static constexpr int kWaitPriority = 80;

    static CRTRouteLoadInfoSender& instance();
    void registerUnit(rt::CRTCommandChannel& communicator);

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return "RouteLoadInfo"; }
    /// A state other than (0, 0) is sent again.
    void reset(const rt::SRTPartner& partner) override;

private:
    struct State {
        std::uint32_t phase = 0;
        std::uint32_t progress = 0;
        friend bool operator==(const State&, const State&) = default;
    };

    CRTRouteLoadInfoSender() = default;
    static State _present();

    State _sent;
    State _acked;
};

/// On the master: the slave's route-load state as last reported.
class CRTRouteLoadInfo final : public rt::CRTMsgReceiver, public rt::CRTSyncObject {
public:
    /// The remote route manager's phases that the status line names.
    static constexpr std::uint32_t kComparing = 1;
    static constexpr std::uint32_t kLoadingDatabase = 3;

    static CRTRouteLoadInfo& instance();
    void registerUnit(rt::CRTCommandChannel& communicator);

    void state(std::uint32_t& phase, std::uint32_t& progress);
    /// "СРАВН.МАРШР." while the slave compares the routes, "СИНХ.БАЗЫ 40%" while it loads the database; empty
    /// otherwise and below protocol 8.
    std::string text();

    bool process(const rt::CmdId& id) override;
    void reset(const rt::SRTPartner& partner) override;

private:
    CRTRouteLoadInfo() = default;

    os::CMutex _lock;
    std::uint32_t _phase = 0;
    std::uint32_t _progress = 0;
};

}  // namespace links
