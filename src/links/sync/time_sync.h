#pragma once
/// The slaves of a distributed-traction train run on the master's date and time of day. The master's sender sends
/// its local date and time as two numbered commands, the date (160) and then the time (168); the slave's receiver
/// takes the pair, sets the program clock's time of day and gives date and time to the locomotive equipment clock.
/// The value is the synchronised parameter 168; both sides work from protocol 8.
///
/// The communicator's task runs the message operations; `CRTTimeSender::markChanged` and
/// `CRTTimeRcv::isSynchronized` touch only the managers. The sender's two fields belong to the communicator's task
/// and to the connection's reset, which runs while the connection holds its lock for writing.
#include <cstdint>
#include <vector>

#include "kernel/time/calendar.h"
#include "links/sync/sync_managers.h"
#include "rt/commands/command_channel.h"
#include "rt/messages/command_sequence.h"

namespace links {

class CRTTimeSender final : public rt::CRTMsgSource, public rt::CRTSyncObject {
public:
    static constexpr SyncParamRow kParam{168, 2, 37, true, false, 0};
    static constexpr int kPriority = 37;
    static constexpr int kWaitPriority = 60;

    static CRTTimeSender& instance();
    /// On the master: a message source, an object reset at the work mode, and the sender of parameter 168.
    void registerUnit(rt::CRTCommandChannel& communicator);
    /// The clock was set: date and time go out again.
    static void markChanged();

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return "Time"; }
    void reset(const rt::SRTPartner& partner) override;

    /// The date command of a day number and the time command of a time of day (ms since midnight).
    static rt::CmdId dateCommand(std::uint32_t dayNumber);
    static rt::CmdId timeCommand(std::uint32_t ms);

private:
    enum class State : std::uint32_t { Date = 0, Time = 1 };

    CRTTimeSender() = default;

    State _state = State::Date;
    /// The day of the date command last built.
    std::uint32_t _sentDate = kEpochDay;
    static constexpr std::uint32_t kEpochDay = 2440588;  // 1 January 1970
};

class CRTTimeRcv final : public rt::CRTCommandSequenceReceiver {
public:
    static CRTTimeRcv& instance();
    /// On a slave: a message receiver, an object reset at the work mode, and the receiver of parameter 168.
    void registerUnit(rt::CRTCommandChannel& communicator);
    /// The master's time has arrived since the last reset (false below protocol 8): the ground link then leaves the
    /// clock alone.
    static bool isSynchronized();

protected:
    int positionOf(const rt::CmdId& id, std::size_t collected, bool& last) override;
    void onSequence(const std::vector<rt::CmdId>& received) override;

private:
    CRTTimeRcv() = default;
};

}  // namespace links
