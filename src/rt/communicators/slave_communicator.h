#pragma once
/// A slave locomotive's communicator: it processes each message of the master (the task of
/// `CRTTrainCommunicator`): executes the master's numbered commands through the command channel, follows the
/// master's traction device, reacts to the master's braking to a stop, and asks the links to answer on the channel
/// or channels the message came on. It builds the slave-to-master message with its one command slot and the
/// acknowledgements of the master's slots. A watchdog, "rtslave::wdt", supervises the task.
///
/// Threads: its task "RTController" processes; the links' tasks build, store and drop messages; the connection's
/// task resets. `_received` (lock "RtReceive") keeps the stored message and the reply flags, `_partnerLock` the
/// master's state last processed; the links are asked to answer outside the slot's lock.
#include <atomic>

#include "kernel/process/watched_process.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "kernel/util/listener_list.h"
#include "rt/communicators/received_slot.h"
#include "rt/communicators/train_communicator.h"
#include "rt/messages/state_records.h"

namespace rt {

/// Told the master's state each time the slave communicator has processed a message of the master, in the
/// communicator's task.
class IMasterStateListener {
public:
    virtual void onMasterState(const CRTMasterState& master) = 0;

protected:
    ~IMasterStateListener() = default;
};

class CRTSlaveCommunicator final : public CRTTrainCommunicator {
public:
    /// The master's command slots in one message.
    static constexpr int kMasterToSlaveCommands = 2;
    enum Health : int {
        kNoHealth = 0,
        kMovingNeed = 20,
        kHalfHealth = 50,
        kFullRate = 100,
    };

    static CRTSlaveCommunicator& instance();
    /// Joins the task before the parts that its step calls are gone.
    ~CRTSlaveCommunicator() override { shutdown(); }

    void reset(const SRTPartner& partner) override;
    void applyNetAddress() override;
    int linkHealth() override;
    int neededLinkHealth() override;
    int exchangeRate() override { return kFullRate; }
    void processReceived() override;
    void getMsgToSend(int channel, std::vector<std::uint8_t>& bytes, std::uint8_t maxData) override;
    void storeMsgReceived(const std::vector<std::uint8_t>& bytes, int channel) override;
    /// Every message of the master on channel 2 is answered on channel 2, also one whose contents were not used.
    void onObsoleteMsg(const std::vector<std::uint8_t>& bytes) override;
    int sendCommandCount() override { return 1; }
    /// Two slots from protocol version 8, one below.
    int recvCommandCount() override;

    /// The master's state as last processed.
    CRTMasterState partnerState();
    /// Adds a listener of the master's state unless it is listed already. It is never removed: the listeners are
    /// the units of the system, which live as long as the communicator.
    void addMasterStateListener(IMasterStateListener& listener);
    /// The master has left the slave's own commands without an answer for twice the loss time while the slave still
    /// hears it: it does not hear the slave, and the slave cannot tell whether a target it holds is still the master's.
    bool isUnanswered();
    /// The traction releases for a master unheard or not answering since the start.
    int releases() const { return _releases; }
    /// Those of them for a master not answering.
    int unansweredReleases() const { return _unansweredReleases; }
    /// The task's watchdog.
    WatchedProcess& watchdog() { return _watchdog; }

protected:
    void onWake() override { _watchdog.resetWatchdog(); }
    void onStarted() override { _watchdog.launch(); }
    void onStopped() override { _watchdog.terminate(); }
    void onChannel1Message() override { _notRestoredLatch = false; }
    bool isLossLightGreen() override;
    /// A master unheard on both channels for the loss time may no longer want the target the slave last received:
    /// the traction goes, as with the master's reset. A green light does not lengthen this wait,
    /// since limits lie ahead under green too. The commands the slave had accepted are not accepted again, so only
    /// a traction command that comes after the silence pulls again.
    /// A master that leaves the slave's commands unanswered does the same: it hears the slave no more, and once the
    /// counters of its slots run out its new targets no longer reach the slave, which still hears it. A command
    /// received meanwhile does not pull (`isUnanswered`). Either releases once per episode, until the master is
    /// heard and answers again.
    void afterSupervision(double t1) override;

private:
    CRTSlaveCommunicator();
    /// An answer of the master needs the slave's command to reach it and the master's next message to come back,
    /// each of which may be missing for the loss time before either side counts the other lost, s.
    static double _unansweredLimit();

    os::CMutex _partnerLock;
    CRTMasterState _partner;  // guarded by _partnerLock

    CReceivedSlot<CRTMasterState> _received{"RtReceive"};
    util::ListenerList<IMasterStateListener> _masterStateListeners;

    WatchedProcess _watchdog{0, "rtslave::wdt"};
    /// Set while the master reports automatic driving.
    os::CEvent _remoteVodadurar{false};
    /// The traction was released for a master unheard or not answering, and the master has not since been both
    /// heard and answering: one release per episode, whichever came first. Set until the master is first heard.
    std::atomic<bool> _released{true};
    /// A message of the master was processed since the traction was last released (or since the start).
    std::atomic<bool> _heardSinceRelease{false};
    std::atomic<int> _releases{0};
    std::atomic<int> _unansweredReleases{0};
};

}  // namespace rt
