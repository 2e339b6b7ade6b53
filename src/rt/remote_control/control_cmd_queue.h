#pragma once
/// The master's queue of traction commands for its slaves (traction reset, forced reset, speed stabilisation,
/// roll-up, force and speed). A command source of the current communicator: the command channel takes the front
/// command, repeats it until the slave acknowledges it and reports the acknowledgement back. The queue ranks each
/// command, recognises a repetition of the command the slave has just acknowledged, lets a newer command replace a
/// waiting one, gives way to a brake step and drops what has waited too long; its task "RTControlCmd" purges stale
/// entries twice a second.
///
/// Threads: the controller (through the traction facade), the master side of remote braking, the communicator's
/// task and the link tasks (command channel, queries) and its own task. `_lock` ("RtCtrlCmdQueue") guards every
/// field for the whole of each operation.
#include <deque>
#include <limits>

#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"
#include "rt/connection/msg_source.h"

namespace rt {

class CRTControlCmdQueue final : public CRTMsgSource, public DiscrProcess {
public:
    static constexpr double kValidity = 30.0;          // s: an unacknowledged command is dropped after it
    static constexpr double kRepetitionWindow = 10.0;  // s after an acknowledgement
    static constexpr double kPurgePeriod = 0.5;        // s
    static constexpr int kRepeatPriority = 20;
    // A new traction command ranks above every synchronised value (the highest, the emulator's and the debug
    // command, at 75), which the channel would otherwise keep in both slots for as long as their acknowledgements
    // fail to come, and below the brake commands (85).
    static constexpr int kResetPriority = 77;
    static constexpr int kCommandPriority = 76;
    static constexpr int kHoldingPriority = 80;

    static CRTControlCmdQueue& instance();
    ~CRTControlCmdQueue() override { shutdown(); }

    /// Registers the queue as a source of the current communicator and starts its task (on the master only).
    void start();
    /// Asks the task to end and joins it; nothing when it does not run.
    void shutdown();

    /// Queues a command; with `replace` the command replaces whatever waits.
    void push(const CmdId& id, bool replace);
    /// Removes every queued traction command (before a brake step).
    void dropTractionCommands();
    /// Some entry was queued less than 30 s ago.
    bool hasFreshCommand();
    /// The same, leaving out entries that repeat the last acknowledged command within 10 s of its acknowledgement.
    bool hasFreshNewCommand();
    /// The front command; the empty command when the queue is empty.
    CmdId front();

    bool getMsgToSend(SRTMsgToSend& msg) override;
    void logSent(const CmdId& id) override;
    Check checkCurrentCommand(CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const CmdId& id) override;
    std::string name() const override { return "Control"; }

    /// Forgets every entry and the last acknowledgement, as at the program's start (tests).
    void clear();

protected:
    /// The purge.
    void code() override;

private:
    CRTControlCmdQueue();

    struct Entry {
        CmdId id;
        double validUntil;  ///< s: the purge drops the entry after it
        double freshUntil;  ///< s
    };
    bool _isRepetition(const CmdId& id, double now) const;
    /// Removes the entries for which `drop` is true, logging each with `tag`.
    template <class Pred>
    void _removeIf(Pred drop, const char* tag);

    os::CMutex _lock{"RtCtrlCmdQueue"};
    std::deque<Entry> _queue;
    bool _handedOut = false;
    CmdId _lastAcked = kNoCommand;
    double _lastAckedTime = -std::numeric_limits<double>::infinity();
    bool _hasLastAcked = false;
    bool _registered = false;
};

}  // namespace rt
