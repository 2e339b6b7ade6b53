#pragma once
/// A CAN bus as the CANopen stack and the CAN service screens see it: the adapter interface `ICan`, the receiver of
/// its frames `IDllConsumer`, the parts that every adapter shares (`CCanAdapter`: traffic counters, error flags,
/// consumer list, delivery of received frames), the disabled adapter and the factory `ICan::create`.
///
/// Threads: an adapter delivers received frames on its own receive thread; any thread may send. The consumer list is
/// a `util::ListenerList`: consumers may register and unregister at any time, and once unregistered they receive
/// nothing more. The counters and flags are atomic words.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "canopen/can/can_settings.h"
#include "canopen/can/can_types.h"
#include "kernel/util/listener_list.h"

namespace canopen {

/// The identifiers a consumer takes, lo <= id <= hi; (0, 0) means all.
struct CanIdRange {
    CanId lo;
    CanId hi;
};

/// A receiver of the frames of an adapter.
class IDllConsumer {
public:
    virtual ~IDllConsumer() = default;
    /// One received frame, on the adapter's receive thread.
    virtual void dll_on_candata(const CanObj& frame, const CCanSettings& settings) = 0;
    virtual CanIdRange idRange() const { return {}; }
};

/// The error flags of an adapter: read and cleared by the trip recorder; no adapter of this system sets them.
class CanErrorFlags {
public:
    static constexpr std::size_t kFlags = 5;

    void set(std::size_t flag) { _flags.at(flag).store(1); }
    std::uint8_t get(std::size_t flag) const { return _flags.at(flag).load(); }
    std::uint8_t getAndClear(std::size_t flag) { return _flags.at(flag).exchange(0); }
    void setStatus(std::uint8_t value) { _status.store(value); }
    std::uint8_t status() const { return _status.load(); }

private:
    std::array<std::atomic<std::uint8_t>, kFlags> _flags{};
    std::atomic<std::uint8_t> _status{0};
};

class ICan {
public:
    virtual ~ICan() = default;

    /// Makes an adapter from the adapter type of the settings: "NO" or empty the disabled one, "TCPVORA" the VORA
    /// adapter, "TCP" a CAN over TCP adapter to 127.0.0.1, "TCP:<address>" one to that address. Only constructed:
    /// the owner opens, starts and stops it. Throws "Unknown CAN-adapter type".
    static std::unique_ptr<ICan> create(CCanSettings settings);

    /// Prepares the adapter.
    virtual void open() = 0;
    /// Starts receiving.
    virtual void start() = 0;
    /// Stops receiving and closes the connection.
    virtual void stop() = 0;
    /// Sends one frame. @return true when it was handed over; `flag` is passed through and unused
    virtual bool send(const CanObj& frame, int flag = 0) = 0;

    /// Adds a consumer unless it is registered already.
    virtual void registerDllConsumer(IDllConsumer* consumer) = 0;
    /// Removes it; once this returns, the consumer receives nothing more.
    virtual void unregisterDllConsumer(IDllConsumer* consumer) = 0;

    /// The traffic counters as text; `reset` first sets them to 0. `level` is unused.
    virtual void trafficText(std::string& text, int level, bool reset) = 0;
    /// The connection state as text.
    virtual void statusText(std::string& text, int level, bool reset) = 0;
    virtual CanErrorFlags& errorFlags() = 0;
};

/// The parts that every adapter shares.
class CCanAdapter : public ICan {
public:
    void trafficText(std::string& text, int level, bool reset) override;
    CanErrorFlags& errorFlags() override { return _errorFlags; }

    std::uint32_t framesReceived() const { return _received.load(std::memory_order_relaxed); }
    std::uint32_t framesSent() const { return _sent.load(std::memory_order_relaxed); }
    std::uint32_t remoteRequestsSent() const { return _remoteSent.load(std::memory_order_relaxed); }

protected:
    /// Counts a frame about to be sent: every send counts, also one that then fails.
    void _countSent(const CanObj& frame);
    void _countReceived() { _received.fetch_add(1, std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> _received{0};
    std::atomic<std::uint32_t> _sent{0};
    std::atomic<std::uint32_t> _remoteSent{0};
    CanErrorFlags _errorFlags;
};

/// The shared parts of the adapters that reach a bus: their settings and the consumers they deliver to.
class CWorkingCanAdapter : public CCanAdapter {
public:
    explicit CWorkingCanAdapter(CCanSettings settings) : _settings(std::move(settings)) {}

    void registerDllConsumer(IDllConsumer* consumer) override { _consumers.add(consumer); }
    void unregisterDllConsumer(IDllConsumer* consumer) override { _consumers.remove(consumer); }

    const CCanSettings& settings() const { return _settings; }

    /// Hands a received frame to every consumer whose range takes it, in registration order; on the receive thread.
    void deliver(const CanObj& frame);

private:
    CCanSettings _settings;
    util::ListenerList<IDllConsumer> _consumers;
};

/// The adapter of a bus that is switched off: frames sent vanish (counted, reported as sent), nothing is received.
class CDisabledCan final : public CCanAdapter {
public:
    void open() override {}
    void start() override {}
    void stop() override {}
    bool send(const CanObj& frame, int flag) override;
    void registerDllConsumer(IDllConsumer*) override {}
    void unregisterDllConsumer(IDllConsumer*) override {}
    void statusText(std::string& text, int level, bool reset) override;
};

}  // namespace canopen
