#pragma once
/// The command channel of a communicator: the bookkeeping of the numbered commands between two locomotives.
///
/// Every work-mode message carries a fixed number of command slots, each with the command it holds and the slot's
/// counter, and for each of the partner's slots the counter of the partner's command last accepted here. A slot keeps
/// its command, with the same counter, in every message until a new command takes it; the partner acts on a command
/// once, when its counter changes, and reports the counter back as acknowledgement. The channel chooses which of the
/// offered commands occupy the slots (by priority, with interruption and a hold time), numbers them, re-checks pending
/// commands with their sources, takes the acknowledgements, accepts the partner's commands and hands them to the
/// receivers, and starts afresh each time the connection enters the work mode.
///
/// It is the first base of every communicator, which gives the numbers of slots each way.
///
/// Threads: the selection runs in the task of each channel's link, acknowledgement and reception in the
/// communicator's task, the reset in the connection's task, the copy of the counters in the recorder's. `_slotsLock`
/// ("retriveCommandToSend") guards the command slots; the sources are called with it held, the receivers without it.
/// The receive slots and the rejected flag belong to the communicator's task and to the reset, which runs while the
/// connection holds its `syncLock` for writing and reception holds it for reading; reception writes a receive slot,
/// and the recorder copies them, under `_slotsLock` as well. Lock order: `syncLock`, then `_slotsLock`. The lists of
/// senders and receivers are filled at start-up, before the links run, and read without a lock.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kernel/sync/mutex.h"
#include "rt/connection/msg_source.h"
#include "rt/connection/sync_object.h"
#include "rt/messages/cmd_id.h"

namespace rt {

/// One of this side's command slots.
struct SRTCommandSlot {
    enum State : int {
        Free = 0,
        Pending = 1,  ///< sent, not yet acknowledged
        Acked = 2,
    };

    CmdId id = kNoCommand;
    int priority = 0;
    int pendingPriority = 0;
    CRTMsgSource* source = nullptr;  ///< the sender of the command; the channel's own dummy source for "none"
    int state = Acked;
    int counter = 0;     ///< sent with the command; advanced each time a command is placed
    int ackCounter = 0;  ///< the counter the partner last reported for this slot
    bool exhaustedLogged = false;
    double placedAt = -std::numeric_limits<double>::infinity();  ///< program time, s
    /// Program time, s, since which the slot's commands have waited with no answer of the partner: set at the
    /// placement after an answer, moved on by each new acknowledgement counter; plus infinity while none waits.
    double unansweredSince = std::numeric_limits<double>::infinity();
};

/// One of the partner's command slots as accepted here.
struct SRTRecvSlot {
    int counter = 0;                                               ///< of the partner's command last accepted
    double acceptedAt = -std::numeric_limits<double>::infinity();  ///< program time, s
};

class CRTCommandChannel : public CRTSyncObject {
public:
    /// A pending command defends its slot with its pending priority for this long, then with its priority: the
    /// time after which a running train counts its silent partner as lost, so that a command the partner has not
    /// answered in that time keeps no weightier one out any longer.
    static constexpr double kHoldTime = 5.0;  // s
    /// A pending priority at or above this never decays.
    static constexpr int kLastingPriority = 100;
    /// A late copy of the command before the last accepted one is ignored within this time.
    static constexpr double kPreviousCommandWindow = 5.0;  // s
    /// Byte 3 of "none" below the first counted version: a unit of the current protocol in compatibility mode.
    static constexpr std::uint8_t kCompatibilityMark = 0xB9;

    CRTCommandChannel();
    ~CRTCommandChannel() override;
    CRTCommandChannel(const CRTCommandChannel&) = delete;
    CRTCommandChannel& operator=(const CRTCommandChannel&) = delete;

    /// c + 1, wrapping to 0 after 15 below protocol version 8 and after 7 from it; the connection's version now.
    static int nextCounter(int counter);

    /// Runs the selection and gives every slot's command and counter, in slot order (both vectors are cleared
    /// first). Called each time a link is due to send. Throws "Invalid checkCurrentCommand result" when a source
    /// answers a re-check with anything but keep, cancel or replace.
    void retrieveCommandsToSend(std::vector<CmdId>& cmds, std::vector<int>& counters);
    /// The partner's acknowledgement counter for one of this side's slots, with each received message.
    void onCommandAck(int slot, int counter);
    /// One of the partner's slots as received, with each received message. @param channel  1 or 2
    void receiveCommand(int slot, const CmdId& cmd, int counter, int channel);
    /// Called by a receiver from its `process` when it takes a command but will not execute it now: the command is
    /// not accepted, so the partner keeps sending it and it is offered again with the next message.
    void rejectCurrentCommand() { _rejected = true; }

    /// The connection entered the work mode: every slot starts again with "none" and counter 0 and every receive
    /// slot is cleared, in the numbers the communicator gives now. Below version 8 with unchanged numbers nothing
    /// changes. The master and slave communicators extend it.
    void reset(const SRTPartner& partner) override;

    /// How long a command of this side has waited with no answer of the partner at all (no acknowledgement
    /// counter new since it was placed), s; 0 while none waits.
    double unansweredFor();

    /// For the recorder: sent[i] the counter of slot i, acked[i] its acknowledgement, received[j] the counter of
    /// receive slot j (each vector cleared first).
    void getCommandCounters(std::vector<int>& sent, std::vector<int>& acked, std::vector<int>& received);

    // The units register at start-up, before the links run; no lock. A unit that the start of distributed
    // traction and that of virtual coupling both register is listed once, so that it is asked and offered once.
    void addSender(CRTMsgSource* sender);
    void addReceiver(CRTMsgReceiver* receiver);
    /// Removes the first entry equal to the argument; nothing when absent.
    void removeSender(CRTMsgSource* sender);
    void removeReceiver(CRTMsgReceiver* receiver);

    /// Command slots towards the partner and receive slots for the partner's; they take effect at `reset`.
    virtual int sendCommandCount() = 0;
    virtual int recvCommandCount() = 0;

protected:
    /// A slot may take no new command because the partner's acknowledgement stands one or two counter values
    /// ahead; called once per episode, with `_slotsLock` held. The master raises the link health it needs.
    virtual void onCounterExhausted() {}
    /// The one sender whose offer may take the last counter value of an exhausted slot (the value before the
    /// partner's acknowledgement), displacing a weaker pending command as any offer does; nobody by default. While
    /// there is such a sender, the "none" that fills a free exhausted slot keeps the slot's counter, so that the value
    /// stays for it. The master's traction reset for an unheard older slave: without it a slot filled with
    /// unacknowledged targets would leave the slave on the last of them.
    virtual const CRTMsgSource* lastValueSender() const { return nullptr; }

private:
    /// Offers "none" always, keeps it when re-checked and ignores what becomes of it.
    class DummySource final : public CRTMsgSource {
    public:
        bool getMsgToSend(SRTMsgToSend& msg) override;
        Check checkCurrentCommand(CmdId&, int&) override { return Check::Keep; }
        std::string name() const override { return "Dummy"; }
    };
    /// Takes every "none" and recognises in it a partner of the current protocol in compatibility mode.
    class CompatReceiver final : public CRTMsgReceiver {
    public:
        bool process(const CmdId& id) override;
    };
    /// An offer with its sender.
    struct Candidate {
        SRTMsgToSend offer;
        CRTMsgSource* source = nullptr;
    };

    // The selection's steps; the caller holds _slotsLock.
    void _recheckPending();
    /// The free slots' candidates, best first, as many as there are slots.
    std::vector<Candidate> _collectOffers();
    /// What the slot defends itself with: its pending priority while young, its priority after the hold time.
    int _key(const SRTCommandSlot& slot, double now) const;
    void _fillSlot(int index, std::vector<Candidate>& candidates, double now);
    /// What an exhausted slot may take: the last-value sender's offer, taken out of the candidates, while one
    /// counter value is left before the partner's acknowledgement; the fallback "none" otherwise.
    Candidate _exhaustedCandidate(const SRTCommandSlot& slot, int c2, std::vector<Candidate>& candidates);

    Candidate _noneOffer();
    bool _isPendingFrom(const CRTMsgSource* sender) const;

    std::vector<SRTRecvSlot> _recvSlots{SRTRecvSlot{}};
    std::vector<CRTMsgSource*> _senders;
    /// The last-value sender's offer of the present selection; under _slotsLock.
    std::optional<Candidate> _lastValueOffer;
    DummySource _dummySource;
    std::vector<SRTCommandSlot> _slots;
    os::CMutex _slotsLock{"retriveCommandToSend"};
    CompatReceiver _compatReceiver;
    std::vector<CRTMsgReceiver*> _receivers;
    bool _rejected = false;
};

}  // namespace rt
