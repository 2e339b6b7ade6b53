#pragma once
/// The slave's side of remote pneumatic braking: it carries out the master's brake steps (code 8) and releases
/// (code 16) on the own brake unit with source 4, after a traction reset. A step that finds the brakes not ready
/// (traction not yet free) is held back until traction is free, at most 3 s; from protocol version 8 on each release
/// carried out is confirmed to the master with a code 16 of its own, offered for 30 s at most. Braking to a stop and
/// automatic driving off refuse every command: below version 8 a refused command stays unacknowledged.
///
/// Threads: the slave communicator's reception path hands the commands in, the command channel (link tasks) takes
/// the confirmation, the task "RtPneumo" carries out a held step. `_brakeLock` ("RtBrakeMx") guards the held step and
/// its time and is held while the step goes to the brake controller (before the controller's own lock);
/// `_releaseLock` ("RtReleaseMx") guards the confirmation.
#include <limits>

#include "facades/condevs.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "rt/connection/msg_source.h"

namespace rt {

class CRtPneumoSlave final : public CRTMsgSource, public CRTMsgReceiver, public LoopProcess {
public:
    static constexpr double kMaxDelay = 3.0;             // s a held step waits for traction at most
    static constexpr double kDelayPoll = 0.2;            // s between two looks at traction
    static constexpr double kConfirmLifetime = 30.0;     // s a confirmation is offered
    static constexpr double kReleaseMargin = 3.0 / 3.6;  // m/s added to the speed for the older release check
    static constexpr int kConfirmPriority = 85;
    static constexpr int kConfirmHolding = 95;

    static CRtPneumoSlave& instance();
    ~CRtPneumoSlave() override { shutdown(); }

    /// Joins the current communicator as source and receiver, then starts the task (on a slave only).
    void start();
    /// Asks the task to end, wakes it and joins it.
    void shutdown();

    /// Takes the brake steps and releases; leaves other codes to other receivers.
    bool process(const CmdId& id) override;

    bool getMsgToSend(SRTMsgToSend& msg) override;
    void logSent(const CmdId& id) override;
    void onCommandDropped(const CmdId& id) override;
    Check checkCurrentCommand(CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const CmdId& id) override;
    std::string name() const override { return "Brake"; }

    /// The step held back; kind 0 when none waits.
    condevs::PneumoCmd delayed();
    /// The present speed (3 km/h more) allows a release, or the master does not drive automatically.
    static bool isOtpuskGranted();

protected:
    void code() override;

private:
    CRtPneumoSlave();

    void _onBrakeStep(const CmdId& id);
    void _onRelease(const CmdId& id);
    /// Below version 8 the command is left unacknowledged; from 8 on only the log tells.
    static void _refuse();
    /// The own brake unit brakes or laps, or the currents are low and traction is free.
    static bool _brakesReady();
    static bool _tractionReady();
    static void _postTractionReset();
    /// Drops the confirmation under braking to a stop or 30 s after it was queued.
    void _expireConfirmation();
    void _dropConfirmation();

    // Guarded by _brakeLock.
    os::CMutex _brakeLock{"RtBrakeMx"};
    condevs::PneumoCmd _delayed;
    double _delayTime = -std::numeric_limits<double>::infinity();  ///< program time, s
    os::CEvent _delayedEvent{false, "RtDelayedCmd"};               ///< set while a step is held back

    // Guarded by _releaseLock.
    os::CMutex _releaseLock{"RtReleaseMx"};
    bool _confirmPresent = false;
    CmdId _confirmId = kNoCommand;
    bool _confirmHandedOut = false;
    double _confirmQueued = -std::numeric_limits<double>::infinity();  ///< program time, s

    os::CEvent _stopWake{false};  ///< ends the wait for traction at shut-down
    bool _registered = false;
};

}  // namespace rt
