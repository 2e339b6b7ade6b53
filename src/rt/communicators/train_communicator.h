#pragma once
/// What the master's and the slave's communicator of a distributed-traction train share: their task "RTController",
/// which processes the partner's last message, watches both channels for silence and alarms the driver once per loss
/// of the connection, and its start and stop.
///
/// A step runs at least every 0.5 s, at once when a message was stored. It does its work only while this
/// communicator is the current one, the role is not off and the system has finished its start; so a communicator
/// left behind by a changed choice of role keeps quiet. The latches belong to the task; the start and the stop are
/// called by the role restoration and the stop of distributed traction, one at a time.
#include <atomic>
#include <string>
#include <vector>

#include "kernel/process/process.h"
#include "rt/communicators/communicator.h"

namespace rt {

class CRTTrainCommunicator : public CRTCommunicator, public LoopProcess {
public:
    static constexpr double kStepWait = 0.5;              // s
    static constexpr double kFresherChannelGrace = 3.99;  // s: channel 1, the fresher one, counts as silent after
    static constexpr double kNotRestoredAfter = 300.0;    // s of silence on channel 1
    static constexpr double kLossWhileRunning = 5.0;      // s of silence
    static constexpr double kLossWhileStanding = 120.0;   // s: also in shunting mode and under a green light
    static constexpr std::uint32_t kStackSize = 0x28000;  // bytes

    /// Registers with the connection's synchronised objects and starts the task; what is to be registered with
    /// other parts is registered once, whatever the number of starts. Nothing more while the task runs.
    void start();
    /// Asks the task to end, wakes it and joins it; nothing when it does not run.
    void shutdown();

protected:
    explicit CRTTrainCommunicator(std::string name);

    void code() override;

    /// Right after the step's wait, whether or not the step goes on.
    virtual void onWake() {}
    /// The first start: the master listens to its sensors.
    virtual void registerOnce() {}
    /// Each start, after the task's; each stop, after the task's join.
    virtual void onStarted() {}
    virtual void onStopped() {}
    /// A message came on channel 1 since the last step.
    virtual void onChannel1Message() = 0;
    /// The cab signal that lets a loss wait longer shows green: the own on the master, the master's on a slave.
    virtual bool isLossLightGreen() = 0;
    /// The end of the step, after the no-connection check. @param t1  s of silence on channel 1
    virtual void afterSupervision(double t1);
    /// The train stands or shunts: a silence may last longer before it counts as a loss.
    static bool isStandingOrShunting();
    /// The loss time after which a partner unheard on both channels may no longer hold the target the slave last
    /// received, s. A green light does not lengthen it, since limits lie ahead under green too.
    static double tractionLossTime();
    /// s since the partner was last heard on either channel. @param t1  s of silence on channel 1
    double silenceOnBoth(double t1) const;

    /// The alarms given once per loss: "remote connection lost" and "ksl not recover in time".
    std::atomic<bool> _lostLatch{false};
    std::atomic<bool> _notRestoredLatch{false};

private:
    /// Steps 6 and 7 of the task: the silence and the alarms. @param t1, t2  s of silence on channel 1 and 2
    void _superviseLoss(double t1, double t2);

    bool _registered = false;
};

}  // namespace rt
