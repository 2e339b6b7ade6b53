#pragma once
/// Sockets: TCP streams (CAN frames to the bus adapters) and UDP datagrams. Reads and connects are waits: they time
/// out, and `cancel` of the reading thread or `shutdown` of the socket ends them. On simulated time the loopback
/// addresses (127.x.x.x, "localhost") are an in-memory network; every other address refuses.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::net {

class SocketState;

/// Outcome of a read: the byte count, or one of the negative markers.
enum class IoStatus { Ok, Timeout, Closed, Error };
struct IoResult {
    IoStatus status;
    std::size_t bytes;  ///< for Ok
};

/// The IPv4 address of a host name or of an address text, in dotted decimal ("127.000.000.001" and, where the name
/// service knows it, "localhost" give "127.0.0.1"), so that two texts of one address compare equal. @return empty when
/// it does not resolve. A name may be looked up in the name service: a wait.
std::string addressOf(std::string_view host);

class TcpStream {
public:
    TcpStream();
    ~TcpStream();
    TcpStream(TcpStream&&) noexcept;
    TcpStream& operator=(TcpStream&&) noexcept;

    /// @param timeoutMs real milliseconds for the connection; negative: the platform's own limit
    bool connect(std::string_view host, std::uint16_t port, std::int64_t timeoutMs);
    bool isOpen() const;
    /// Sends all bytes within the limit, or nothing more after a failure. @return false on time-out or error
    bool sendAll(const void* data, std::size_t size, std::int64_t timeoutMs);
    /// Reads what has arrived, at most `size` bytes, waiting for the first up to the limit (negative: no limit).
    IoResult receive(void* buffer, std::size_t size, std::int64_t timeoutMs);
    /// Ends both directions: a blocked `receive` in another thread returns Closed. Safe from any thread.
    void shutdown();
    void close();
    std::string peerAddress() const;

private:
    friend class TcpListener;
    std::shared_ptr<SocketState> _state;
};

class TcpListener {
public:
    TcpListener();
    ~TcpListener();
    /// @param port  0 picks a free one, see `port`
    bool listen(std::string_view host, std::uint16_t port);
    std::uint16_t port() const;
    /// Waits for a connection up to the limit (negative: no limit). @return a closed stream on time-out
    TcpStream accept(std::int64_t timeoutMs);
    void close();

private:
    std::shared_ptr<SocketState> _state;
};

class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    bool bind(std::string_view host, std::uint16_t port);
    std::uint16_t port() const;
    bool sendTo(std::string_view host, std::uint16_t port, const void* data, std::size_t size);
    /// Receives one datagram (cut to `size`); `fromHost`/`fromPort` may be null.
    IoResult receiveFrom(void* buffer, std::size_t size, std::int64_t timeoutMs, std::string* fromHost,
                         std::uint16_t* fromPort);
    void shutdown();
    void close();

private:
    std::shared_ptr<SocketState> _state;
};

}  // namespace platform::net
