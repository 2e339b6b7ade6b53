#pragma once
/// A CAN gateway for tests: the TCP server end of a CAN over TCP link, with a bus on which tests put simulated
/// nodes. The system connects to it as to a real gateway. It packs and unpacks frames on its own, not with the
/// system's code, so that a fault there cannot cancel out.
///
/// Frames that the system sends reach every node (never back to the system); frames that a node puts on the bus reach
/// the system and the other nodes. One connection at a time: when the system connects anew, the new connection
/// serves. Works on both platform back ends.
///
/// Threads: the gateway's task accepts and reads, and calls the nodes; any thread sends. `_lock` guards the
/// connection and the record of received frames; the nodes are a listener list.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernel/process/task.h"
#include "kernel/util/listener_list.h"
#include "platform/net.h"
#include "platform/sync.h"

namespace rig {

/// A frame as it is on the bus.
struct BusFrame {
    std::uint32_t id = 0;  ///< 11 or 29 bits
    bool rtr = false;
    bool extended = false;
    std::vector<std::uint8_t> data;  ///< at most 8 bytes

    friend bool operator==(const BusFrame&, const BusFrame&) = default;
};

class CanGateway;

/// A node on the gateway's bus. Called on the gateway's thread, or on the thread of a test that puts a frame on the
/// bus.
class SimulatedNode {
public:
    virtual ~SimulatedNode() = default;
    virtual void onFrame(const BusFrame& frame, CanGateway& bus) = 0;
};

class CanGateway {
public:
    /// Listens on 127.0.0.1; port 0 picks a free one.
    explicit CanGateway(std::uint16_t port = 0);
    ~CanGateway();
    CanGateway(const CanGateway&) = delete;
    CanGateway& operator=(const CanGateway&) = delete;

    std::uint16_t port() const { return _listener.port(); }

    void attach(SimulatedNode* node) { _nodes.add(node); }
    void detach(SimulatedNode* node) { _nodes.remove(node); }

    /// Connections accepted so far.
    int connections() const;
    bool isConnected() const;
    /// Waits until `count` connections have been accepted. @param seconds program seconds
    bool waitForConnections(int count, double seconds);

    /// A frame that a node puts on the bus: to the system and to the other nodes. @return false without a connection
    bool send(const BusFrame& frame, const SimulatedNode* from = nullptr);
    /// Bytes to the system as they stand, for broken or split frames.
    bool sendBytes(std::span<const std::uint8_t> bytes);
    /// Closes the system's connection, as a gateway that restarts does.
    void dropConnection();
    /// Stops reading from the system, as a gateway that hangs does; frames pile up in the socket.
    void stopReading();
    /// The next `count` frames that the nodes send never reach the system, as on a disturbed bus.
    void loseFrames(int count);
    /// The next frame with data that the nodes send reaches the system with its data byte `index` (modulo its length)
    /// changed by `mask` (exclusive or, not 0); the nodes hear it as it was sent.
    void changeNextFrame(std::size_t index, std::uint8_t mask);
    /// Frames lost and changed on the way to the system so far.
    int framesLost() const;
    int framesChanged() const;

    /// The frames the system has sent so far, in order.
    std::vector<BusFrame> received() const;
    /// Waits until the system has sent `count` frames in all. @param seconds program seconds
    bool waitForFrames(std::size_t count, double seconds);

    /// The gateway's own packing: identifier word lowest byte first (bit 30 remote, bit 31 extended), length, data.
    static std::vector<std::uint8_t> pack(const BusFrame& frame);

private:
    class Server final : public Task {
    public:
        explicit Server(CanGateway& gateway) : Task(0, "CanGateway"), _gateway(gateway) {}

    private:
        void body() override { _gateway._serve(); }
        CanGateway& _gateway;
    };

    void _serve();
    void _read(platform::net::TcpStream& stream);
    void _fromSystem(const BusFrame& frame);
    /// Hands a frame to the nodes in bus order: a frame sent while the nodes hear another one follows it.
    void _distribute(const BusFrame& frame, const SimulatedNode* from);
    bool _waitFor(auto&& condition, double seconds);

    platform::net::TcpListener _listener;
    util::ListenerList<SimulatedNode> _nodes;
    mutable platform::Mutex _lock{"CanGateway"};
    platform::CondVar _changed{"CanGateway:changed"};
    platform::net::TcpStream _stream;  ///< the system's connection; replaced by the server task under _lock
    int _connections = 0;
    bool _reading = true;
    int _toLose = 0;  ///< frames still to be lost
    int _framesLost = 0;
    std::optional<std::pair<std::size_t, std::uint8_t>> _change;  ///< the byte and mask of the next change
    int _framesChanged = 0;
    std::vector<BusFrame> _received;
    struct Pending {
        BusFrame frame;
        const SimulatedNode* from = nullptr;
    };
    std::deque<Pending> _onBus;  ///< frames the nodes have yet to hear; guarded by _lock
    bool _distributing = false;  ///< a thread is handing frames to the nodes
    Server _server{*this};
};

}  // namespace rig
