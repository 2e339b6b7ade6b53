#pragma once
/// The two interfaces through which the units of distributed traction use the command channel of the current
/// communicator: a source offers commands to send and hears what became of them, a receiver is offered the partner's
/// commands. The channel calls the sources from the links' send tasks with its slot lock held, so a source must not
/// call back into the channel; the receivers are called from the reception path without that lock. Calls into one
/// unit are not serialised by the channel: a unit locks what it shares.
#include <string>

#include "rt/messages/cmd_id.h"

namespace rt {

/// An offer of a source. Higher numbers win.
struct SRTMsgToSend {
    CmdId id;
    int priority = 0;         ///< ranks the offer against other offers and against pending commands whose hold is over
    int pendingPriority = 0;  ///< what the command is worth while it is pending and young; 100 or more never decays
};

class CRTMsgSource {
public:
    /// The result of the re-check of a pending command.
    enum class Check : int {
        Keep = 0,
        Cancel = 1,
        Replace = 2,  ///< the command and pending priority written back replace the pending ones
    };

    virtual ~CRTMsgSource() = default;

    /// Offers the next command. @return false when there is none
    virtual bool getMsgToSend(SRTMsgToSend& msg) = 0;
    /// The command was put on the channel.
    virtual void logSent(const CmdId&) {}
    /// The pending command was taken off the channel without acknowledgement (displaced by a command of higher
    /// priority, or the channel was reset).
    virtual void onCommandDropped(const CmdId&) {}
    /// Re-checks the pending command; both arguments may be updated for `Check::Replace`.
    virtual Check checkCurrentCommand(CmdId& id, int& pendingPriority) = 0;
    /// The partner acknowledged the command.
    virtual void onCommandAcked(const CmdId&) {}
    /// Name for the logs.
    virtual std::string name() const = 0;
};

class CRTMsgReceiver {
public:
    virtual ~CRTMsgReceiver() = default;
    /// Offered a received command. @return true when this receiver took it
    virtual bool process(const CmdId& id) = 0;
};

}  // namespace rt
