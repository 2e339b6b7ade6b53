#include "canopen/adapters/tcp_vora_link.h"

#include <array>
#include <fmt/format.h>
#include <iostream>

#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "platform/thread.h"

namespace canopen {

namespace {

constexpr std::size_t kReadChunk = 512;
constexpr std::string_view kLocalHost = "127.0.0.1";

}  // namespace

// --- tSock ---

tSock::tSock(std::string name) : _name(std::move(name)) {
    if (_name.size() > kMaxName) _name.resize(kMaxName);
}

bool tSock::send(std::uint32_t type, std::span<const std::uint8_t> payload) {
    if (!_connected || payload.size() > vora::kMaxPayload) return false;
    const std::vector<std::uint8_t> bytes = vora::encode(type, payload);
    os::Lock lock(_sendLock);
    return _connected && _stream.sendAll(bytes.data(), bytes.size(), kSendTimeoutMs);
}

bool tSock::take(vora::Message& message) {
    os::Lock lock(_queueLock);
    if (_queue.empty()) return false;
    message = std::move(_queue.front());
    _queue.pop_front();
    return true;
}

void tSock::attach(platform::net::TcpStream stream) {
    os::Lock lock(_sendLock);
    _stream = std::move(stream);
    _receiver.reset();
    _connected = true;
}

void tSock::readLoop() {
    std::array<std::uint8_t, kReadChunk> buffer;
    const auto queue = [this](vora::Message&& message) {
        // Replies to synchronous requests have nobody waiting for them: this system sends none.
        if (message.type == vora::kTypeReply) return;
        os::Lock lock(_queueLock);
        _queue.push_back(std::move(message));
    };
    for (;;) {
        const platform::net::IoResult result = _stream.receive(buffer.data(), buffer.size(), -1);
        if (result.status != platform::net::IoStatus::Ok || result.bytes == 0) break;
        for (std::size_t i = 0; i < result.bytes; ++i) _receiver.feed(buffer[i], queue);
    }
    _connected = false;
}

void tSock::shutdown() {
    os::Lock lock(_sendLock);
    _stream.shutdown();
}

void tSock::detach() {
    os::Lock lock(_sendLock);
    _connected = false;
    _stream.close();
}

// --- VoraConnector ---

VoraConnector::VoraConnector(tSock& sock, std::string host, std::uint16_t port)
    : _sock(sock), _host(host.empty() ? std::string(kLocalHost) : std::move(host)), _port(port) {
    if (_host.size() > kMaxHost) _host.resize(kMaxHost);
}

VoraConnector::~VoraConnector() {
    disconnect();
}

void VoraConnector::_joinReader() {
    if (_reader == nullptr) return;
    _reader->join(-1.0);
    _reader.reset();
    _sock.detach();  // the ended connection is closed before the next one
}

bool VoraConnector::connect(std::int64_t timeoutMs) {
    if (_sock.isConnected()) return false;
    _joinReader();
    platform::net::TcpStream stream;
    if (!stream.connect(_host, _port, timeoutMs)) return false;
    const std::string peer = stream.peerAddress();
    _sock.attach(std::move(stream));
    _reader = std::make_unique<Reader>(_sock, "Sock <-> " + peer);
    try {
        _reader->start();
    } catch (...) {
        platform::rethrowIfCancelled();
        _reader.reset();
        _sock.detach();
        return false;
    }
    return true;
}

void VoraConnector::disconnect() {
    _sock.shutdown();
    _joinReader();
}

// --- TcpVoraLink ---

TcpVoraLink::TcpVoraLink(int priority, std::uint16_t port, OnRecord onRecord, std::string host)
    : LoopProcess(priority, "TCP_VORA", kStackSize),
      _connector(_sock, std::move(host), port),
      _onRecord(std::move(onRecord)) {
    _connect();
    start();
}

TcpVoraLink::~TcpVoraLink() {
    shutdown();
}

bool TcpVoraLink::sendRecord(const vora::Record& record) {
    return _sock.send(vora::kTypeCanRecord, record);
}

void TcpVoraLink::shutdown() {
    if (isRunning()) {
        stop();
        join(-1.0);
    }
    _connector.disconnect();
    if (const std::uint32_t failures = _episode.endAtStop(); failures > 0)
        _report(fmt::format(": Stopped after {} failed or lost connections", failures));
}

void TcpVoraLink::_report(std::string_view what) const {
    std::cout << name() << what << std::endl;
}

bool TcpVoraLink::_connect() {
    _holding = _connector.connect(kConnectTimeoutMs);
    if (_holding)
        _episode.connected();
    else if (_episode.fail())
        _report(": Cannot connect to server");
    return _holding;
}

void TcpVoraLink::_reconnect() {
    // Each pause ends at a stop request: a stop must not wait for a gateway that is not there.
    if (_holding) {
        _holding = false;
        if (_episode.fail()) _report(": Disconnected");
        // As after a refused connection: a gateway that accepts and closes at once must not be called again at once.
        if (_pauseUnlessStopped(kReconnectPause)) return;
    }
    if (!_connect()) _pauseUnlessStopped(kReconnectPause);
}

void TcpVoraLink::code() {
    if (!_sock.isConnected()) {
        _reconnect();
        return;
    }
    if (const std::uint32_t failures = _episode.endIfHeld(); failures > 0)
        _report(fmt::format(": Connected again after {} failed or lost connections", failures));
    // Everything that came since the last step: a queue drained at one record a step would grow without end.
    vora::Message message;
    while (_sock.take(message)) {
        if (message.type != vora::kTypeCanRecord || message.payload.size() < vora::kRecordSize || !_onRecord) continue;
        vora::Record record;
        std::copy_n(message.payload.begin(), vora::kRecordSize, record.begin());
        _onRecord(record);
    }
    os::delay(kStepPause);
}

}  // namespace canopen
