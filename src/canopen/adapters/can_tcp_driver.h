#pragma once
/// The CAN over TCP adapter: a TCP client of a CAN gateway, one frame form in both directions (can_tcp_frame.h).
/// The port comes from the table of the four CAN over TCP interfaces, by the settings' channel. After a refused or a
/// lost connection the adapter pauses before it connects again, and a run of such failures is printed once: its first
/// failure at once, its count when a connection holds again.
///
/// Threads: the adapter's own loop process connects, reads and delivers frames; any thread sends. `_lock` guards the
/// connection: it is replaced and closed only by the loop process, under the lock; senders hold the lock for a whole
/// frame, and a frame that cannot go out whole within `kSendTimeoutMs` shuts the connection down, so that a gateway
/// that stops reading holds up no sender for long. `stop` shuts the connection down before it waits for the process.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "canopen/adapters/can_tcp_frame.h"
#include "canopen/can/ican.h"
#include "kernel/link/connection_episode.h"
#include "kernel/process/process.h"
#include "kernel/sync/mutex.h"
#include "platform/net.h"

namespace canopen {

/// The port table of the CAN over TCP interfaces 0..3 (defaults 21943..21946). Throws "Unknown tcpcan interface
/// index" for another index.
void setCanTcpPort(int index, std::uint16_t port);
std::uint16_t canTcpPort(int index);

class CanTcpDriver final : public CWorkingCanAdapter {
public:
    static constexpr std::uint32_t kStackSize = 16000;
    static constexpr std::int64_t kConnectTimeoutMs = 1000;
    static constexpr std::int64_t kSendTimeoutMs = 100;
    static constexpr double kReconnectPause = 0.2;  // s of program time, after a refused or a lost connection

    CanTcpDriver(CCanSettings settings, std::string server);
    ~CanTcpDriver() override;

    /// Nothing to prepare: the platform's sockets need no start.
    void open() override {}
    /// One connection attempt, then the loop process. Throws "Unknown tcpcan interface index" for a channel outside
    /// 0..3, before anything starts.
    void start() override;
    /// Shuts the connection down, waits for the loop process and closes the connection.
    void stop() override;
    bool send(const CanObj& frame, int flag) override;
    void statusText(std::string& text, int level, bool reset) override;

    const std::string& server() const { return _server; }
    bool isConnected() const { return _connected.load(); }
    std::uint32_t sendFailures() const { return _sendFailures.load(); }
    std::uint32_t disconnections() const { return _disconnections.load(); }

private:
    class Receiver final : public LoopProcess {
    public:
        explicit Receiver(CanTcpDriver& owner);

    private:
        void code() override { _owner._step(); }
        CanTcpDriver& _owner;
    };

    void _step();
    void _connect();
    void _receive();
    /// A lost connection or an invalid frame: told when it opens a run of failures, then the pause.
    void _lose(std::string_view what);
    void _disconnect();
    void _endEpisodeIfHeld();
    void _report(std::string_view what) const;

    std::string _server;
    os::CMutex _lock{"CanTcpDriver"};
    platform::net::TcpStream _stream;  ///< guarded by _lock; read without it by the loop process alone
    bool _open = false;                ///< `_stream` is ours to read and close; changed by the loop process under _lock
    std::atomic<bool> _connected{false};
    std::atomic<std::uint32_t> _sendFailures{0};
    std::atomic<std::uint32_t> _disconnections{0};
    std::atomic<std::uint32_t> _lastError{0};  ///< the platform reports no error numbers: stays 0
    tcpframe::CanTcpDecoder _decoder;          ///< the loop process's
    kernel::ConnectionEpisode _episode;        ///< the loop process's (and `start`'s, before it runs)
    Receiver _receiver{*this};
};

}  // namespace canopen
