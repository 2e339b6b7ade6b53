#pragma once
/// The sent counter of a link numbers the link's outgoing messages in the work mode, and tells the partner its last
/// value through the counter parameter of the link's channel when the partner asks (from protocol version 8). The
/// empty link carries the dummy sent counter, which answers such a request with "no counter".
///
/// One send task, the link's, numbers the messages; the reset runs in the connection's task while the connection's
/// writer lock holds that task's message handling off. The command channel calls the source operations from the send
/// task of either channel's link, and the link's statistics read the last value: the counter is atomic.
#include <atomic>
#include <cstdint>
#include <string>

#include "rt/connection/msg_source.h"
#include "rt/connection/sync_object.h"

class CRTLink;

namespace rt {

class CRTMsgCntrSent final : public CRTSyncObject, public CRTMsgSource {
public:
    /// @param name  the link's name, for the log lines
    explicit CRTMsgCntrSent(std::string name);

    /// Stores the link and registers the counter with the connection and, as a sender, with the current
    /// communicator. At the link's start.
    void attach(CRTLink& link);
    /// The counter byte of the next outgoing message: the counter, which then advances, or 0xFD without counting for a
    /// message without counter.
    std::uint8_t next(bool withoutCounter);
    /// The value handed out last (247 after a reset).
    std::uint8_t lastValue() const;
    /// The work mode begins: the next counted message carries 0.
    void reset(const SRTPartner& partner) override;

    bool getMsgToSend(SRTMsgToSend& msg) override;
    void logSent(const CmdId& id) override;
    /// Cancels the pending value when the parameter is no longer being sent; otherwise puts the latest value in.
    Check checkCurrentCommand(CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const CmdId& id) override;
    std::string name() const override { return _name; }

    /// Registers both counter parameters with the send manager of synchronised parameters.
    static void registerParams();

private:
    const std::string _name;
    std::atomic<std::uint8_t> _counter{0};  ///< the next value to hand out
    std::atomic<CRTLink*> _link{nullptr};
};

/// The empty link's sent counter: it numbers nothing and answers the partner's request with 0xFD.
class CRTDummyCntrSent final : public CRTMsgSource {
public:
    /// Stores the link and registers as a sender with the current communicator.
    void attach(CRTLink& link);

    bool getMsgToSend(SRTMsgToSend& msg) override;
    void logSent(const CmdId& id) override;
    Check checkCurrentCommand(CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const CmdId& id) override;
    std::string name() const override { return "DummyCntr"; }

private:
    std::atomic<CRTLink*> _link{nullptr};
};

}  // namespace rt
