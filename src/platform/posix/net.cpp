// TCP streams, listeners and UDP sockets on the real network. Descriptors are non-blocking; every wait is a poll
// beside the thread's wake descriptor (for `cancel`) and the socket's own interrupt descriptor (for `shutdown`).
#include "platform/net.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/thread_state.h"

namespace platform::net {

/// One descriptor and its interrupt. `shutdown` may come from any thread; opening and closing are the owner's.
class SocketState {
public:
    // If eventfd fails, interruptFd is negative: signalEventFd then does nothing and waitForFd
    // leaves it out of the poll, so ending the socket rests on the flag and the system's shutdown.
    explicit SocketState(int descriptor) : fd(descriptor), interruptFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~SocketState() {
        closeDescriptor();
        if (interruptFd >= 0) ::close(interruptFd);
    }
    SocketState(const SocketState&) = delete;
    SocketState& operator=(const SocketState&) = delete;

    void shutdown() {
        // The flag is set before the wake-up, so a woken thread that comes back to wait finds it.
        // Nothing in this class clears the flag or drains the event, so an ended socket stays
        // ended.
        shut.store(true, std::memory_order_release);
        posix::signalEventFd(interruptFd);
        const int d = fd.load(std::memory_order_acquire);
        if (d >= 0) ::shutdown(d, SHUT_RDWR);
    }
    void closeDescriptor() {
        // The exchange leaves -1 behind, so the destructor does nothing after closeState has run.
        // Closing the same number twice could hit a descriptor the system has since given to
        // something else.
        const int d = fd.exchange(-1);
        if (d >= 0) ::close(d);
    }
    /// Waits for the descriptor; an ended socket reports Interrupted.
    posix::FdWait wait(short events, Deadline deadline) const {
        if (shut.load(std::memory_order_acquire)) return posix::FdWait::Interrupted;
        return posix::waitForFd(fd.load(std::memory_order_acquire), events, deadline, interruptFd);
    }

    std::atomic<int> fd;
    const int interruptFd;
    std::atomic<bool> shut{false};
};

namespace {

Deadline deadlineAfter(std::int64_t timeoutMs) {
    return Deadline::afterMs(timeoutMs);
}

/// The IPv4 address of a host name or dotted text; "" and "*" mean any address.
bool resolve(std::string_view host, std::uint16_t port, sockaddr_in& address) {
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    const std::string name(host);
    if (name.empty() || name == "*") {
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    // Dotted text is tried first and needs no name lookup; only other names go on to getaddrinfo.
    if (inet_pton(AF_INET, name.c_str(), &address.sin_addr) == 1) return true;
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. Of several
    // addresses found, the first is used.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    address.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

std::string addressText(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
}

int newSocket(int type) {
    return ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

std::uint16_t localPort(const std::shared_ptr<SocketState>& state) {
    if (!state) return 0;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // Asks the system rather than remembering the requested port, so a socket bound to port 0
    // reports the port it was actually given. A closed socket or a failure gives 0.
    if (getsockname(state->fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

bool bindTo(int fd, std::string_view host, std::uint16_t port) {
    sockaddr_in address{};
    return resolve(host, port, address) && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

/// Repeats a non-blocking read until it gives a result (an attempt that would block gives none), waiting for the
/// descriptor in between. An ended socket reads as Closed.
template <typename Attempt>
IoResult readWhenReady(const SocketState& state, Deadline deadline, Attempt attempt) {
    for (;;) {
        // The attempt comes before the wait, so data already queued is returned even with a limit
        // of 0 ms, and Timeout means that there was nothing to read.
        if (const std::optional<IoResult> result = attempt()) return *result;
        switch (state.wait(POLLIN, deadline)) {
            case posix::FdWait::Ready:
                // Leaves only the switch: the loop attempts the read again. Readiness is just a
                // hint, and if the attempt still finds nothing, the next wait runs against the
                // same deadline.
                break;
            case posix::FdWait::Timeout:
                return {IoStatus::Timeout, 0};
            case posix::FdWait::Interrupted:
                return {IoStatus::Closed, 0};
        }
    }
}

void closeState(std::shared_ptr<SocketState>& state) {
    if (!state) return;
    // Signals before closing, so that a thread waiting in poll is woken; closing a descriptor does
    // not reliably wake one. Anyone still holding the state afterwards finds the descriptor at -1.
    state->shutdown();
    state->closeDescriptor();
    state.reset();
}

}  // namespace

std::string addressOf(std::string_view host) {
    sockaddr_in address{};
    // An empty name would resolve to the any-address, which is no answer to a lookup, so it gives
    // an empty text like a failed one.
    if (host.empty() || !resolve(host, 0, address)) return {};
    return addressText(address);
}

bool TcpStream::connect(std::string_view host, std::uint16_t port, std::int64_t timeoutMs) {
    close();
    sockaddr_in address{};
    if (!resolve(host, port, address)) return false;
    const int fd = newSocket(SOCK_STREAM);
    if (fd < 0) return false;
    // From here the state owns the descriptor, so each early return closes it. The member is set
    // only at the end, and a failed connect leaves the stream closed, since any earlier connection
    // was dropped first.
    auto state = std::make_shared<SocketState>(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // A non-blocking connect normally reports EINPROGRESS, meaning that the handshake goes on
        // in the background; any other error is final.
        if (errno != EINPROGRESS) return false;
        // A negative limit leaves the time-out to the system's own connection attempts.
        if (state->wait(POLLOUT, deadlineAfter(timeoutMs)) != posix::FdWait::Ready) return false;
        int error = 0;
        socklen_t length = sizeof error;
        // Becoming writable says only that the attempt has ended. A refused connection also wakes
        // the wait, and its error is found in SO_ERROR.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
    }
    // CAN frames are small and each must leave at once.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    _state = std::move(state);
    return true;
}

bool TcpStream::isOpen() const {
    // Tells only whether this side has ended the stream; a connection closed by the peer still
    // counts as open until a read or write finds out.
    return _state && !_state->shut.load(std::memory_order_acquire);
}

bool TcpStream::sendAll(const void* data, std::size_t size, std::int64_t timeoutMs) {
    if (!isOpen()) return false;
    // One deadline covers the whole buffer, not each piece. When it runs out the result is false,
    // though part of the data may already have been sent.
    const Deadline deadline = deadlineAfter(timeoutMs);
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a connection the peer has closed into an error; without it
        // SIGPIPE would by default end the process. The system may take fewer bytes than offered:
        // if it takes 600 of 1000, the next round offers the remaining 400.
        const ssize_t n = ::send(_state->fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (_state->wait(POLLOUT, deadline) != posix::FdWait::Ready) return false;
    }
    return true;
}

IoResult TcpStream::receive(void* buffer, std::size_t size, std::int64_t timeoutMs) {
    if (!_state) return {IoStatus::Closed, 0};
    return readWhenReady(*_state, deadlineAfter(timeoutMs), [&]() -> std::optional<IoResult> {
        const ssize_t n = ::recv(_state->fd, buffer, size, MSG_DONTWAIT);
        if (n > 0) return IoResult{IoStatus::Ok, static_cast<std::size_t>(n)};
        // Zero bytes mean that the peer has finished sending, except when none were asked for: a
        // zero-size read also returns 0 and must not pass for the end of the stream.
        if (n == 0) return IoResult{size == 0 ? IoStatus::Ok : IoStatus::Closed, 0};
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return std::nullopt;
        // An error that follows this side's own shutdown is reported as an ordinary close.
        return IoResult{_state->shut ? IoStatus::Closed : IoStatus::Error, 0};
    });
}

void TcpStream::shutdown() {
    // The local copy keeps the state, and with it the interrupt descriptor, alive until the
    // signalling is done.
    if (auto state = _state) state->shutdown();
}

void TcpStream::close() {
    closeState(_state);
}

std::string TcpStream::peerAddress() const {
    if (!_state) return {};
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getpeername(_state->fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
    return addressText(address) + ":" + std::to_string(ntohs(address.sin_port));
}

bool TcpListener::listen(std::string_view host, std::uint16_t port) {
    close();
    const int fd = newSocket(SOCK_STREAM);
    if (fd < 0) return false;
    auto state = std::make_shared<SocketState>(fd);
    const int on = 1;
    // Lets a restarted listener take its port again while connections of the previous one linger
    // in TIME_WAIT. On Linux a port with an active listener is still refused.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (!bindTo(fd, host, port) || ::listen(fd, SOMAXCONN) != 0) return false;
    _state = std::move(state);
    return true;
}

std::uint16_t TcpListener::port() const {
    return localPort(_state);
}

TcpStream TcpListener::accept(std::int64_t timeoutMs) {
    // A time-out, an ended listener and a failure all return this stream without a state; the
    // caller recognises them by isOpen being false.
    TcpStream stream;
    if (!_state) return stream;
    const Deadline deadline = deadlineAfter(timeoutMs);
    for (;;) {
        // On Linux an accepted socket does not inherit these flags from the listener, so they are
        // asked for again.
        const int fd = ::accept4(_state->fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            stream._state = std::make_shared<SocketState>(fd);
            return stream;
        }
        // ECONNABORTED means that a client gave up while still in the queue; the listener is
        // unharmed and the next connection can be taken.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return stream;
        if (_state->wait(POLLIN, deadline) != posix::FdWait::Ready) return stream;
    }
}

void TcpListener::close() {
    closeState(_state);
}

bool UdpSocket::bind(std::string_view host, std::uint16_t port) {
    close();
    const int fd = newSocket(SOCK_DGRAM);
    if (fd < 0) return false;
    auto state = std::make_shared<SocketState>(fd);
    // No address reuse: for datagrams it would let a second socket share the port and take its datagrams, where a
    // port in use must be refused, as a listener's is.
    if (!bindTo(fd, host, port)) return false;
    _state = std::move(state);
    return true;
}

std::uint16_t UdpSocket::port() const {
    return localPort(_state);
}

bool UdpSocket::sendTo(std::string_view host, std::uint16_t port, const void* data, std::size_t size) {
    if (!_state) {
        // Sending first: an unbound socket on a port of the system's choice.
        const int fd = newSocket(SOCK_DGRAM);
        if (fd < 0) return false;
        // The system picks the port at the first send. The socket is kept for later calls, so
        // replies can be received on it and port() reports its number.
        _state = std::make_shared<SocketState>(fd);
    }
    sockaddr_in address{};
    if (!resolve(host, port, address)) return false;
    for (;;) {
        const ssize_t n = ::sendto(_state->fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT,
                                   reinterpret_cast<const sockaddr*>(&address), sizeof address);
        // A datagram is sent in one piece, so there is no remainder to continue with. Nothing
        // waits here: a full send buffer returns false.
        if (n >= 0) return static_cast<std::size_t>(n) == size;
        if (errno != EINTR) return false;
    }
}

IoResult UdpSocket::receiveFrom(void* buffer, std::size_t size, std::int64_t timeoutMs, std::string* fromHost,
                                std::uint16_t* fromPort) {
    if (!_state) return {IoStatus::Closed, 0};
    return readWhenReady(*_state, deadlineAfter(timeoutMs), [&]() -> std::optional<IoResult> {
        // Checked before each read, because datagrams that keep arriving could otherwise satisfy
        // every attempt, and the wait that notices the shutdown would not be reached.
        if (_state->shut.load(std::memory_order_acquire)) return IoResult{IoStatus::Closed, 0};
        sockaddr_in address{};
        socklen_t length = sizeof address;
        const ssize_t n = ::recvfrom(_state->fd, buffer, size, MSG_DONTWAIT | MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&address), &length);
        // Zero counts as success here, unlike on a stream: an empty datagram is valid and does not
        // mean an end.
        if (n >= 0) {
            if (fromHost) *fromHost = addressText(address);
            if (fromPort) *fromPort = ntohs(address.sin_port);
            // MSG_TRUNC makes the system return the datagram's full length even when the buffer is
            // smaller. A 1500-byte datagram read into 512 bytes gives 1500, which is cut to the
            // 512 actually stored; the rest is lost.
            return IoResult{IoStatus::Ok, std::min(static_cast<std::size_t>(n), size)};
        }
        // A refusal of an earlier datagram shows up here on Linux; it is not this read's failure.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED) return std::nullopt;
        return IoResult{IoStatus::Error, 0};
    });
}

void UdpSocket::shutdown() {
    if (auto state = _state) state->shutdown();
}

void UdpSocket::close() {
    closeState(_state);
}

}  // namespace platform::net
