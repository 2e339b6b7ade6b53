#pragma once
/// A slave reports the state of its equipment to the master: the switched-off traction motors, the flags of its
/// locomotive control system and a set of discrete inputs, in two commands (229 and 230, parameters 229 and 230,
/// from protocol 10). A part goes out when its state differs from what the master last acknowledged and when the
/// manager marks it pending. The master's receiver keeps both and builds the service screen's view of them.
///
/// The channel calls the parts from the links' tasks, each guarding its last acknowledged command with its own
/// lock; the receiver's commands are written on the reception path and read by the screen under the receiver's lock.
#include <string>

#include "kernel/sync/mutex.h"
#include "links/sync/sync_managers.h"
#include "rt/commands/command_channel.h"

namespace links {

/// One of the two commands of the slave's state.
class CRTFailuresPart final : public rt::CRTMsgSource {
public:
    static constexpr int kFirstVersion = 10;
    static constexpr int kPriority = 30;
    static constexpr int kWaitPriority = 60;

    CRTFailuresPart(const SyncParamRow& param, const char* name) : _param(param), _name(name) {}

    const SyncParamRow& param() const { return _param; }
    /// The present state in this part's command.
    rt::CmdId build() const;

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return _name; }

private:
    /// A state other than the acknowledged one goes out.
    void _markIfChanged(const rt::CmdId& present);

    const SyncParamRow& _param;
    const char* _name;
    os::CMutex _lock{"RtFailuresPart"};
    rt::CmdId _lastAcked = rt::kNoCommand;  ///< the last command the master acknowledged
};

class CRTFailuresSender final {
public:
    static constexpr SyncParamRow kParam1{229, 2048, 30, true, false, 10};
    static constexpr SyncParamRow kParam2{230, 4096, 30, true, false, 10};

    static CRTFailuresSender& instance();
    /// On a slave: both parts as message sources and both parameters with the send manager.
    void registerUnit(rt::CRTCommandChannel& communicator);

    CRTFailuresPart& part1() { return _part1; }
    CRTFailuresPart& part2() { return _part2; }

private:
    CRTFailuresSender() = default;

    CRTFailuresPart _part1{kParam1, "Failures1"};
    CRTFailuresPart _part2{kParam2, "Failures2"};
};

class CRTFailuresRcv final : public rt::CRTMsgReceiver {
public:
    static CRTFailuresRcv& instance();
    /// On the master: a message receiver and both parameters with the receive manager.
    void registerUnit(rt::CRTCommandChannel& communicator);

    /// Six lines of fixed columns, code page 1251: "Отключенные ТЭД:" while a motor is off, the numbers of the
    /// switched-off motors, and the label of every flag that is set (blanks of its width otherwise). Empty for a
    /// partner of another series; "?????" while the partner's series is unknown.
    std::string view();
    /// The view of two commands, whatever the partner.
    static std::string view(const rt::CmdId& first, const rt::CmdId& second);

    bool process(const rt::CmdId& id) override;

private:
    CRTFailuresRcv() = default;

    os::CMutex _lock{"RtFailuresRcv"};
    rt::CmdId _first = rt::kNoCommand;
    rt::CmdId _second = rt::kNoCommand;
};

}  // namespace links
