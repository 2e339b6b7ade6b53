#pragma once
/// What every transport shares: the events through which the communicator lends it a channel, its own address
/// record, the times of its traffic, its named counters and cycle-time statistics, the status report with the
/// periodic statistics dump, the loss emulation of the service screens, and the reads and writes of its channel's
/// port. The operations of `CRTLink` that a transport does not replace answer as a link without modem features.
///
/// The transport's own task is the only writer of the traffic times and counters; the communicators, the screens
/// and the recorder read them, so they are atomic. The address record has its own lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "facades/links.h"
#include "facades/rt.h"
#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "links/transports/link_message.h"

namespace links {

/// One cycle-time statistic: the last time it was counted, the sum of the intervals and their count. s
struct CycleTime {
    double last = 0.0;
    double sum = 0.0;
    unsigned count = 0;
};

/// What a read of the channel's port gave.
enum class ReadResult { Ok, Timeout, PortError };

/// Where a transport reads the partner's bytes: its channel's port (`CRTLinkBase::readPort`), or a test's bytes.
class ByteSource {
public:
    /// Reads exactly `count` bytes; what was read before a failure stays in `into`.
    virtual ReadResult read(std::uint8_t* into, std::uint32_t count) = 0;

protected:
    ~ByteSource() = default;
};

/// The port settings of the serial links: 2048-byte buffers, 8 data bits, one stop bit, no flow control; reads
/// give up 0.05 s after a byte and after 0.1 s + 2 ms a byte, writes after 0.1 s + 3 ms a byte.
/// @param parity  0 none, 2 even
os::CComPortSettings serialLinkSettings(std::uint32_t baudRate, std::uint8_t parity);

}  // namespace links

class CRTLinkBase : public CRTLink {
public:
    void start() override {}
    void stop() override {}
    os::CComPortSettings portSettings() const override { return {}; }
    void resetModem() override {}
    void reconfigure() override {}
    bool supportsDataBlocks() const override { return false; }
    void sendDataBlock(std::uint32_t, const std::uint8_t*, std::uint32_t) override {}
    bool isSendingBlock() const override { return false; }
    int sendingBlockKind() const override { return -1; }
    bool isReceivingBlock() const override { return false; }
    int receivingBlockKind() const override { return -1; }
    double receiveProgress() const override { return 0.0; }
    std::uint8_t messageKind() const override { return 0; }
    std::uint8_t frameStart() const override { return 0; }
    CRTLinkParams params() const override { return {}; }
    int status() const override { return kConnected; }
    double vswr() const override { return 0.0; }
    int testResult() const override { return 0; }
    int signalStrength() const override { return 0; }
    int noiseLevel() const override { return 0; }
    void lastCounters(std::uint32_t& sent, std::uint32_t& received) const override { sent = received = 0; }

    void setNetAddress(const NetAddressRecord& record) final;
    NetAddressRecord getNetAddress() const final;
    void activate() final;
    void deactivate() final { _activeEvent.reset(); }
    void requestUrgentSend() final { _urgentEvent.set(); }
    void markReplyReady() final;
    double lastDataReceiveTime() const final { return _lastDataReceiveTime; }
    bool takeEventFlag() final { return _eventFlag.exchange(false); }
    CCounters& counters() final { return _counters; }

    /// Logs a change of `status` in the transport's log category, and every 5 minutes the counters while level
    /// info is on there. The transport's cycle calls it once a pass.
    void logStatus(int category);
    /// The share of accepted data messages that the link treats as lost, %; 0 drops none.
    void setLossPercent(std::uint32_t percent) { _lossPercent = percent; }
    std::uint32_t lossPercent() const { return _lossPercent; }
    /// One accepted data message is to be treated as lost.
    bool dropEmulated() const;
    std::uint32_t sentDataCount() const final { return _sentDataCount; }
    std::uint32_t receivedDataCount() const final { return _receivedDataCount; }

    /// The cycle-time statistics: counts one interval since the statistic's last count; every `averagingCount`
    /// intervals (tuning) the counter `label` becomes their mean in whole milliseconds.
    void accumulateCycleTime(links::CycleTime& statistic, std::string_view label);

protected:
    explicit CRTLinkBase(std::string_view countersTitle);
    ~CRTLinkBase() = default;

    /// The port's owner: the link as the communicator knows it when it opens the channel's port.
    const void* portOwner() const { return static_cast<const CRTLink*>(this); }
    /// The channel that the current communicator gives this link. @return false without one
    bool channelOf(int& channel) const;
    /// Reads exactly `count` bytes from the channel's port within its read time-outs.
    links::ReadResult readPort(int channel, std::uint8_t* into, std::uint32_t count);
    /// The channel's port as a source of bytes.
    class PortSource final : public links::ByteSource {
    public:
        PortSource(CRTLinkBase& link, int channel) : _link(link), _channel(channel) {}
        links::ReadResult read(std::uint8_t* into, std::uint32_t count) override {
            return _link.readPort(_channel, into, count);
        }

    private:
        CRTLinkBase& _link;
        int _channel;
    };
    /// Writes a message's frame to the channel's port, logs it in the category and counts it under `sentCounter`
    /// (and as a data message when it is one). A missing channel or a failed write is logged and counted in
    /// "[из]ош.порт". @return true when it was written
    bool writeFrame(int category, const std::vector<std::uint8_t>& frame, const CRTMessage& message,
                    std::string_view sentCounter, bool dataMessage);
    /// Writes a frame to the channel's port; the port's failures are thrown (os::EComPort).
    void writePort(int channel, const std::vector<std::uint8_t>& frame);
    /// Hands an accepted data message on: a version-6 message while that version is agreed; else, after the
    /// counter check, a message without counter to the connection's handshake and a counted one to the current
    /// communicator while the agreed version counts. Refusals are counted; the caller has counted the message.
    void deliverData(bool oldProtocol, std::uint8_t counter, std::vector<std::uint8_t> data, std::uint8_t sourceKind);
    bool isMaster() const { return getNetAddress().master == 1; }
    /// Unpacks a received address field and applies the addressing rules; a frame that fails them is counted in
    /// "[вх]ош.адрес" and logged in the category. @param source  receives the sender
    bool isAddressedToUs(int category, const std::uint8_t* field, rt::NetAddress& source);
    /// A read error in the middle of a frame is logged ("RECEIVE {Error:ComTimeOut:<where>}" or
    /// "RECEIVE {Error:ComPort:<where>}") and reading goes on: the frame then normally fails its checksum.
    static void logReadError(int category, links::ReadResult result, const char* where, int timeoutLevel,
                             int errorLevel);
    /// A slave answers when the last received message has been handled (or a receive error asked for an answer),
    /// and at the latest `latest` seconds after it, logged in the category.
    bool isSlaveReplyDue(int category, double latest);
    /// Sends the next working message under the connection's read lock, with a new jitter drawn from the bounds
    /// (s), through the transport's `transmit`. @return true when it went out
    bool sendCycleMessage(double jitterLow, double jitterHigh);
    /// The transport's framing and write of one message; a link without a medium writes nothing.
    /// @return true when it was written
    virtual bool transmit(const CRTMessage&) { return false; }
    /// The master sends once a period while the partner answers, earlier (after `urgentAfter` s) when a message is
    /// urgent, and a period plus the jitter after a message that got no answer.
    bool isMasterSendDue(double period, double urgentAfter);
    /// An accepted data message arrived now: its time, the statistics and the count.
    void noteDataMessage();
    /// A random time between the bounds, s.
    static double drawJitter(double low, double high);
    /// Sleeps a tuning pause, ms.
    static void pause(const std::atomic<std::uint16_t>& milliseconds);

    os::CEvent _activeEvent{false};
    os::CEvent _sendEnabledEvent{true};
    os::CEvent _receiveEnabledEvent{true};
    os::CEvent _urgentEvent{false, "UrgentMsg"};

    // Program times, s.
    std::atomic<double> _lastSendTime{0.0};          ///< the last frame written to the port
    std::atomic<double> _lastCycleSendTime{0.0};     ///< the last working message sent by the cycle
    std::atomic<double> _lastDataReceiveTime{0.0};   ///< the last accepted data message
    std::atomic<double> _lastFrameReceiveTime{0.0};  ///< the last accepted frame of any kind
    std::atomic<double> _replyReadyTime{0.0};        ///< the received message was handled, or an error asks an answer
    double _sendJitter = 0.0;                        ///< added to the master's period; drawn before each send

    std::atomic<std::uint32_t> _sentDataCount{0};
    std::atomic<std::uint32_t> _receivedDataCount{0};
    std::atomic<bool> _eventFlag{false};  ///< raised by a transport for the trip recorder
    /// The sent counter and the two receive counters (the master's, the slave's), named after the link.
    std::unique_ptr<rt::CRTLinkCounters> _messageCounters;
    /// The cycle-time statistics "Цикл", "Цикл.прд", "Цикл.прм", "Цикл.прм!", "Т.прм-прд"; the task's own.
    links::CycleTime _cycle, _sendCycle, _receiveCycle, _dataCycle, _replyDelay;

private:
    CCounters _counters;
    mutable os::CMutex _addressLock{"RTLinkAddress"};
    NetAddressRecord _address;  // guarded by _addressLock
    std::atomic<std::uint32_t> _lossPercent{0};
    int _lastStatus = kNoModem;  // the cycle's own
    double _lastStatisticsTime;  // the cycle's own; s
};
