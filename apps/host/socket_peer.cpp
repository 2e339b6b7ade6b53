/*
 * Exchanges notes between two script players over a stream socket, one line feed ending each note.
 * Both takeNote and isGone first drain the socket into a shared buffer, so neither waits and a
 * poll of one loses nothing for the other.
 */
#include "host/socket_peer.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace host {

SocketPeer::SocketPeer(int socket, bool first) : _socket(socket), _first(first) {}

SocketPeer::~SocketPeer() {
    ::close(_socket);
}

void SocketPeer::sendNote(const std::string& note) {
    // A line feed inside the note would split it in two at the receiver.
    const std::string line = note + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        // The stream may take only part of the line, so the loop sends the rest. MSG_NOSIGNAL
        // turns a closed peer into an error instead of a fatal SIGPIPE.
        const ssize_t n = ::send(_socket, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the other has gone: isGone says so
        sent += static_cast<std::size_t>(n);
    }
}

bool SocketPeer::_receive() {
    char buffer[256];
    for (;;) {
        const ssize_t n = ::recv(_socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            _received.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        _closed = true;
        return false;
    }
}

std::optional<std::string> SocketPeer::takeNote() {
    if (!_closed) _receive();
    const auto end = _received.find('\n');
    // A partial note stays buffered until its line feed arrives.
    if (end == std::string::npos) return std::nullopt;
    std::string note = _received.substr(0, end);
    _received.erase(0, end + 1);
    return note;
}

bool SocketPeer::isGone() {
    if (!_closed) _receive();
    // Whole notes still buffered are handed out before the peer counts as gone.
    return _closed && _received.find('\n') == std::string::npos;
}

std::optional<std::string> SocketPeer::setLinkFault(const LinkCommand&) {
    return "on real time the link between two systems is the machine's own: it has no faults to set";
}

std::optional<std::string> SocketPeer::cable(int, int) {
    return "on real time a cable between two systems is the machine's own";
}

}  // namespace host
