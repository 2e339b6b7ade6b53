#pragma once
/// Two managed units of distributed traction, sent by the master and received by a slave.
///
/// The maximum speed (parameter 208): the driver sets it on the master; the slave takes it into its route database
/// and recomputes its speed curves. It travels in whole metres per second.
///
/// The next limit (parameter 210): the speed and the beginning of the next speed limit ahead of the master, which
/// the slave shows to its driver. Sent when it changes, when requested, and below protocol 8 every 20 s.
///
/// The channel calls the senders from the links' tasks; the master communicator asks for the next limit from its
/// own. The next-limit sender guards its fields, the receiver its values, each with its own lock.
#include <limits>

#include "kernel/sync/mutex.h"
#include "links/sync/sync_managers.h"
#include "rt/commands/command_channel.h"

namespace links {

/// A speed that stands for no limit ahead.
inline constexpr double kNoLimitAhead = 200.0 / 3.6;  // m/s

class CRTMaxVlimSender final : public rt::CRTMsgSource {
public:
    static constexpr SyncParamRow kParam{208, 8, 39, true, false, 0};
    static constexpr int kPriority = 39;
    static constexpr int kWaitPriority = 60;

    static CRTMaxVlimSender& instance();
    /// On the master: a message source and the sender of parameter 208.
    void registerUnit(rt::CRTCommandChannel& communicator);
    /// The driver changed the maximum speed.
    static void markChanged();

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return "MaxVlim"; }

private:
    CRTMaxVlimSender() = default;
};

class CRTMaxVlimRcv final : public rt::CRTMsgReceiver {
public:
    static CRTMaxVlimRcv& instance();
    /// On a slave: a message receiver and the receiver of parameter 208.
    void registerUnit(rt::CRTCommandChannel& communicator);
    bool process(const rt::CmdId& id) override;

private:
    CRTMaxVlimRcv() = default;
};

class CRTNextVlimSender final : public rt::CRTMsgSource {
public:
    static constexpr SyncParamRow kParam{210, 16, 38, true, false, 0};
    static constexpr int kFirstVersion = 6;
    static constexpr int kPriority = 38;
    static constexpr int kWaitPriority = 60;
    /// Below protocol 8 the next limit is sent again this long after its acknowledgement.
    static constexpr double kRefresh = 20.0;  // s

    static CRTNextVlimSender& instance();
    /// On the master: a message source and the sender of parameter 210.
    void registerUnit(rt::CRTCommandChannel& communicator);

    /// The next limit ahead of the train as it goes out: its speed (not above the maximum speed, m/s) and where it
    /// begins (m); 200 km/h at 0 when the route has none ahead, 0 at 0 without limits or when the query fails.
    static void current(double& speed, double& x);

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return "NextVlim"; }

private:
    CRTNextVlimSender() = default;

    os::CMutex _lock{"RtNextVlimSender"};
    double _sentV = kNoLimitAhead;  ///< m/s, of the command in flight
    double _sentX = 0.0;            ///< m
    double _ackedV = kNoLimitAhead;
    double _ackedX = 0.0;
    double _ackTime = -std::numeric_limits<double>::infinity();  ///< program time, s
};

class CRTNextVlimRcv final : public rt::CRTMsgReceiver {
public:
    static CRTNextVlimRcv& instance();
    /// On a slave: a message receiver and the receiver of parameter 210.
    void registerUnit(rt::CRTCommandChannel& communicator);
    /// The master's next limit: m/s and m; 200 km/h at 0 before the first message.
    void get(double& speed, double& x);
    bool process(const rt::CmdId& id) override;

private:
    CRTNextVlimRcv() = default;

    os::CMutex _lock{"RtNextVlim"};
    double _speed = kNoLimitAhead;
    double _x = 0.0;
};

}  // namespace links
