#pragma once
/// The master's side of remote pneumatic braking. On the master, outside shunting mode, the pneumatic brake
/// controller hands every brake step and release of automatic driving and of the driver to this unit instead of the
/// own brake unit. The unit sends each as a numbered command to the slave (code 8 brake step, 16 release) and applies
/// it here with source 4: a step once the slave has acknowledged it and begun to brake, or after the time-outs; a
/// release only when the slave has released (from protocol version 8 on its own code 16 confirms, below 8 the
/// acknowledgement stands for it). Braking to a stop rejects or cancels every command (" (PST)").
///
/// Threads: the brake controller's task hands commands in (`setCommand`), the task "RtPneumo" runs one command at a
/// time, the command channel (link tasks) and the communicator's reception path call the source and receiver
/// operations, the driver layer reports critical events, screens and the communicator ask the queries. Locks:
/// `_cmdLock` ("RtPneumoCmd": the pending command and the cancel request) before `_slotLock` ("RtPneumoRtCmd": the
/// command offered to the channel) and before `_waitLock` ("WaitForOtpusk": the release wait); `_allowLock`
/// ("OtpuskAllowed": the release permission) before `_waitLock`, the master communicator's health lock and the brake
/// controller's lock. No lock is held while the task waits, so the brake controller's task, which holds its own
/// lock while it hands a command in, never waits behind a withdrawal.
#include <atomic>
#include <limits>
#include <string>

#include "facades/condevs.h"
#include "facades/drivers.h"
#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "rt/connection/msg_source.h"

namespace rt {

class CRtPneumoMaster final : public CRTMsgSource,
                              public CRTMsgReceiver,
                              public LoopProcess,
                              public driver::IDriverListener {
public:
    static constexpr int kPriority = 85;
    static constexpr int kBrakeHolding = 100;
    static constexpr int kReleaseHolding = 95;
    static constexpr double kPoll = 0.2;              // s between two looks at the slave and the channel
    static constexpr double kAckWait = 2.0;           // s: a step without acknowledgement is applied (version 8 on)
    static constexpr double kReactionWait = 4.0;      // s: a step is applied whether the slave brakes or not
    static constexpr double kHoldingWait = 15.0;      // s: an unacknowledged step is withdrawn
    static constexpr double kReleaseAckWait = 120.0;  // s: an unacknowledged release is withdrawn
    static constexpr double kReleaseWait = 130.0;     // s: the wait for the slave's confirmation ends by itself
    static constexpr double kRemovalWait = 5.0;       // s for the channel to let go of a withdrawn command

    static CRtPneumoMaster& instance();
    /// Joins the task; the driver layer may be gone by then, so the listener stays.
    ~CRtPneumoMaster() override { _stopTask(); }

    /// Joins the current communicator as source and receiver and the driver layer as listener, then starts the
    /// task (on the master only).
    void start();
    /// Asks the task to end, wakes it, joins it and leaves the driver layer; a command in work is withdrawn.
    void shutdown();

    /// The latest brake command of the brake controller; it overwrites one that still waits and ends a cancel.
    void setCommand(const condevs::PneumoCmd& command);
    /// Drops a release that still waits and makes a release in work end (version 8 on) and stop waiting.
    void cancelRelease();

    /// A brake step is on its way: from its start until it is applied here, rejected or cancelled.
    bool isBraking() const { return _braking; }
    /// The master waits for the slave's release; false by itself 130 s after the release command.
    bool isWaitingForRelease();
    /// A command waits for the task or the task works on one.
    bool isBusy();

    // The command channel.
    bool getMsgToSend(SRTMsgToSend& msg) override;
    void logSent(const CmdId& id) override;
    void onCommandDropped(const CmdId& id) override;
    Check checkCurrentCommand(CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const CmdId& id) override;
    std::string name() const override { return "Brake"; }
    /// The slave's release confirmation (code 16, version 8 on).
    bool process(const CmdId& id) override;

    /// Codes 3 (no connection to the control devices) and 14 end the command in work and the release permission.
    void evDriverCriticalError(int code, std::string text) override;

    /// A step replaces the one in work only when it goes deeper (a lower pressure). @param p  Pa
    static bool isBrakeReplaceable(double p, const condevs::PneumoCmd& next);
    /// A release gives way to any step and, from version 8 on, to a release to a higher pressure. @param p  Pa
    static bool isReleaseReplaceable(double p, const condevs::PneumoCmd& next);

protected:
    void code() override;

private:
    CRtPneumoMaster();

    void _stopTask();

    /// Thrown out of a wait when the task is asked to stop; the run step withdraws the command.
    struct Stopping {};

    void _run(const condevs::PneumoCmd& command);
    void _brake(double p);
    void _release(double p);
    void _onReleaseConfirmed(double p);
    /// The extreme-braking cancel of a step in its first phases.
    void _cancelBrake(double p);
    /// Holds an applied step until the slave acknowledges it, a deeper step waits, 15 s pass, braking to a stop
    /// starts or a critical event makes it obsolete.
    void _holdBrake(double p, const CmdId& id, double t0);
    /// Waits for an event at most `seconds`. @return true when it came. Throws Stopping.
    bool _wait(os::CEvent& event, double seconds);

    condevs::PneumoCmd _takeCommand();
    /// Decides on the command that waits while a step is held or a release is in work: one that replaces it stays
    /// pending for the next run step, a refused one is discarded. @param inWork  the text of the command in work
    /// @param phase  what the log lines put after "Replace"  @return the pending command replaces the one in work
    bool _pendingTakesOver(bool (*replaceable)(double, const condevs::PneumoCmd&), double p, const std::string& inWork,
                           const char* phase);
    void _putRtCommand(const CmdId& id, int holding);
    void _dropRtCommand();
    /// Puts the command back into the slot when the channel lost or changed it before the acknowledgement.
    void _ensureRtCommand(const CmdId& id, int holding);
    void _awaitRtCommandRemoval();
    void _stopWaitingForRelease();
    void _resetRelease();
    void _sendSoon();
    void _requireLinkHealth();

    // Guarded by _slotLock.
    os::CMutex _slotLock{"RtPneumoRtCmd"};
    CmdId _slotId = kNoCommand;
    int _slotPriority = 0;
    int _slotHolding = 0;
    bool _present = false;
    bool _handedOut = false;
    os::CEvent _sent{true, "RtPneumoCmdSent"};     ///< set while the channel holds no command of this unit
    os::CEvent _acked{false, "RtPneumoCmdAcked"};  ///< the slave acknowledged the command in the slot

    // Guarded by _cmdLock.
    os::CMutex _cmdLock{"RtPneumoCmd"};
    condevs::PneumoCmd _pending;
    bool _cancelRequest = false;
    os::CEvent _newCmd{false, "RtPneumoNewCmd"};  ///< set while a pending command waits for the task

    std::atomic<bool> _busy{false};
    std::atomic<bool> _braking{false};
    std::atomic<bool> _obsolete{false};

    // Guarded by _waitLock.
    os::CMutex _waitLock{"WaitForOtpusk"};
    bool _waitingForRelease = false;
    double _releaseTime = -std::numeric_limits<double>::infinity();  ///< program time, s

    os::CMutex _allowLock{"OtpuskAllowed"};
    bool _releaseAllowed = false;  // guarded by _allowLock

    os::CEvent _stopWake{false};  ///< ends the task's waits at shut-down
    bool _registered = false;
    bool _listening = false;
};

}  // namespace rt
