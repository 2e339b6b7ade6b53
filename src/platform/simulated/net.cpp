// The in-memory loopback network of simulated time. A connection is two stream states that point at each other:
// what one end sends lands in the other's inbox at once, and the reader waits on its inbox. Every other address
// refuses. All of it is changed by the baton holder only, so it needs no lock.
#include "platform/net.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <deque>
#include <map>
#include <optional>

#include "platform/simulated/pair.h"
#include "platform/simulated/scheduler.h"
#include "platform/thread.h"

namespace platform::net {

class SocketState {
public:
    enum class Kind { Stream, Listener, Datagram };

    explicit SocketState(Kind socketKind) : kind(socketKind) {}

    const Kind kind;
    bool open = true;  ///< not shut down or closed at this end
    std::uint16_t port = 0;
    WaitList readers;  ///< threads in a receive or an accept

    // A stream.
    std::weak_ptr<SocketState> peer;
    std::uint16_t peerPort = 0;
    bool peerClosed = false;
    std::deque<char> inbox;

    // A listener: connections not yet accepted.
    std::deque<std::shared_ptr<SocketState>> backlog;

    // A datagram socket.
    struct Datagram {
        std::uint16_t fromPort;
        std::string bytes;
    };
    std::deque<Datagram> datagrams;
};

namespace {

constexpr const char* kLoopbackAddress = "127.0.0.1";
constexpr std::uint16_t kFirstEphemeralPort = 49152;

/// The ports in use, by kind; the states are owned by the sockets, which unregister as they close.
struct Network {
    std::map<std::uint16_t, SocketState*> listeners;
    std::map<std::uint16_t, SocketState*> datagramSockets;
    std::uint16_t nextEphemeral = kFirstEphemeralPort;

    /// A free port of the dynamic range, taken in turn as an OS does.
    std::uint16_t freePort(const std::map<std::uint16_t, SocketState*>& used) {
        for (int tries = 0; tries < 65536 - kFirstEphemeralPort; ++tries) {
            const std::uint16_t port = nextEphemeral;
            nextEphemeral =
                nextEphemeral == 65535 ? kFirstEphemeralPort : static_cast<std::uint16_t>(nextEphemeral + 1);
            if (!isTaken(used, port)) return port;
        }
        return 0;
    }

    /// Taken here, or, for datagrams, by the other system of a pair: the two share one machine's ports.
    bool isTaken(const std::map<std::uint16_t, SocketState*>& used, std::uint16_t port) const {
        if (used.contains(port)) return true;
        const Pair* pair = currentPair();
        return &used == &datagramSockets && pair != nullptr && pair->peerHasUdpPort(port);
    }
};

Network& network() {
    static Network net;
    return net;
}

/// The four numbers of a dotted address text, each 0 to 255 and written in decimal.
std::optional<std::array<int, 4>> dottedParts(std::string_view host) {
    std::array<int, 4> parts{};
    std::size_t count = 0;
    for (std::size_t at = 0; at <= host.size();) {
        const std::size_t end = std::min(host.find('.', at), host.size());
        int value = -1;
        const auto [next, error] = std::from_chars(host.data() + at, host.data() + end, value);
        if (count == parts.size() || error != std::errc{} || next != host.data() + end || value < 0 || value > 255)
            return std::nullopt;
        parts[count++] = value;
        at = end + 1;
    }
    if (count != parts.size()) return std::nullopt;
    return parts;
}

/// "localhost" or a dotted address 127.x.x.x.
bool isLoopback(std::string_view host) {
    if (host == "localhost") return true;
    const auto parts = dottedParts(host);
    return parts && (*parts)[0] == 127;
}

/// A local address to listen on or bind to: the loopback, or any address (which on simulated time is the loopback).
bool isLocal(std::string_view host) {
    return host.empty() || host == "0.0.0.0" || isLoopback(host);
}

/// A socket of this kind on a local address and a port of `used`: a free one for 0. @return null when the address is
/// not local or the port is taken
std::shared_ptr<SocketState> claimLocal(std::map<std::uint16_t, SocketState*>& used, SocketState::Kind kind,
                                        std::string_view host, std::uint16_t port) {
    if (!isLocal(host)) return nullptr;
    Network& net = network();
    if (port == 0) port = net.freePort(used);
    if (port == 0 || net.isTaken(used, port)) return nullptr;
    auto state = std::make_shared<SocketState>(kind);
    used[port] = state.get();
    state->port = port;
    if (Pair* pair = currentPair(); pair != nullptr && kind == SocketState::Kind::Datagram)
        pair->setUdpPort(port, true);
    return state;
}

void releasePort(std::map<std::uint16_t, SocketState*>& used, const SocketState& state) {
    const auto found = used.find(state.port);
    if (found == used.end() || found->second != &state) return;
    used.erase(found);
    if (Pair* pair = currentPair(); pair != nullptr && state.kind == SocketState::Kind::Datagram)
        pair->setUdpPort(state.port, false);
}

/// Queues a datagram for an open socket and wakes its readers.
void enqueueDatagram(Scheduler& s, SocketState& to, std::uint16_t fromPort, std::string bytes) {
    to.datagrams.push_back({fromPort, std::move(bytes)});
    s.notifyAll(to.readers);
}

/// Ends one end of a stream: its own readers return, and the far end reads the end of the data.
void shutDownStream(Scheduler& s, SocketState& state) {
    if (!state.open) return;
    state.open = false;
    s.notifyAll(state.readers);
    if (const auto peer = state.peer.lock()) {
        peer->peerClosed = true;
        s.notifyAll(peer->readers);
    }
}

/// Waits on a socket's readers. Throws `Cancelled`; parks a suspended thread before it goes on.
WakeReason awaitSocket(Scheduler& s, ThreadState& self, SocketState& state, const char* kind, Deadline deadline) {
    const WakeReason reason = s.block(self, {kind, nullptr, deadline, true, &state.readers});
    if (reason == WakeReason::Cancelled) throw Cancelled{};
    s.checkpoint(self);
    return reason;
}

}  // namespace

std::string addressOf(std::string_view host) {
    if (host == "localhost") return kLoopbackAddress;
    const auto parts = dottedParts(host);
    if (!parts) return {};
    std::string text = std::to_string((*parts)[0]);
    for (std::size_t i = 1; i < parts->size(); ++i) text += "." + std::to_string((*parts)[i]);
    return text;
}

bool TcpStream::connect(std::string_view host, std::uint16_t port, std::int64_t /*timeoutMs*/) {
    close();
    Scheduler& s = Scheduler::instance();
    ThreadState& self = s.current();
    s.checkpoint(self);
    Network& net = network();
    const auto found = isLoopback(host) ? net.listeners.find(port) : net.listeners.end();
    if (found == net.listeners.end() || !found->second->open) return false;  // refused at once

    SocketState& listener = *found->second;
    auto client = std::make_shared<SocketState>(SocketState::Kind::Stream);
    auto server = std::make_shared<SocketState>(SocketState::Kind::Stream);
    client->port = net.freePort(net.listeners);
    client->peerPort = port;
    server->port = port;
    server->peerPort = client->port;
    client->peer = server;
    server->peer = client;
    listener.backlog.push_back(server);
    s.notifyOne(listener.readers);
    _state = std::move(client);
    s.yield(self);  // the round trip: the listening side runs first
    return true;
}

bool TcpStream::isOpen() const {
    return _state && _state->open;
}

bool TcpStream::sendAll(const void* data, std::size_t size, std::int64_t /*timeoutMs*/) {
    if (!isOpen()) return false;
    Scheduler& s = Scheduler::instance();
    s.current();
    const auto peer = _state->peer.lock();
    if (!peer || !peer->open) return false;  // the far end is gone
    const char* bytes = static_cast<const char*>(data);
    peer->inbox.insert(peer->inbox.end(), bytes, bytes + size);
    s.notifyAll(peer->readers);
    return true;
}

IoResult TcpStream::receive(void* buffer, std::size_t size, std::int64_t timeoutMs) {
    if (!_state) return {IoStatus::Closed, 0};
    const auto state = _state;  // a close by another thread must not free it under this read
    Scheduler& s = Scheduler::instance();
    ThreadState& self = s.current();
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    for (;;) {
        if (!state->open) return {IoStatus::Closed, 0};
        if (!state->inbox.empty() || size == 0) {
            const std::size_t n = std::min(size, state->inbox.size());
            std::copy_n(state->inbox.begin(), n, static_cast<char*>(buffer));
            state->inbox.erase(state->inbox.begin(), state->inbox.begin() + static_cast<std::ptrdiff_t>(n));
            return {IoStatus::Ok, n};
        }
        if (state->peerClosed) return {IoStatus::Closed, 0};
        if (awaitSocket(s, self, *state, "socket read", deadline) == WakeReason::Timeout) return {IoStatus::Timeout, 0};
    }
}

void TcpStream::shutdown() {
    if (!_state) return;
    Scheduler& s = Scheduler::instance();
    s.current();
    shutDownStream(s, *_state);
}

void TcpStream::close() {
    shutdown();
    _state.reset();
}

std::string TcpStream::peerAddress() const {
    if (!_state) return {};
    return std::string(kLoopbackAddress) + ":" + std::to_string(_state->peerPort);
}

bool TcpListener::listen(std::string_view host, std::uint16_t port) {
    close();
    Scheduler::instance().current();
    _state = claimLocal(network().listeners, SocketState::Kind::Listener, host, port);
    return _state != nullptr;
}

std::uint16_t TcpListener::port() const {
    return _state ? _state->port : 0;
}

TcpStream TcpListener::accept(std::int64_t timeoutMs) {
    TcpStream stream;
    if (!_state) return stream;
    const auto state = _state;
    Scheduler& s = Scheduler::instance();
    ThreadState& self = s.current();
    s.checkpoint(self);
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    for (;;) {
        if (!state->open) return stream;
        if (!state->backlog.empty()) {
            stream._state = std::move(state->backlog.front());
            state->backlog.pop_front();
            return stream;
        }
        if (awaitSocket(s, self, *state, "accept", deadline) == WakeReason::Timeout) return stream;
    }
}

void TcpListener::close() {
    if (!_state) return;
    Scheduler& s = Scheduler::instance();
    s.current();
    releasePort(network().listeners, *_state);
    _state->open = false;
    s.notifyAll(_state->readers);
    // Connections nobody accepted are reset: their clients read the end.
    for (const auto& pending : _state->backlog) shutDownStream(s, *pending);
    _state->backlog.clear();
    _state.reset();
}

bool UdpSocket::bind(std::string_view host, std::uint16_t port) {
    close();
    Scheduler::instance().current();
    _state = claimLocal(network().datagramSockets, SocketState::Kind::Datagram, host, port);
    return _state != nullptr;
}

std::uint16_t UdpSocket::port() const {
    return _state ? _state->port : 0;
}

bool UdpSocket::sendTo(std::string_view host, std::uint16_t port, const void* data, std::size_t size) {
    Scheduler& s = Scheduler::instance();
    s.current();
    if (!isLoopback(host)) return false;
    if (!_state && !bind("", 0)) return false;  // the first send binds a free port, as the OS does
    if (!_state->open) return false;
    Network& net = network();
    const auto found = net.datagramSockets.find(port);
    if (found != net.datagramSockets.end()) {
        if (found->second->open)
            enqueueDatagram(s, *found->second, _state->port, std::string(static_cast<const char*>(data), size));
        return true;
    }
    // The other system of a pair listens there: it sees the datagram at this simulated time.
    if (Pair* pair = currentPair(); pair != nullptr && pair->peerHasUdpPort(port))
        pair->send(s, Pair::ItemKind::Datagram, port, _state->port, data, size, port);
    return true;  // nobody listens: lost
}

IoResult UdpSocket::receiveFrom(void* buffer, std::size_t size, std::int64_t timeoutMs, std::string* fromHost,
                                std::uint16_t* fromPort) {
    if (!_state) return {IoStatus::Closed, 0};
    const auto state = _state;
    Scheduler& s = Scheduler::instance();
    ThreadState& self = s.current();
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    for (;;) {
        if (!state->open) return {IoStatus::Closed, 0};
        if (!state->datagrams.empty()) {
            const SocketState::Datagram datagram = std::move(state->datagrams.front());
            state->datagrams.pop_front();
            const std::size_t n = std::min(size, datagram.bytes.size());
            std::memcpy(buffer, datagram.bytes.data(), n);
            if (fromHost != nullptr) *fromHost = kLoopbackAddress;
            if (fromPort != nullptr) *fromPort = datagram.fromPort;
            return {IoStatus::Ok, n};
        }
        if (awaitSocket(s, self, *state, "socket read", deadline) == WakeReason::Timeout) return {IoStatus::Timeout, 0};
    }
}

void UdpSocket::shutdown() {
    if (!_state) return;
    Scheduler& s = Scheduler::instance();
    s.current();
    _state->open = false;
    s.notifyAll(_state->readers);
}

void UdpSocket::close() {
    if (!_state) return;
    shutdown();
    releasePort(network().datagramSockets, *_state);
    _state.reset();
}

}  // namespace platform::net

namespace platform {

void deliverDatagram(Scheduler& s, std::uint16_t toPort, std::uint16_t fromPort, std::string_view bytes) {
    auto& sockets = net::network().datagramSockets;
    const auto found = sockets.find(toPort);
    if (found != sockets.end() && found->second->open)
        net::enqueueDatagram(s, *found->second, fromPort, std::string(bytes));
}

}  // namespace platform
