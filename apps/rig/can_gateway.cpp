/*
 * Serves one connection at a time on its own task: it accepts, reads until the connection ends,
 * and only then accepts again, while other threads send, set up faults or wait on the counters.
 * Incoming bytes are cut into frames, recorded and handed to the nodes; outgoing frames may be
 * lost or altered on the way to the system, and then reach the nodes as well. Both directions meet
 * in one bus queue, which one thread at a time empties. Nodes are called with the mutex released,
 * so they can send from inside `onFrame`.
 */
#include "rig/can_gateway.h"

#include <stdexcept>

#include "kernel/time/clock.h"

namespace rig {

namespace {

constexpr std::uint32_t kRemote = 0x40000000;
constexpr std::uint32_t kExtended = 0x80000000;
// Keeps 29 bits, so that a larger identifier cannot spill into the two flag bits above.
constexpr std::uint32_t kIdBits = 0x1FFFFFFF;
constexpr std::int64_t kAcceptPollMs = 20;
constexpr std::int64_t kSendLimitMs = 1000;

// The mutex held for a scope.
class Hold {
public:
    explicit Hold(platform::Mutex& mutex) : _mutex(mutex) { _mutex.lock(); }
    ~Hold() { _mutex.unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    platform::Mutex& _mutex;
};

}  // namespace

CanGateway::CanGateway(std::uint16_t port) {
    if (!_listener.listen("127.0.0.1", port)) throw std::runtime_error("the gateway cannot listen");
    _server.start();
}

CanGateway::~CanGateway() {
    _server.terminate();
    _listener.close();
}

std::vector<std::uint8_t> CanGateway::pack(const BusFrame& frame) {
    // Extended identifier 123h without the remote flag gives 80000123h, sent as 23 01 00 80; the
    // length and the unpadded data follow.
    const std::uint32_t word = (frame.id & kIdBits) | (frame.rtr ? kRemote : 0) | (frame.extended ? kExtended : 0);
    std::vector<std::uint8_t> bytes(5 + frame.data.size());
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
    bytes[4] = static_cast<std::uint8_t>(frame.data.size());
    for (std::size_t i = 0; i < frame.data.size(); ++i) bytes[5 + i] = frame.data[i];
    return bytes;
}

void CanGateway::_serve() {
    for (;;) {
        platform::net::TcpStream stream = _listener.accept(kAcceptPollMs);
        if (!stream.isOpen()) continue;
        {
            Hold hold(_lock);
            _stream = std::move(stream);
            ++_connections;
            // A new connection is read again even if `stopReading` was called before it.
            _reading = true;
            _changed.notifyAll();
        }
        // Runs without the lock, so that other threads can send while this one waits for bytes.
        _read(_stream);
        Hold hold(_lock);
        _stream.close();
        _changed.notifyAll();
    }
}

void CanGateway::_read(platform::net::TcpStream& stream) {
    std::vector<std::uint8_t> pending;
    std::uint8_t chunk[256];
    for (;;) {
        {
            Hold hold(_lock);
            if (!_reading) {
                _changed.waitUntil(_lock, platform::Deadline::afterMs(kAcceptPollMs));
                if (!_reading) continue;
            }
        }
        const platform::net::IoResult result = stream.receive(chunk, sizeof chunk, -1);
        if (result.status != platform::net::IoStatus::Ok || result.bytes == 0) return;
        // TCP keeps no frame boundaries, so an incomplete frame stays here until the next receive.
        // Of 20 bytes holding 8-byte frames, the first 13 make a frame and the other 7 wait for 6
        // more.
        pending.insert(pending.end(), chunk, chunk + result.bytes);
        while (pending.size() >= 5) {
            const std::size_t length = pending[4];
            if (length > 8) return;  // the system never sends such a frame: end the connection
            if (pending.size() < 5 + length) break;
            const std::uint32_t word =
                pending[0] | pending[1] << 8 | pending[2] << 16 | static_cast<std::uint32_t>(pending[3]) << 24;
            BusFrame frame;
            frame.id = word & kIdBits;
            frame.rtr = (word & kRemote) != 0;
            frame.extended = (word & kExtended) != 0;
            frame.data.assign(pending.begin() + 5, pending.begin() + 5 + static_cast<std::ptrdiff_t>(length));
            pending.erase(pending.begin(), pending.begin() + 5 + static_cast<std::ptrdiff_t>(length));
            _fromSystem(frame);
        }
    }
}

void CanGateway::_fromSystem(const BusFrame& frame) {
    {
        Hold hold(_lock);
        _received.push_back(frame);
        _changed.notifyAll();
    }
    // The frame is recorded before the nodes hear it, so a node's answer never precedes it in
    // `received()`.
    _distribute(frame, nullptr);
}

void CanGateway::_distribute(const BusFrame& frame, const SimulatedNode* from) {
    {
        Hold hold(_lock);
        _onBus.push_back({frame, from});
        if (_distributing) return;  // an answer given inside a node's call waits until every node heard the question
        _distributing = true;
    }
    for (;;) {
        Pending next;
        {
            Hold hold(_lock);
            if (_onBus.empty()) {
                // The empty check and this reset share one hold of the lock. Otherwise a frame
                // queued between them would see the flag still set and stay undelivered.
                _distributing = false;
                return;
            }
            next = std::move(_onBus.front());
            _onBus.pop_front();
        }
        _nodes.notify([&](SimulatedNode& node) {
            if (&node != next.from) node.onFrame(next.frame, *this);
        });
    }
}

bool CanGateway::send(const BusFrame& frame, const SimulatedNode* from) {
    BusFrame toSystem = frame;
    bool lost = false;
    {
        Hold hold(_lock);
        // Loss comes first and leaves a pending change untouched: with two frames to lose and a
        // change set, the third frame is altered if it has data.
        if (_toLose > 0) {
            --_toLose;
            ++_framesLost;
            lost = true;
        } else if (_change && !frame.data.empty()) {
            // Index 10 on an 8-byte frame changes byte 2.
            toSystem.data[_change->first % frame.data.size()] ^= _change->second;
            _change.reset();
            ++_framesChanged;
        }
    }
    // A lost frame counts as sent, even without a connection.
    const bool sent = lost || sendBytes(pack(toSystem));
    _distribute(frame, from);
    return sent;
}

void CanGateway::loseFrames(int count) {
    Hold hold(_lock);
    // Replaces what is left of an earlier count; 0 ends the losses.
    _toLose = count;
}

void CanGateway::changeNextFrame(std::size_t index, std::uint8_t mask) {
    Hold hold(_lock);
    _change = {index, mask};
}

int CanGateway::framesLost() const {
    Hold hold(_lock);
    return _framesLost;
}

int CanGateway::framesChanged() const {
    Hold hold(_lock);
    return _framesChanged;
}

bool CanGateway::sendBytes(std::span<const std::uint8_t> bytes) {
    Hold hold(_lock);
    // The lock is held for the whole write, so frames from two threads cannot mix in the byte
    // stream and `_serve` cannot replace the stream meanwhile.
    return _stream.isOpen() && _stream.sendAll(bytes.data(), bytes.size(), kSendLimitMs);
}

void CanGateway::dropConnection() {
    Hold hold(_lock);
    // Closing is left to `_serve`, once its read has returned.
    _stream.shutdown();
}

void CanGateway::stopReading() {
    Hold hold(_lock);
    _reading = false;
}

int CanGateway::connections() const {
    Hold hold(_lock);
    return _connections;
}

bool CanGateway::isConnected() const {
    Hold hold(_lock);
    return _stream.isOpen();
}

std::vector<BusFrame> CanGateway::received() const {
    Hold hold(_lock);
    return _received;
}

// `condition` runs with the lock held, so it must read the fields directly and not through the
// locking getters. After a timeout it is checked once more.
bool CanGateway::_waitFor(auto&& condition, double seconds) {
    const platform::Deadline deadline = os::waitDeadline(seconds);
    Hold hold(_lock);
    while (!condition()) {
        if (!_changed.waitUntil(_lock, deadline)) return condition();
    }
    return true;
}

bool CanGateway::waitForConnections(int count, double seconds) {
    return _waitFor([&] { return _connections >= count; }, seconds);
}

bool CanGateway::waitForFrames(std::size_t count, double seconds) {
    return _waitFor([&] { return _received.size() >= count; }, seconds);
}

}  // namespace rig
