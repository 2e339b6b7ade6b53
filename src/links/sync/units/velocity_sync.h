#pragma once
/// The speed sensors of the master and a slave read differently (wheel wear, spin and skid). Every 10 s the two
/// exchange their speeds: the slave sends its own (214), the master answers with its speed and its deviation (214),
/// and the slave answers with its deviation (215). Each end keeps a correction coefficient, the trimmed mean of its
/// last 15 samples of the half-difference of the two ratios (1.0 until there are five), and offers the corrected
/// speed, which driving takes when it is the larger. From protocol 6; nothing resets the history.
///
/// The channel calls both units from the links' tasks (as sources) and from the reception path (as receivers);
/// the speed sensor, the diagnostic screen and the recorder read the common part from their threads. `_lock`
/// ("RTVelocity") guards the history, the coefficient, the partner's speed, the deviation and the reply flag.
#include <deque>
#include <limits>

#include "kernel/sync/mutex.h"
#include "rt/commands/command_channel.h"

namespace links {

/// What the master's and the slave's velocity units share.
class CRTVelocity {
public:
    static constexpr int kFirstVersion = 6;
    /// The deviations are fractions of this speed.
    static constexpr double kReferenceKmh = 80.0;
    /// A ratio is limited to 1 ± 2.5 km/h / 80 km/h.
    static constexpr double kRatioLimit = 2.5 / kReferenceKmh;
    /// Below this own speed the ratio is 1.
    static constexpr double kLowestSpeed = 10.0 / 3.6;  // m/s
    static constexpr double kInterval = 10.0;           // s between the slave's speed commands
    static constexpr std::size_t kHistory = 15;
    static constexpr std::size_t kLeastSamples = 5;
    static constexpr int kPriority = 30;
    static constexpr int kWaitPriority = 60;

    /// The own sensor speed times the coefficient, m/s; below protocol 6 the own sensor speed.
    double correctedDpsScale();
    /// (coefficient − 1) × 80 km/h, m/s; 0 below protocol 6.
    double correctionDeviation();
    /// The partner's speed in its last speed command, m/s.
    double lastRemoteSpeed();
    double coefficient();

    /// The speed command: the own sensor speed in 0.01 km/h and a deviation in 0.02 km/h. @param deviationKmh km/h
    static rt::CmdId speedCommand(double speed, double deviationKmh);
    /// The deviation command of the slave.
    static rt::CmdId deviationCommand(double deviationKmh);
    /// km/h, byte 3 as a signed number of 0.02 km/h.
    static double deviationOf(const rt::CmdId& id);

protected:
    CRTVelocity() = default;

    /// The ratio of the partner's speed in a speed command to the own, limited; keeps the partner's speed and the
    /// own deviation. The caller holds _lock.
    double _speedRatio(const rt::CmdId& id);
    /// Adds a sample and recomputes the coefficient. The caller holds _lock.
    void _addSample(double c);
    /// One line of "sync_vel.log" when the service mode asks for it and a ratio differs from 1.
    void _logSample(double remoteSpeed, double ownRatio, double partnerDeviationKmh, double c);
    double _deviationKmh();

    os::CMutex _lock{"RTVelocity"};
    bool _replyPending = false;

private:
    std::deque<double> _history;
    double _coefficient = 1.0;
    double _lastRemoteSpeed = 0.0;  ///< m/s
    double _deviation = 0.0;        ///< km/h: (own ratio − 1) × 80 km/h of the last speed command
};

/// The slave's unit: it opens every exchange.
class CRTVelocity1 final : public CRTVelocity, public rt::CRTMsgSource, public rt::CRTMsgReceiver {
public:
    static CRTVelocity1& instance();
    /// On a slave: a message source and a message receiver.
    void registerUnit(rt::CRTCommandChannel& communicator);

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return "Velocity1"; }
    bool process(const rt::CmdId& id) override;

private:
    CRTVelocity1() = default;

    double _lastAck = -std::numeric_limits<double>::infinity();  ///< program time of the speed command's, s
};

/// The master's unit: it answers the slave's speed.
class CRTVelocity2 final : public CRTVelocity, public rt::CRTMsgSource, public rt::CRTMsgReceiver {
public:
    static CRTVelocity2& instance();
    /// On the master: a message source and a message receiver.
    void registerUnit(rt::CRTCommandChannel& communicator);

    bool getMsgToSend(rt::SRTMsgToSend& msg) override;
    void logSent(const rt::CmdId& id) override;
    Check checkCurrentCommand(rt::CmdId& id, int& pendingPriority) override;
    void onCommandAcked(const rt::CmdId& id) override;
    std::string name() const override { return "Velocity2"; }
    bool process(const rt::CmdId& id) override;

private:
    CRTVelocity2() = default;
};

/// The common part of the present role: the master's unit on the master, the slave's otherwise.
CRTVelocity& velocitySync();

}  // namespace links
