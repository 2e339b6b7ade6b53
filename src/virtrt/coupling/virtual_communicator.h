#pragma once
/// The communicator of a virtual coupling, one on each of the two trains: it builds the own train's cyclic state
/// message around the one command slot, stores each state message of the partner train and keeps the last one as
/// the partner's state, which the `virtrt::` queries read. It tells the links how hard to work (by the connection's
/// state and the distance to the partner), gives every link the own network address, and on the following train
/// can drive the emulated cab signal from the rear of the train ahead.
///
/// Threads: the links' tasks build (`getMsgToSend`), store (`storeMsgReceived`) and drop (`onObsoleteMsg`)
/// messages; the own task "VirtRTComm" processes them; the connection's task resets; any task queries. Locks, in
/// this order: the connection's `syncLock` (read, only while processing), the lock "virtrtRecv" of `_received` (the
/// stored message and its flags), `_partnerLock` (the partner's state). The command channel's lock is never taken under
/// either. The network address is written at the mode's restoring and by the radio set-up screen, and read whole
/// under `_addressLock`.
#include <atomic>
#include <cstdint>
#include <vector>

#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"
#include "rt/communicators/communicator.h"
#include "rt/communicators/received_slot.h"
#include "virtrt/coupling/virtual_state.h"

namespace virtrt {

class CVirtualRtCommunicator final : public rt::CRTCommunicator, public LoopProcess {
public:
    static constexpr double kStepWait = 0.5;              // s
    static constexpr double kHealthyAfterMessage = 5.0;   // s: channel 1 counts as alive this long
    static constexpr double kSearchWindow = 60.0;         // s: while no partner is known, a burst each window
    static constexpr double kSearchBurst = 2.0;           // s of fast exchange at the start of each window
    static constexpr std::uint32_t kStackSize = 0x28000;  // bytes
    enum Demand : int {
        kNoDemand = 0,
        kMovingDemand = 20,
        kFullDemand = 500,
    };
    enum Health : int {
        kNoHealth = 0,
        kFullHealth = 100,
    };
    /// The send rates by the distance to the partner: at full rate nearer than 4000 m, then 70 % below 7000 m,
    /// 50 % below 9000 m and 10 % beyond (and while nothing is known).
    static constexpr double kNearGap = 4000.0, kMiddleGap = 7000.0, kFarGap = 9000.0;  // m

    static CVirtualRtCommunicator& instance();
    /// Joins the task before the parts that its step calls are gone.
    ~CVirtualRtCommunicator() override { shutdown(); }

    /// Registers with the connection's synchronised objects and starts the task; nothing more while it runs.
    void start();
    /// Asks the task to end, wakes it and joins it; nothing when it does not run.
    void shutdown();

    /// Logs the address, stores it and hands it to the links; the connection then searches afresh.
    void setNetAddress(const rt::NetAddress& address);
    rt::NetAddress netAddress();
    /// The partner's state last processed, a whole copy.
    CVirtualRtState partnerState();

    void reset(const rt::SRTPartner& partner) override;
    void applyNetAddress() override;
    int linkHealth() override;
    int neededLinkHealth() override;
    int exchangeRate() override;
    void processReceived() override;
    void getMsgToSend(int channel, std::vector<std::uint8_t>& bytes, std::uint8_t maxData) override;
    void storeMsgReceived(const std::vector<std::uint8_t>& bytes, int channel) override;
    /// Channel 2 counts as alive even when all its messages are duplicates of channel 1's.
    void onObsoleteMsg(const std::vector<std::uint8_t>& bytes) override;
    int sendCommandCount() override { return 1; }
    int recvCommandCount() override { return 1; }

protected:
    void code() override;

private:
    CVirtualRtCommunicator();
    bool _leads();

    os::CMutex _partnerLock;
    CVirtualRtState _partner;  // guarded by _partnerLock

    rt::CReceivedSlot<CVirtualRtState> _received{"virtrtRecv"};

    std::atomic<double> _searchStart{-kNever};  ///< program time of the present search window, s
    os::CMutex _addressLock;
    rt::NetAddress _address;  // guarded by _addressLock
    bool _registered = false;
};

/// On the following train with an emulated cab signal: the light that the blocks between the own position and the
/// rear of the train ahead give (red with none, red-yellow with one, yellow with two, green with three or more);
/// nothing while the option "По вирт.рт" is off or the rear of the train ahead is unknown or beyond the route.
void emulateAlsn();

}  // namespace virtrt
