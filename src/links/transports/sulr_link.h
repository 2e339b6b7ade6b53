#pragma once
/// The SULR radio modem on a serial port (link identifier 2). The computer hands the modem data to transmit (kind 1)
/// and commands (test, KDG pause, range); the modem hands back what it received over the air (kind 2) and its
/// replies. The radio is half-duplex: the link keeps the line quiet while frames come in, tells the modem the KDG
/// pause before each transmission, and stretches its period when the communicator asks for a lower rate.
///
/// The task "sulrProcess" does all the traffic; the service menu only queues a command into the pending slot,
/// under its own lock.
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "facades/rt.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"
#include "links/transports/link_base.h"
#include "links/transports/link_message.h"

class CSulrLink final : public LoopProcess, public CRTLinkBase {
public:
    static CSulrLink& instance();

    enum Result : int { kDone = 0, kFailed = 2, kNoChannel = 2, kDropped = 3, kBadFrame = 4 };
    /// The frame kinds; `radioState` holds the last one sent or received.
    enum Kind : std::uint8_t { kTransmit = 1, kReceived = 2, kTest = 3, kKdgPause = 5, kRange = 6 };
    /// The commands of the service menu: "KDGdelay", "range", "test", "send".
    enum Command : int { kKdgCommand = 0, kRangeCommand = 1, kTestCommand = 2, kSendCommand = 3 };

    static constexpr std::uint8_t kFrameStart = 0x30;
    static constexpr std::uint8_t kMessageLength = 12;

    void start() override;
    void stop() override { terminate(); }
    os::CComPortSettings portSettings() const override;
    std::uint8_t messageKind() const override { return kTransmit; }
    std::uint8_t frameStart() const override { return kFrameStart; }
    CRTLinkParams params() const override;
    int status() const override;
    void lastCounters(std::uint32_t& sent, std::uint32_t& received) const override;

    static std::string statusText(int kind, bool outgoing);
    /// Stores a copy in the pending slot, which goes out before anything else.
    void setPending(const CRTMessage& message);
    /// Queues a command of the service menu; any other number empties the pending slot.
    void sendCommand(int command);
    /// The master's period at the communicator's exchange rate, s.
    double sendPeriod() const;
    /// The period for a base period and the communicator's exchange rate, %: the base from 80, twice it from 60,
    /// five times from 30, else thirty times.
    static double periodAtRate(double base, int rate);
    /// The KDG pause command for a delay (ms, as the setting keeps it).
    static CRTMessage kdgPause(std::int16_t delay);
    int send(const CRTMessage& message);
    int receive();
    /// The frame of a message with the own address and, for data, the counter where the protocol version puts it.
    std::vector<std::uint8_t> frame(const CRTMessage& message);
    /// The receive path on the bytes of any source.
    int receive(links::ByteSource& in);
    std::uint32_t radioState() const { return _radioState; }

protected:
    void code() override;
    bool transmit(const CRTMessage& message) override;

private:
    CSulrLink();

    /// The pending message, taken and cleared in one step (a keep-alive test when it is empty and the line has
    /// been quiet too long); empty when there is nothing to send.
    CRTMessage _takePending();
    bool _isWorkingMessageDue();
    int _handleData(const std::uint8_t* frame, std::uint8_t sourceKind);
    static CRTMessage _kdgPause();

    std::atomic<std::uint32_t> _radioState{kReceived};
    os::CMutex _pendingLock{"SulrPending"};
    CRTMessage _pending;  // guarded by _pendingLock
    /// The last time the link had nothing to send by choice, s.
    std::atomic<double> _idleTime{-std::numeric_limits<double>::infinity()};
};
