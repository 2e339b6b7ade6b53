#pragma once
/// The master locomotive's communicator: it processes each answer of the slave, alarms the driver when the
/// connection is lost (the task of `CRTTrainCommunicator`), builds the master-to-slave message with the command
/// slots and the acknowledgement of the slave's command, and keeps the deadlines from which it tells the links how
/// good the link must be.
///
/// Threads: its task "RTController" processes; the links' tasks build and store messages; the connection's task
/// resets; the sensors, the remote pneumatic braking, the synchronisation managers, the setpoint editor and the
/// controller notify it in their own threads. `_receiveLock` ("RtReceive") hands the stored message from a link to
/// the task, `_partnerLock` guards the slave's state last processed, `_healthLock` ("RtNeededHealthTm") the four
/// deadlines; the plain times of the notifications are atomics; the rest is the task's own.
#include <atomic>

#include "facades/sensors.h"
#include "kernel/sync/mutex.h"
#include "kernel/time/clock.h"
#include "rt/communicators/train_communicator.h"
#include "rt/connection/msg_source.h"
#include "rt/messages/state_records.h"

namespace rt {

class CRTMasterCommunicator final : public CRTTrainCommunicator, public sensors::ISensorListener {
public:
    /// The link health a situation needs, and what the master has.
    enum Health : int {
        kNoHealth = 0,
        kStandingHealth = 40,
        kHighHealth = 70,
        kFullHealth = 100,
        kHalfHealth = 50,
        kHighestHealth = 500,  ///< above what any link has: the links treat the health as low
    };

    static CRTMasterCommunicator& instance();
    /// Joins the task before the parts that its step calls are gone.
    ~CRTMasterCommunicator() override { shutdown(); }

    void reset(const SRTPartner& partner) override;
    void applyNetAddress() override;
    int linkHealth() override;
    /// Throws kernel::Error "Invalid RT syncro state" for a state of the connection outside 0 ... 4.
    int neededLinkHealth() override;
    int exchangeRate() override { return kFullHealth; }
    void processReceived() override;
    void getMsgToSend(int channel, std::vector<std::uint8_t>& bytes, std::uint8_t maxData) override;
    void storeMsgReceived(const std::vector<std::uint8_t>& bytes, int channel) override;
    /// Two slots from protocol version 8, one below.
    int sendCommandCount() override;
    int recvCommandCount() override { return 1; }

    /// The slave's state as last processed.
    CRTSlaveState partnerState();
    /// The traction releases sent to a slave unheard for the loss time since the start.
    int lossReleases() const { return _lossRelease.sent(); }

    // Notifications that raise the needed health for a while.
    /// The master side of remote pneumatic braking sent a brake command.
    void onBrakeCommandSent();
    /// The controller switched the shunting mode off.
    void onShuntingModeOff();
    /// A synchronised parameter changed or arrived.
    void onSyncParamChanged() { _syncChangeAt = os::time(); }
    /// A remote setpoint edit started.
    void onUstEdit() { _ustEditAt = os::time(); }
    /// The slave holds the latest next speed limit.
    void onNextVLimSynchronized() { _nextVLimChangedAt = -kNever; }

    void onSensorEvent(int code) override;

    // Deadlines, s.
    static constexpr double kBrakeCommandHigh = 10.0;
    static constexpr double kChangeHigh = 30.0;  ///< also the window of the plain times
    static constexpr double kChangeHighShort = 2.0;
    static constexpr double kShuntingOffStanding = 20.0;
    static constexpr double kShuntingOffStandingShort = 8.0;
    static constexpr double kWorkModeStanding = 30.0;
    static constexpr double kAutoDriveStanding = 10.0;
    static constexpr double kTractionStanding = 10.0;
    static constexpr double kShortStanding = 2.0;
    static constexpr double kSearchBurst = 2.0;      ///< s of highest health while no partner is heard
    static constexpr double kSearchInterval = 60.0;  ///< s between two bursts

protected:
    /// A slot may take no new command: the link must be steadier for a while.
    void onCounterExhausted() override;
    void registerOnce() override;
    void onChannel1Message() override;
    bool isLossLightGreen() override;
    void afterSupervision(double t1) override;
    /// The traction reset, below protocol version 8.
    const CRTMsgSource* lastValueSender() const override;

private:
    /// Below protocol version 8 the slave sends no command of its own, so a slave that no longer reaches its master
    /// cannot tell that the target it holds may be stale, and the master's counters run out with nothing
    /// acknowledged. A master that has heard nothing from its slave for the loss time therefore puts a traction
    /// reset into its slot, once per episode, and holds the slot with it until the slave acknowledges it or is heard
    /// again, so that no later target is left standing on the slave when the counters run out. A slot already
    /// full of unacknowledged targets gives the reset its last counter value, where it would take a "none". A brake
    /// command may take the slot meanwhile; the reset takes it back after.
    class LossRelease final : public CRTMsgSource {
    public:
        /// Offer and holding priority: one below the brake commands of remote pneumatic braking.
        static constexpr int kPriority = 84;

        /// Due from now until it is placed or the slave is heard.
        void arm();
        /// The slave was heard: a release not yet sent is no longer due, one sent gives its slot up.
        void disarm();
        int sent() const { return _sent; }

        bool getMsgToSend(SRTMsgToSend& msg) override;
        void logSent(const CmdId& id) override;
        void onCommandDropped(const CmdId& id) override;
        Check checkCurrentCommand(CmdId& id, int& pendingPriority) override;
        std::string name() const override { return "LossRelease"; }

    private:
        std::atomic<bool> _due{false};
        std::atomic<bool> _over{false};
        std::atomic<int> _sent{0};
    };

    CRTMasterCommunicator();
    /// Arms the release once per episode of a slave unheard for the loss time below protocol version 8.
    void _releaseAnUnheardSlave(double t1);

    /// The health that the work mode needs, in the order of its causes.
    int _workModeHealth(double now);
    /// d = max(d, now + t), under _healthLock.
    void _extend(double& deadline, double seconds);
    /// Step 10 of the task.
    void _keepDeadlines();

    os::CMutex _partnerLock;
    CRTSlaveState _partner;  // guarded by _partnerLock

    os::CMutex _receiveLock{"RtReceive"};
    // Guarded by _receiveLock:
    CRTSlaveState _pending;
    bool _pendingFlag = false;
    int _pendingChannel = 1;

    // The task's own; the health queries of the links read them.
    std::atomic<int> _ch1MsgCount{0};
    std::atomic<bool> _ch1Alive{true};
    std::atomic<double> _searchRef{-kNever};

    os::CMutex _healthLock{"RtNeededHealthTm"};
    // Guarded by _healthLock; program times, s.
    double _standingUntilA = -kNever;
    double _standingUntilB = -kNever;
    double _highUntilC = -kNever;
    double _highUntilD = -kNever;

    // Program times, s.
    std::atomic<double> _syncChangeAt{-kNever};
    std::atomic<double> _ustEditAt{-kNever};
    std::atomic<double> _nextVLimChangedAt{-kNever};

    // What the previous step saw; the task's own.
    bool _wasAuto = false;
    condevs::IPneumoBrk::State _lastPneumoState{condevs::PneumoBrkState::Running};
    double _lastVLim;       // m/s
    double _lastNextVLim;   // m/s
    double _lastNextVLimX;  // m
    bool _tractionOff = false;

    LossRelease _lossRelease;
    /// An episode of an unheard slave armed the release, at that program time; it ends when the slave is heard.
    /// The task's own.
    bool _lossEpisode = false;
    double _lossEpisodeSince = -kNever;
};

}  // namespace rt
