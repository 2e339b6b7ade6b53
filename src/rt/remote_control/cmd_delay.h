#pragma once
/// On a slave, the master's traction commands: carried out at once when the own traction can follow, otherwise
/// kept as the one delayed command, which the task "RtCmdDelay" carries out as soon as traction is ready. Commands
/// that take traction away (resets, zero force at zero speed) are never delayed. While the train stands with the
/// main breaker off the driver is asked, at most every 20 s, to set the controller to maximum.
///
/// Threads: the communicator's reception path hands commands in, the task executes the delayed one. `_lock`
/// ("RtCmdDelayMx") guards the delayed command and covers each decision and execution; the task waits for traction
/// with the lock released, so a command received meanwhile is handled at once.
#include <atomic>

#include "kernel/process/process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "rt/connection/msg_source.h"

namespace rt {

class CRTCmdDelay final : public CRTMsgReceiver, public LoopProcess {
public:
    static constexpr double kPromptInterval = 20.0;  // s between two prompts to set the controller to maximum
    static constexpr double kReadyPoll = 0.5;        // s between two checks of a delayed command
    /// The stabilisation speed is set this far below the master's target.
    static constexpr double kStabilisationMargin = 0.49 / 3.6;  // m/s
    static constexpr double kForceCurrentLimit = 1200.0;        // A

    static CRTCmdDelay& instance();
    ~CRTCmdDelay() override { shutdown(); }

    /// Registers with the current communicator as a receiver; the prompt interval counts from now.
    void start();
    /// Starts the task (after the other units); nothing while it runs.
    void startTask() override;
    /// Asks the task to end, wakes it and joins it.
    void shutdown();

    /// Takes every traction command, carried out, delayed or refused; leaves other codes to other receivers.
    bool process(const CmdId& id) override;

    /// The master is no longer heard: the traction goes as with its reset (96), and a delayed command with it.
    /// @return false while braking to a stop, which takes the traction itself
    bool releaseTraction();

    /// The commands that take traction away: 96, 131, and 128 with force and speed both 0.
    static bool isTractionRelease(const CmdId& id);
    /// The delayed command; the empty command when none waits.
    CmdId delayed();

protected:
    void code() override;

private:
    CRTCmdDelay();

    void _handle(const CmdId& id);
    /// The maximum-traction input is on; otherwise the driver may be prompted.
    bool _isTractionReady();
    void _execute(const CmdId& id);

    std::atomic<double> _lastPrompt{0.0};  ///< program time, s
    os::CMutex _lock{"RtCmdDelayMx"};
    CmdId _delayed = kNoCommand;                 // guarded by _lock
    os::CEvent _pending{false, "RtCmdDelayEv"};  ///< set while a delayed command waits
    os::CEvent _stopWake{false};                 ///< ends the wait for traction at shut-down
    bool _registered = false;
};

}  // namespace rt
