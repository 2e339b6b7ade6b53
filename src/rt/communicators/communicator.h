#pragma once
/// The common base of the communicators of distributed traction (the master's, the slave's) and of virtual
/// coupling: the two RT channels, each served by one link, the path of a received work-mode message from a link to
/// the communicator's task (with the check that drops an obsolete message of the secondary channel), the times at
/// which each channel last brought a message, the link-health interface by which the links decide how hard to work,
/// the no-connection report and the link test's extra-channel switch. The numbered commands are the command
/// channel's, its first base.
///
/// Threads: each link's task sends and receives through it, the communicator's task processes, the connection's
/// task resets, the start sequence and the link screens choose the links. Each channel's link is guarded by its own
/// lock, taken with a wait of at most 0.03 s; the last receive time by `_receiveTimeLock`; the per-channel times,
/// the channel flags, the no-connection mark and the extra-channel switch are atomics, so that a link's receive path
/// never waits for the communicator's task. A received message is handed on under the connection's `syncLock` held
/// for reading.
#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

#include "facades/links.h"
#include "kernel/sync/critical_section.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "rt/commands/command_channel.h"

namespace rt {

class CRTCommunicator : public CRTCommandChannel {
public:
    /// The channel flags: a message came on channel 1, on channel 2, since the task last took them.
    enum ChannelBit : std::uint8_t {
        kChannel1Bit = 1,
        kChannel2Bit = 2,
    };

    static constexpr double kChannelLockWait = 0.03;      // s
    static constexpr double kNoConnectionReport = 15.3;   // s of silence on channel 1 between two reports
    static constexpr double kExtraChannelLifetime = 300;  // s: the link test's switch turns itself off
    /// The device kind with which a channel's port is opened for the empty link.
    static constexpr int kEmptyLinkDevice = 5;

    CRTCommunicator();

    // What each communicator gives.
    /// Puts the own network address into the links.
    virtual void applyNetAddress() = 0;
    /// The present link health, 0 ... 100.
    virtual int linkHealth() = 0;
    /// The link health the situation needs; above 100 always more than there is.
    virtual int neededLinkHealth() = 0;
    /// The exchange rate demanded of the links, 0 ... 100 %.
    virtual int exchangeRate() = 0;
    /// Processes the message last stored, in the communicator's task.
    virtual void processReceived() = 0;
    /// The message to send on a channel, built anew for each message; called in a link's task.
    virtual void getMsgToSend(int channel, std::vector<std::uint8_t>& bytes, std::uint8_t maxData) = 0;
    /// Decodes and stores a received message of at least 12 bytes for the task; called in a link's task.
    virtual void storeMsgReceived(const std::vector<std::uint8_t>& bytes, int channel) = 0;
    /// A message of the secondary channel was dropped as obsolete.
    virtual void onObsoleteMsg(const std::vector<std::uint8_t>& bytes);

    /// The link of channel 1 or 2; the empty link for another number, an empty slot, or when the channel's lock is
    /// not had within 0.03 s. Never null.
    CRTLink& channelLink(int channel);
    /// Channel 1 when its link is the given one, else channel 2 when its link is. So the empty link serves every
    /// channel that has no link of its own. @return false when neither
    bool channelOfLink(int& channel, const CRTLink& link);
    /// Gives a channel (1 or 2) a link and opens the channel's port for it. A link that already serves a channel
    /// gives the empty link and the popup "Включение запрещено!". Failures are caught and written to the console.
    void setChannelLink(CRTLink& link, int channel);
    /// The message for the link's channel; nothing when the link serves none.
    void getMsgToSendForLink(const CRTLink& link, std::vector<std::uint8_t>& bytes, std::uint8_t maxData);
    /// A work-mode message from a link: dropped outside the work mode, from a link without channel, when shorter
    /// than a message body, or when channel 2 brings nothing newer than channel 1; otherwise stored for the task.
    void onMessageReceived(CRTLink& link, const std::vector<std::uint8_t>& bytes);
    /// A data block from a link: kind 1 goes to the route-database transfer, other kinds are ignored.
    void onDataBlock(CRTLink& link, std::uint8_t kind, const std::uint8_t* data, std::uint32_t size);

    /// Program time of the last work-mode message on either channel, s; plus infinity before the first.
    double lastReceiveTime();
    void setLastReceiveTime(double time);
    /// Each channel's receive time that is still plus infinity becomes now: the silence counts from the task's
    /// first step.
    void initReceiveTimes();
    /// Reads the channel flags and clears them.
    std::uint8_t takeChannelFlags() { return _channelFlags.exchange(0); }
    /// Logs "No connection" (category "vebr") each time channel 1 has been silent 15.3 s more, and then resets the
    /// VEBR modem serving channel 1 when "VerbAutoreset" is on. Once per cycle of the task.
    void checkNoConnection();
    /// Makes the links of both channels send their next message at once.
    void sendAsSoonAsPossible();

    /// The link test's extra-channel switch: while on (for at most 300 s) the master demands the highest health.
    void setExtraChannel();
    void clearExtraChannel();
    bool isExtraChannelOn();

    /// 0 for channel 1, 1 for channel 2; another number throws kernel::Error "Invalid ERTChannel".
    static int channelIndex(int channel);

protected:
    /// The command channel's slots for a message to the partner, as many as `count`: a shortfall or an excess is
    /// logged ("Invalid command count ", in the given log category) and made good with "none" and 0. The selection's
    /// vectors of unequal length are a failed run-time check.
    void retrieveSlots(int count, std::vector<CmdId>& cmds, std::vector<int>& counters, int logCategory);
    /// The counters of the partner's commands last accepted, by receive slot.
    std::vector<int> acceptedCounters();

    /// Puts the own network address, with the network flag of the side, into every link and the KSL modem's
    /// set-up; the connection then starts its search afresh.
    static void applyAddress(const NetAddress& address, bool master);

    static constexpr double kNever = std::numeric_limits<double>::infinity();

    /// Set when a message was stored; the communicator's task waits on it.
    os::CEvent _msgEvent{false};
    // Program times, s; plus infinity until the task's first step.
    std::atomic<double> _lastReceiveCh1{kNever};
    std::atomic<double> _lastReceiveCh2{kNever};

private:
    struct Channel {
        os::CMutex lock;
        CRTLink* link = nullptr;  // guarded by lock
    };
    Channel& _channel(int channel) { return _channels[channelIndex(channel)]; }

    os::CCriticalSection _receiveTimeLock;
    double _lastReceive = kNever;                    // guarded by _receiveTimeLock
    std::atomic<double> _noConnectionLoggedAt{0.0};  ///< the silence of channel 1 at the last report, s
    std::atomic<std::uint8_t> _channelFlags{0};
    Channel _channels[2];
    std::atomic<bool> _extraChannel{false};
    std::atomic<double> _extraChannelSince{-kNever};
};

/// The current communicator: the master's, the slave's or the virtual coupling's; null until a role or a
/// virtual-coupling mode is restored.
CRTCommunicator* communicator();
/// Makes a communicator current (the role restoration, the virtual coupling's start).
void setCommunicator(CRTCommunicator* communicator);

/// The empty link, which serves a channel that has no link of its own.
CRTLink& emptyLink();

/// After the channels got their links at the start: a channel whose port did not open, and whose device tells why
/// (a UDP port that another system listens on), stops the start with that text; such a port sends nothing, and a
/// system that cannot hear its partner must not run as if it could.
/// @throws kernel::Error with the refusal of the first such channel
void requireChannelPorts();

}  // namespace rt
