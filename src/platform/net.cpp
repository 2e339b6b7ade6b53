// The lifetime of the sockets for both back ends: each back end owns its `SocketState` and `close`, and a socket
// closes itself when it is destroyed or replaced.
#include "platform/net.h"

#include <utility>

namespace platform::net {

TcpStream::TcpStream() = default;
TcpStream::~TcpStream() {
    close();
}
TcpStream::TcpStream(TcpStream&&) noexcept = default;
TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    if (this != &other) {
        close();
        _state = std::move(other._state);
    }
    return *this;
}

TcpListener::TcpListener() = default;
TcpListener::~TcpListener() {
    close();
}

UdpSocket::UdpSocket() = default;
UdpSocket::~UdpSocket() {
    close();
}

}  // namespace platform::net
