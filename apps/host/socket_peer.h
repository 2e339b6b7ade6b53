#pragma once
/// The other of two systems on real time: each runs in a process of its own on its own clock, and the two script
/// players exchange their notes over a local socket pair. Real time has no link of its own to fault: the link lines
/// of a script fail there. Used by the script player's thread.
#include <string>

#include "host/runner.h"

namespace host {

class SocketPeer final : public Peer {
public:
    /// @param socket  this end of a connected stream socket pair (owned from now on)
    SocketPeer(int socket, bool first);
    ~SocketPeer();
    SocketPeer(const SocketPeer&) = delete;
    SocketPeer& operator=(const SocketPeer&) = delete;

    bool isFirst() override { return _first; }
    void sendNote(const std::string& note) override;
    /// A whole note that has arrived, without waiting.
    std::optional<std::string> takeNote() override;
    /// The other end is closed: its process has ended.
    bool isGone() override;
    std::optional<std::string> setLinkFault(const LinkCommand& command) override;
    std::optional<std::string> cable(int ownPort, int peerPort) override;

private:
    /// Reads what has arrived without waiting. @return false at the end of the stream
    bool _receive();

    int _socket;
    bool _first;
    bool _closed = false;
    std::string _received;  ///< notes end in a line feed
};

}  // namespace host
