#pragma once
/// The message link to the local VORA gateway (vora_framing.h): `tSock` is one connection with its receive queue,
/// `VoraConnector` makes the connection and runs one reader task per connection, and `TcpVoraLink` is the loop
/// process that reconnects and hands received CAN records to its callback. After a refused or a lost connection the
/// link pauses before it connects again, and prints a run of such failures once: its first failure at once, its count
/// when a connection holds again.
///
/// Threads: the reader task of a connection fills the tSock's queue (`_queueLock`); the link's process empties it
/// every step and calls the callback; any thread sends, one message at a time (`_sendLock`). The stream is replaced
/// only while no reader runs.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "canopen/adapters/vora_framing.h"
#include "kernel/link/connection_episode.h"
#include "kernel/process/process.h"
#include "kernel/process/task.h"
#include "kernel/sync/mutex.h"
#include "platform/net.h"

namespace canopen {

class tSock {
public:
    static constexpr std::size_t kMaxName = 63;
    static constexpr std::int64_t kSendTimeoutMs = 100;

    explicit tSock(std::string name);

    bool isConnected() const { return _connected.load(); }
    /// Sends one message. @return false when not connected, for a payload above 64 KiB, or when the message could not
    /// go out whole in time (the rest is abandoned; the gateway resynchronises on the next start marker)
    bool send(std::uint32_t type, std::span<const std::uint8_t> payload);
    /// Takes the oldest received message. @return false when none is queued
    bool take(vora::Message& message);

    const std::string& name() const { return _name; }

    /// The connection side, for the connector and its reader task.
    void attach(platform::net::TcpStream stream);
    /// Reads and gathers messages until the connection ends, then marks it not connected.
    void readLoop();
    /// Ends a running `readLoop`.
    void shutdown();
    /// Closes the ended connection.
    void detach();

private:
    std::string _name;
    std::atomic<bool> _connected{false};
    os::CMutex _sendLock{"tSock:send"};
    platform::net::TcpStream _stream;  ///< replaced only while no reader runs
    vora::Receiver _receiver;          ///< the reader task's
    os::CMutex _queueLock{"tSock:queue"};
    std::deque<vora::Message> _queue;
};

class VoraConnector {
public:
    static constexpr std::size_t kMaxHost = 254;

    /// @param host  empty means "127.0.0.1"
    VoraConnector(tSock& sock, std::string host, std::uint16_t port);
    ~VoraConnector();

    /// One attempt: fails at once when connected. A refused or timed-out connection leaves nothing open.
    bool connect(std::int64_t timeoutMs);
    bool isConnected() const { return _sock.isConnected(); }
    /// Ends the connection and waits for its reader.
    void disconnect();

private:
    class Reader final : public Task {
    public:
        Reader(tSock& sock, std::string name) : Task(0, std::move(name)), _sock(sock) {}

    private:
        void body() override { _sock.readLoop(); }
        tSock& _sock;
    };

    void _joinReader();

    tSock& _sock;
    std::string _host;
    std::uint16_t _port;
    std::unique_ptr<Reader> _reader;  ///< of the current or last connection; used by the link's thread and stop
};

class TcpVoraLink final : public LoopProcess {
public:
    using OnRecord = std::function<void(const vora::Record&)>;

    static constexpr std::uint32_t kStackSize = 2048;
    static constexpr std::int64_t kConnectTimeoutMs = 1000;
    static constexpr double kStepPause = 0.01;      // s
    static constexpr double kReconnectPause = 0.2;  // s, after a refused or a lost connection

    /// Makes one connection attempt and starts the link's process.
    TcpVoraLink(int priority, std::uint16_t port, OnRecord onRecord, std::string host = "127.0.0.1");
    ~TcpVoraLink() override;

    /// Sends a record as a message of type 2. @return false when it did not go out whole
    bool sendRecord(const vora::Record& record);
    bool isConnected() const { return _sock.isConnected(); }
    /// Stops the process and ends the connection; the link hands over nothing more.
    void shutdown();

protected:
    void code() override;

private:
    /// One attempt; a refusal is printed when it opens a run of failures. @return whether it connected
    bool _connect();
    /// After a lost connection (printed when it opens a run) or a refused one: the pause, then one attempt.
    void _reconnect();
    void _report(std::string_view what) const;

    tSock _sock{"2ZI5D_OZEMB"};
    VoraConnector _connector;
    OnRecord _onRecord;
    bool _holding = false;               ///< a connection was made and not yet seen lost; the process's
    kernel::ConnectionEpisode _episode;  ///< the process's (and the constructor's, before it runs)
};

}  // namespace canopen
