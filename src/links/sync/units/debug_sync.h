#pragma once
/// Two units for test runs with the train emulator.
///
/// The debug command (231) carries the program clock's scale from one end to the other, so that both emulations run
/// equally fast: queued, one at a time and in order, each after the acknowledgement of the one before; a reset of
/// the connection drops those not yet acknowledged. Both ends send and receive; the receiver applies a scale only
/// while the emulator is active.
///
/// The emulator synchronisation ("EmySync", 213): while the emulator is active the master sends its speed and
/// coordinate every 10 s; the slave's emulator takes the speed, and the coordinate when it is more than 50 m off.
///
/// The debug sender's queue is filled by the screens and the host and emptied by the channel: "VRDbgCmdMx" guards it.
/// The emulator sender guards its time of the last sending with its own lock.
#include <deque>
#include <limits>

#include "kernel/sync/mutex.h"
#include "rt/commands/command_channel.h"

namespace links {

class CRTDbgCmdSender final : public rt::CRTMsgSource, public rt::CRTSyncObject {
public:
    /// The scale travels in 1/1024, in 24 bits.
    static constexpr double kScaleFactor = 1024.0;
    static constexpr int kPriority = 75;
    static constexpr int kWaitPriority = 95;

    static CRTDbgCmdSender& instance();
    /// On every role and both starts: a message source and an object reset at the work mode.
    void registerUnit(rt::CRTCommandChannel& communicator);

    /// Queues the clock's scale for the partner. A scale that is not a positive number is not sent (the partner
    /// would take a wrapped field as 0); the field is kept within 1 ... 0xFFFFFF.
    void sendTimeScale(double scale);
    /// The command of a positive scale.
    static rt::CmdId scaleCommand(double scale);

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return "DbgCmd"; }
    void reset(const rt::SRTPartner& partner) override;

private:
    CRTDbgCmdSender() = default;

    os::CMutex _lock{"VRDbgCmdMx"};
    std::deque<rt::SRTMsgToSend> _queue;
    bool _inFlight = false;  ///< the first request was handed to the channel
};

class CRTDbgCmdRcv final : public rt::CRTMsgReceiver {
public:
    static CRTDbgCmdRcv& instance();
    /// On every role and both starts: a message receiver.
    void registerUnit(rt::CRTCommandChannel& communicator);
    /// Every debug command is consumed; a scale is applied while the emulator is active (0 never).
    bool process(const rt::CmdId& id) override;

private:
    CRTDbgCmdRcv() = default;
};

class CRTEmySender final : public rt::CRTMsgSource {
public:
    static constexpr int kFirstVersion = 6;
    static constexpr double kPeriod = 10.0;  // s, from the hand-over to the link
    static constexpr int kPriority = 75;
    static constexpr int kWaitPriority = 95;

    static CRTEmySender& instance();
    /// On the master: a message source.
    void registerUnit(rt::CRTCommandChannel& communicator);

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    /// Repeated unchanged within the period; after it the present speed and coordinate replace what waits, so that
    /// a partner who hears it only after a cut never takes a speed sampled long before.
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    std::string name() const override { return "EmySync"; }

private:
    CRTEmySender() = default;
    /// The present speed and coordinate; false when they do not fit the message.
    static bool _sample(rt::CmdId& id);

    os::CMutex _lock{"RtEmySender"};
    double _lastSent = -std::numeric_limits<double>::infinity();   ///< program time, s
    double _sampledAt = -std::numeric_limits<double>::infinity();  ///< of the message on the channel, s
};

class CRTEmyRcv final : public rt::CRTMsgReceiver {
public:
    /// The slave's coordinate is left alone within this distance of the master's.
    static constexpr double kTolerance = 50.0;  // m

    static CRTEmyRcv& instance();
    /// On a slave: a message receiver.
    void registerUnit(rt::CRTCommandChannel& communicator);
    bool process(const rt::CmdId& id) override;

private:
    CRTEmyRcv() = default;
};

}  // namespace links
