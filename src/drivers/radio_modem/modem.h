#pragma once
/// The common driver of a radio modem on a port of the serial layer. Users hand it data packets of the modem's fixed
/// length, channel changes and protocol changes; these wait as commands in a queue of 16 until the modem's task carries
/// them out, one per pass, in order. The task also asks the modem for its state (every 10 s while it answers, every
/// 1 s while it is silent), sets it up once it has answered, and reads arriving packets into a receive queue of 16,
/// from which users take them. A full queue drops its oldest entry.
///
/// A user that sends a request and waits for its answer holds the exclusive-use lock for the whole exchange: the
/// task's state query only runs when it can take that lock at once, so it never comes between the two.
///
/// The modem's own command set (what a state query, a set-up, a channel change, writing and reading a packet are on
/// the wire) comes from the concrete modem class.
///
/// Threads: the modem's task runs every pass and all port traffic; any thread calls the users' operations. The queues
/// and the statistics table lock themselves; the flags, times and channel that the task writes are atomics. A
/// wait without limit (`receive`) ends when the modem is stopped, or when the waiting task is terminated.
#include <atomic>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kernel/logs/log_stream.h"
#include "kernel/process/process.h"
#include "kernel/serial/com_port.h"
#include "kernel/sync/bounded_queue.h"
#include "kernel/sync/mutex.h"
#include "kernel/util/statistics.h"

namespace driver {

/// A radio modem as its users see it.
class IModem {
public:
    virtual ~IModem() = default;

    /// Stops the modem's work and closes its port; the owner then destroys it. Here: nothing.
    virtual void stop() {}
    /// The name of the modem's protocol.
    virtual std::string protocol() const = 0;
    /// Throws kernel::Error "Unknown modem protocol" for any name but `protocol`.
    virtual void setProtocol(const std::string& name);
    virtual bool isProtocol(const std::string& name) const { return name == protocol(); }
    /// The length of every data packet, bytes.
    virtual std::uint32_t packetLength() const = 0;
    /// Queues one packet; it is written later. Throws kernel::Error "Invalid packet length" for another length.
    virtual void send(const void* data, std::uint32_t length) = 0;
    virtual bool commandQueueEmpty() const = 0;

    /// The exclusive-use lock of a request and its answer: without limit, at once, or within program seconds.
    virtual void lock() = 0;
    virtual bool tryLock() = 0;
    virtual bool lockFor(double seconds) = 0;
    virtual void unlock() = 0;

    /// Takes the oldest received packet into `buffer`: waiting without limit, not waiting (false when none is there),
    /// or waiting up to program seconds (false when none came). A packet of another length than asked is lost and
    /// throws os::EComPort "Recv block overflow".
    virtual void receive(void* buffer, std::uint32_t length) = 0;
    virtual bool tryReceive(void* buffer, std::uint32_t length) = 0;
    virtual bool receiveFor(void* buffer, std::uint32_t length, double seconds) = 0;

    /// The modem answers and is set up.
    virtual bool isOnline() const = 0;
    /// What is wrong with the modem, for the driver; empty while nothing is.
    virtual std::string stateText() const = 0;

    virtual bool hasChannels() const { return false; }
    /// The radio channel in use; -1 for a modem without channels.
    virtual int channel() const { return -1; }
    /// The lowest and highest channel; (-1, -1) for a modem without channels.
    virtual std::pair<int, int> channelRange() const { return {-1, -1}; }
    /// Switches the radio channel later. Here: nothing.
    virtual void setChannel(int /*channel*/) {}

    /// The bytes of the status record that the modem fills: 14 to 22.
    static constexpr std::size_t kStatusRecordSize = 23;
    /// Writes the modem's part of the caller's status record, into one of its two modem sections (`section`
    /// true: the first). A record shorter than `kStatusRecordSize` is left alone.
    virtual void fillStatus(std::span<std::uint8_t> record, bool section) = 0;
};

/// One command of the queue: a data packet, a channel change or a protocol change.
struct CModemCommand {
    enum Kind : std::int32_t { Data = 0, Channel = 1, Protocol = 2 };

    std::int32_t kind = Data;
    std::vector<std::uint8_t> data{};  ///< the packet (Data)
    std::int32_t channel = 0;          ///< Channel
    std::string protocol{};            ///< Protocol
};

class CModem : public IModem, private LoopProcess {
public:
    static constexpr std::uint32_t kQueueCapacity = 16;
    static constexpr double kQueryPeriod = 10.0;  ///< s, next state query after an answer
    static constexpr double kRetryPeriod = 1.0;   ///< s, next state query after none
    /// s, the modem counts as present this long after its last answer
    static constexpr double kAnswerValidity = kQueryPeriod + 2 * kRetryPeriod;
    static constexpr double kCommandWait = 0.01;   ///< s, longest wait for a command in one pass
    static constexpr double kPutBackWait = 0.001;  ///< s, longest wait to put a failed command back at the head
    static constexpr double kQueueWait = 0.01;     ///< s, each wait of a full queue's overflow handling
    static constexpr double kStopWait = 5.0;       ///< s, longest wait for the task to end on `stop`
    static constexpr double kReceiveSlice = 0.1;   ///< s, how soon a `receive` that waits sees the stop

    ~CModem() override;

    /// Logs "Stopping modem", stops and joins the task (terminated after 5 s), closes the port, logs "Modem stopped".
    void stop() override;
    void setProtocol(const std::string& name) override;
    void send(const void* data, std::uint32_t length) override;
    bool commandQueueEmpty() const override { return _commands.isEmpty(); }

    void lock() override { _exclusive.lock(); }
    bool tryLock() override { return _exclusive.test(); }
    bool lockFor(double seconds) override { return _exclusive.waitFor(seconds); }
    void unlock() override { _exclusive.unlock(); }

    /// Waits for a packet until one comes; throws os::EComPort "Modem stopped" once the modem is stopped.
    void receive(void* buffer, std::uint32_t length) override;
    bool tryReceive(void* buffer, std::uint32_t length) override;
    bool receiveFor(void* buffer, std::uint32_t length, double seconds) override;

    /// Set up, and an answer within the last 12 s.
    bool isOnline() const override;
    /// "Нет модема" 12 s after the last answer (and before the first), else "Настройка модема" until it is set up.
    std::string stateText() const override;
    int channel() const override { return _channel; }
    /// Queues a channel change; `channel` answers the old channel until the task has carried it out. A channel
    /// outside `channelRange` of a modem with channels is logged and dropped: the modem could never confirm it, and
    /// it would hold up every later packet.
    void setChannel(int channel) override;
    /// The online flag: bit 6 of byte 14 for the first section, bit 7 for the second.
    void fillStatus(std::span<std::uint8_t> record, bool section) override;

protected:
    /// Registers the statistics groups; the task is not started. @param statistics  not owned, outlives the modem
    CModem(CStatistics& statistics, int logCategory, int priority, std::string processName, std::uint32_t stackSize,
           std::int32_t processId);

    /// Opens the port for this modem and starts the task; the concrete class's start-up calls it once. Throws
    /// kernel::Error "Cannot open modem port" when the port does not open.
    void open(int portType, int portNumber);
    /// Ends the task without a word, for a concrete class's destructor: the task must not outlive its members.
    void halt();

    // The modem's command set, run on the task.
    /// Sets the modem up. @return true on success
    virtual bool initModem() = 0;
    /// Asks the modem for its state. @return true when it answered
    virtual bool queryState() = 0;
    virtual os::CComPortSettings portSettings() const = 0;
    /// Carries out one command. @return false when it must be tried again before any later command
    virtual bool transmit(const CModemCommand& command);
    /// Writes one packet to the port. @return true on success
    virtual bool sendData(const std::uint8_t* data, std::uint32_t length) = 0;
    /// Takes the channel into the channel field. @return true
    virtual bool applyChannel(int channel);
    /// @return true
    virtual bool applyProtocol(const std::string& name);
    /// Reads from the port and hands what arrived to `onReceived`.
    virtual void receiveStep() = 0;

    /// Queues a received packet (the oldest goes when 16 wait).
    void onReceived(const std::uint8_t* data, std::uint32_t length);

    bool isInitialised() const { return _initialised; }
    /// The next pass sets the modem up again, as soon as it answers.
    void requestSetUp() { _initialised = false; }
    CStatistics& statistics() const { return _statistics; }
    logs::CLogStream& log() const { return logs::get(_logCategory); }
    int logCategory() const { return _logCategory; }
    os::CComPort& port() { return _port; }
    /// The channel a concrete modem starts on.
    void setChannelField(int channel) { _channel = channel; }

private:
    /// One pass: the state query when due, the set-up when due, one command, the receive step.
    void code() override;
    void _queryWhenDue();
    void _setUpWhenAnswered();
    void _carryOutOneCommand();
    void _enqueueCommand(const CModemCommand& command);
    /// The answer is still valid at `now`.
    bool _isPresent(double now) const { return now < _lastAnswerTime + kAnswerValidity; }

    CStatistics& _statistics;
    const int _logCategory;
    std::atomic<bool> _initialised{false};
    std::atomic<bool> _stopped{false};   ///< `stop` was called: a waiting `receive` gives up
    std::atomic<double> _nextQueryTime;  ///< program s; the construction time at first
    std::atomic<double> _lastAnswerTime{-std::numeric_limits<double>::infinity()};  ///< program s of the last answer
    os::CComPort _port{1, os::SerialDevice};  ///< number and type replaced at the open
    CBoundedQueue<CModemCommand> _commands{kQueueCapacity};
    std::atomic<int> _channel{0};
    os::CMutex _exclusive;
    CBoundedQueue<std::vector<std::uint8_t>> _received{kQueueCapacity};
};

}  // namespace driver
