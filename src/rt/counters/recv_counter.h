#pragma once
/// The receive counters of a link check the counter byte of every message the partner sends in the work mode against
/// a window of acceptable advances since the last accepted value. A counter outside the window means lost or replayed
/// traffic, or a partner that started afresh: the connection goes back to the syncro mode. In the syncro mode the
/// first counted message makes the following side switch to the work mode.
///
/// Each link has two: one judging by the time elapsed and the partner's sending periods (`CRTMsgCntrRecvTimed`, the
/// slave's side), one by the number of messages this side sent, each of which the partner answers
/// (`CRTMsgCntrRecvPolled`, the master's side). The network flag of the link's address chooses the active one. When
/// the window has grown too wide the counter asks the partner for its value (the counter parameter of the link's
/// channel, from protocol version 8), and takes the answer as its last value when no counted message came recently.
/// The empty link carries the dummy receive counter, which only acknowledges such values.
///
/// The link's receive task checks counters and asks for synchronisation, its send task counts sent messages, the
/// communicator's reception hands over the synchronised values, and the connection resets the counters from its task
/// while it holds its writer lock. `_lock` ("RtMsgCntrRecv") guards the last value, its time and the two flags; it is
/// never held while the connection is called, since the connection takes its own locks and resets these counters.
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

#include "kernel/sync/mutex.h"
#include "rt/connection/msg_source.h"
#include "rt/connection/sync_object.h"

class CRTLink;

namespace rt {

class CRTMsgCntrRecv : public CRTSyncObject, public CRTMsgReceiver {
public:
    /// Registers the counter with the connection and, as a receiver, with the current communicator, then stores the
    /// link. At the link's start.
    void attach(CRTLink& link);
    /// Checks the counter byte of a received message. @param withoutCounter  receives true for a message without
    /// counter, which the link hands to the connection as a syncro message  @return true when the message may be
    /// handled
    bool ProcessRecvCounter(std::uint8_t counter, bool& withoutCounter);
    /// Asks the partner for its counter value when the window has grown too wide; the link calls it every cycle.
    void requestSync();
    /// The last accepted value, or 0xFD while the partner sends without counters.
    std::uint8_t lastValue() const;

    /// Takes the partner's counter value, the parameter of the link's channel, while the counter is active.
    bool process(const CmdId& id) override;
    /// The work mode begins: the first counted message is expected to carry 0.
    void reset(const SRTPartner& partner) override;

    /// Registers both counter parameters with the receive manager of synchronised parameters.
    static void registerParams();

protected:
    /// @param name  the link's name, for the log lines
    explicit CRTMsgCntrRecv(std::string name);

    /// Withdraws the request of the counter parameter of the link's channel.
    virtual void onSynchronized();
    /// The lowest and the highest acceptable advance of the counter since the last accepted value; `_lock` held.
    virtual void expectedRange(int& lo, int& hi) const = 0;
    virtual bool isActive() const { return true; }
    /// A value was accepted; `_lock` held.
    virtual void onAccepted() {}

    /// The owning link; null until attached.
    CRTLink* link() const { return _link; }
    /// Program time of the last accepted value, s; `_lock` held.
    double lastTime() const { return _lastTime; }

private:
    /// The checks of a counted message, steps after the work mode is sure.
    bool _checkCounted(std::uint8_t counter);
    /// Takes the partner's synchronised value. @return true when it lies far outside the window: the caller sends the
    /// connection to the syncro mode
    bool _onSyncValue(const CmdId& id);
    /// "(new cntr c last l elapsed t s)"; `_lock` held.
    std::string _detail(std::uint8_t counter) const;

    const std::string _name;
    mutable os::CMutex _lock{"RtMsgCntrRecv"};
    // Guarded by _lock:
    std::uint8_t _last = 0;
    bool _adoptedFromSync = false;  ///< the last value came from a synchronisation message
    bool _partnerWithoutCounter = false;
    double _lastTime = -std::numeric_limits<double>::infinity();

    std::atomic<CRTLink*> _link{nullptr};
};

/// Judges by time: between two messages of the partner lie at least `minPeriod` and at most `maxPeriod`, with some
/// slack. Active while the link's network address has no network flag.
class CRTMsgCntrRecvTimed final : public CRTMsgCntrRecv {
public:
    /// @param minPeriod, maxPeriod  s: the shortest and the longest interval between two messages of the partner
    CRTMsgCntrRecvTimed(std::string name, double minPeriod, double maxPeriod);

protected:
    void expectedRange(int& lo, int& hi) const override;
    bool isActive() const override;

private:
    const double _minPeriod;
    const double _maxPeriod;
};

/// Judges by the messages this side sent since the last accepted value, each of which the partner answers at most
/// once. Active while the link's network address has the network flag.
class CRTMsgCntrRecvPolled final : public CRTMsgCntrRecv {
public:
    explicit CRTMsgCntrRecvPolled(std::string name);

    /// A message with an address header went out.
    void onSend() { ++_sends; }
    void reset(const SRTPartner& partner) override;

protected:
    void expectedRange(int& lo, int& hi) const override;
    bool isActive() const override;
    void onAccepted() override { _sends = 0; }

private:
    std::atomic<int> _sends{0};
};

/// The empty link's receive counter: it acknowledges the partner's counter value for the link's channel.
class CRTDummyCntrRecv final : public CRTMsgReceiver {
public:
    /// Registers as a receiver with the current communicator, then stores the link.
    void attach(CRTLink& link);
    bool process(const CmdId& id) override;

private:
    std::atomic<CRTLink*> _link{nullptr};
};

}  // namespace rt
