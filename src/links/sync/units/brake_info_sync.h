#pragma once
/// A slave shows its driver what the master does: the master's equalising-reservoir and brake-line pressures with
/// whether its brake cylinders are filled (command 147), and its traction force (command 145). Both are streamed
/// from protocol 8, each again a fixed time after the previous one was acknowledged: the pressures every 10 s while
/// automatic braking is allowed and every 2 s otherwise, the force every 2 s. Below protocol 8 the master sends
/// neither, and the slave takes the force from the master's state message instead.
///
/// The channel calls the senders from the links' tasks; each guards its time with its own lock. The receivers guard
/// their values for the display's threads.
#include <cstdint>
#include <limits>

#include "kernel/sync/mutex.h"
#include "rt/commands/command_channel.h"
#include "rt/communicators/slave_communicator.h"

namespace links {

class CRTPressureInfoSender final : public rt::CRTMsgSource {
public:
    static constexpr double kIntervalAutoBraking = 10.0;  // s, while automatic braking is allowed
    static constexpr double kInterval = 2.0;              // s
    static constexpr int kPriority = 45;
    static constexpr int kWaitPriority = 60;

    static CRTPressureInfoSender& instance();
    /// On the master: a message source.
    void registerUnit(rt::CRTCommandChannel& communicator);

    /// Pressures in Pa: the equalising reservoir and the brake line in 0.1 atm (127 and 255 at most), bit 7 of byte 1
    /// when the cylinder is above 0.5 atm.
    static rt::CmdId encode(double pers, double plin, double pcyl);

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return "PressureInfo"; }

private:
    CRTPressureInfoSender() = default;

    os::CMutex _lock{"RtPressureInfoSender"};
    double _lastAck = -std::numeric_limits<double>::infinity();  ///< program time, s
};

class CRTPressureInfoRcv final : public rt::CRTMsgReceiver {
public:
    static CRTPressureInfoRcv& instance();
    /// On a slave: a message receiver.
    void registerUnit(rt::CRTCommandChannel& communicator);

    double pers();  ///< Pa, the master's equalising reservoir; 0 before the first message
    double plin();  ///< Pa, the master's brake line
    bool cylinderFilled();

    bool process(const rt::CmdId& id) override;

private:
    CRTPressureInfoRcv() = default;

    os::CMutex _lock{"PressureInfoRcv"};
    double _pers = 0.0;
    double _plin = 0.0;
    bool _cylinderFilled = false;
};

class CRTTractInfoSender final : public rt::CRTMsgSource {
public:
    static constexpr double kInterval = 2.0;  // s
    static constexpr int kPriority = 55;
    static constexpr int kWaitPriority = 80;

    static CRTTractInfoSender& instance();
    /// On the master: a message source.
    void registerUnit(rt::CRTCommandChannel& communicator);

    /// The force in kN in bytes 2-3, signed: F / 1000 + 0.5 cut toward zero, as the partner rounds it. @param force N
    static rt::CmdId encode(double force);

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return "TractInfo"; }

private:
    CRTTractInfoSender() = default;

    os::CMutex _lock{"RtTractInfoSender"};
    double _lastAck = -std::numeric_limits<double>::infinity();  ///< program time, s
};

class CRTTractInfoRcv final : public rt::CRTMsgReceiver, public rt::IMasterStateListener {
public:
    static CRTTractInfoRcv& instance();
    /// On a slave: a message receiver, and a listener of the master's state at the slave communicator.
    void registerUnit(rt::CRTCommandChannel& communicator);

    /// The master's traction force, N: from command 145, or below protocol 8 from the master's state that the slave
    /// communicator processed last.
    double force();
    /// Kept beside the force; the master's state carries nothing after its force, so it stays 0.
    std::uint8_t flag();

    bool process(const rt::CmdId& id) override;
    /// Below protocol 8 the master sends no command 145: its state then gives the force.
    void onMasterState(const rt::CRTMasterState& master) override;

private:
    CRTTractInfoRcv() = default;

    os::CMutex _lock{"TractInfoRcv"};
    double _force = 0.0;  ///< N
    std::uint8_t _flag = 0;
};

}  // namespace links
