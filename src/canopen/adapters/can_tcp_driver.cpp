/*
 * Drives the gateway connection as a loop of two states: while `_open` is false a step tries to
 * connect, otherwise it waits in a read, feeds the bytes to the decoder and delivers the frames.
 * Read failures and invalid frames go through `_lose`, which closes the stream so that the next
 * step connects anew. A failing sender does not close anything: it clears `_connected` and shuts
 * the stream down, which wakes the reader to do the closing. `start` and `stop` touch the reader's
 * state only while the loop process is not running.
 */
#include "canopen/adapters/can_tcp_driver.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <iostream>

#include "kernel/error.h"
#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"

namespace canopen {

namespace {

constexpr std::size_t kInterfaces = 4;
constexpr std::size_t kReadChunk = 4096;
constexpr std::string_view kRule = "--------------------";

// Atomic, because a port may be set while a driver runs; the driver takes it up at its next
// connection attempt.
std::array<std::atomic<std::uint16_t>, kInterfaces> g_ports = {21943, 21944, 21945, 21946};

// The range is checked while the index is still signed: cast first, -1 would become a huge index.
std::atomic<std::uint16_t>& portSlot(int index) {
    if (index < 0 || index >= static_cast<int>(kInterfaces)) throw kernel::Error("Unknown tcpcan interface index");
    return g_ports[static_cast<std::size_t>(index)];
}

}  // namespace

void setCanTcpPort(int index, std::uint16_t port) {
    portSlot(index).store(port);
}

std::uint16_t canTcpPort(int index) {
    return portSlot(index).load();
}

CanTcpDriver::Receiver::Receiver(CanTcpDriver& owner)
    : LoopProcess(owner.settings().priority, owner.settings().name, kStackSize), _owner(owner) {}

CanTcpDriver::CanTcpDriver(CCanSettings settings, std::string server)
    : CWorkingCanAdapter(std::move(settings)), _server(std::move(server)) {}

// The loop process works on this object's members, so it has to end before they are destroyed.
CanTcpDriver::~CanTcpDriver() {
    stop();
}

void CanTcpDriver::_report(std::string_view what) const {
    std::cout << settings().name << what << std::endl;
}

// The first attempt runs on the caller's thread, so a bad channel throws to the caller. A refused
// connection is no error here: the process starts anyway and keeps trying.
void CanTcpDriver::start() {
    if (_receiver.isRunning()) return;
    if (!_open) _connect();
    _receiver.start();
}

void CanTcpDriver::stop() {
    // A stop request left on a process that does not run would end its next start after one step.
    if (_receiver.isRunning()) _receiver.stop();
    {
        os::Lock lock(_lock);
        _stream.shutdown();  // ends a read that waits for the gateway
    }
    // Until the process has ended, the decoder and the episode are its own; closing and the final
    // count therefore come after the join.
    _receiver.join(-1.0);
    _disconnect();
    if (const std::uint32_t failures = _episode.endAtStop(); failures > 0)
        _report(fmt::format(": Stopped after {} failed or lost connections", failures));
}

void CanTcpDriver::_step() {
    if (!_open) {
        _connect();
        return;
    }
    _receive();
}

void CanTcpDriver::_connect() {
    const std::uint16_t port = canTcpPort(settings().channel);
    // Connects on a local stream without the lock, so senders are not held up for the connect
    // timeout; the lock is taken only to swap the stream in.
    platform::net::TcpStream stream;
    if (!stream.connect(_server, port, kConnectTimeoutMs)) {
        if (_episode.fail()) _report(": Cannot connect to server");
        stream.close();
        os::delay(kReconnectPause);
        return;
    }
    os::Lock lock(_lock);
    _stream = std::move(stream);
    _open = true;
    // Drops a half-gathered frame or a lost state of the previous connection, which would misread
    // the new stream from its first byte.
    _decoder.reset();
    _connected = true;
    _episode.connected();
}

void CanTcpDriver::_receive() {
    std::array<std::uint8_t, kReadChunk> buffer;
    // While failures are counted the read wakes when the connection has held, which ends their run.
    const std::int64_t limit =
        _episode.isOpen() ? std::max<std::int64_t>(os::waitMilliseconds(_episode.toHold()), 1) : -1;
    // Waits without the lock, so that senders can go on. The lower bound of 1 ms keeps a hold time
    // that has just run out from giving a limit of 0.
    const platform::net::IoResult result = _stream.receive(buffer.data(), buffer.size(), limit);
    if (result.status == platform::net::IoStatus::Timeout) {
        _endEpisodeIfHeld();
        return;
    }
    // Zero bytes with an `Ok` status is also taken as the end of the connection.
    if (result.status != platform::net::IoStatus::Ok || result.bytes == 0) {
        _lose(": Disconnected");
        return;
    }
    // Frames are delivered from inside `feed`, on the loop process; those ahead of an invalid
    // length in the same chunk have already gone out when it returns false.
    const bool valid =
        _decoder.feed(std::span(buffer.data(), result.bytes), [this](const CanObj& frame) { deliver(frame); });
    if (!valid) {
        _lose(": Invalid frame");
        return;
    }
    _endEpisodeIfHeld();
}

// A read ended by `stop` also arrives here; it is then neither counted as a failure nor followed
// by the pause.
void CanTcpDriver::_lose(std::string_view what) {
    const bool stopping = _receiver.isStopRequested();
    if (!stopping && _episode.fail()) _report(what);
    _disconnect();
    // As after a refused connection: a gateway that accepts and closes at once must not be called again at once.
    if (!stopping) os::delay(kReconnectPause);
}

// Called after a timeout and after valid data alike, since under steady traffic the read may never
// time out.
void CanTcpDriver::_endEpisodeIfHeld() {
    if (const std::uint32_t failures = _episode.endIfHeld(); failures > 0)
        _report(fmt::format(": Connected again after {} failed or lost connections", failures));
}

// The stream is moved out under the lock and closed outside it. A second call finds `_open` false
// and returns, so each connection is counted once, including one closed by `stop`.
void CanTcpDriver::_disconnect() {
    platform::net::TcpStream taken;
    {
        os::Lock lock(_lock);
        if (!_open) return;
        taken = std::move(_stream);
        _open = false;
        _connected = false;
        _disconnections.fetch_add(1);
    }
    taken.shutdown();
    taken.close();
}

bool CanTcpDriver::send(const CanObj& frame, int /*flag*/) {
    // Counted before the outcome is known, so frames that then fail are included.
    _countSent(frame);
    os::Lock lock(_lock);
    if (!_connected) {
        _sendFailures.fetch_add(1);
        return false;
    }
    tcpframe::Packed packed;
    const std::size_t size = tcpframe::encode(frame, packed);
    if (!_stream.sendAll(packed.data(), size, kSendTimeoutMs)) {
        // Part of the frame may have gone: the stream is lost. The loop process closes it and connects anew.
        _sendFailures.fetch_add(1);
        // `_open` stays true: it tells the loop process that there is still a stream to close.
        _connected = false;
        _stream.shutdown();
        return false;
    }
    return true;
}

void CanTcpDriver::statusText(std::string& text, int level, bool reset) {
    // The reset comes before the text is built, so the text already shows the cleared counters.
    if (reset) {
        _sendFailures.store(0);
        _disconnections.store(0);
    }
    std::string status;
    if (!_connected) {
        status += fmt::format("{}\n", "Нет соединения!"_cp);
        const int channel = settings().channel;
        // A channel outside 0..3 is shown with port 0, because `canTcpPort` would throw.
        const bool known = channel >= 0 && channel < static_cast<int>(kInterfaces);
        status += fmt::format("{}:{}\n", _server, known ? canTcpPort(channel) : 0);
        status += fmt::format("{}{}\n", "код:"_cp, _lastError.load());
    }
    status += fmt::format("{}{}\n", "Разрывов:"_cp, _disconnections.load());
    if (level >= 1) {
        status += fmt::format("{}\n", kRule);
        status += fmt::format("{}{}\n", "Переполн.прд:"_cp, _sendFailures.load());
    }
    status += fmt::format("{}\n", kRule);
    text = std::move(status);
}

}  // namespace canopen
