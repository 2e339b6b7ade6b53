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
#include "rt/communicators/received_slot.h"
#include "rt/communicators/train_communicator.h"
#include "rt/messages/state_records.h"

namespace rt {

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
    /// The task's watchdog.
    WatchedProcess& watchdog() { return _watchdog; }

protected:
    void onWake() override { _watchdog.resetWatchdog(); }
    void onStarted() override { _watchdog.launch(); }
    void onStopped() override { _watchdog.terminate(); }
    void onChannel1Message() override { _notRestoredLatch = false; }
    bool isLossLightGreen() override;
    /// A master unheard on both channels for the loss time may no longer want the target the slave last received:
    /// the traction goes, as with the master's reset, once per silence. A green light does not lengthen this wait,
    /// since limits lie ahead under green too. The commands the slave had accepted are not accepted again, so only
    /// a traction command that comes after the silence pulls again.
    void afterSupervision(double t1) override;

private:
    CRTSlaveCommunicator();

    os::CMutex _partnerLock;
    CRTMasterState _partner;  // guarded by _partnerLock

    CReceivedSlot<CRTMasterState> _received{"RtReceive"};

    WatchedProcess _watchdog{0, "rtslave::wdt"};
    /// Set while the master reports automatic driving.
    os::CEvent _remoteVodadurar{false};
    /// A message of the master was processed since the traction was last released for a silence.
    std::atomic<bool> _heardSinceRelease{false};
};

}  // namespace rt
