/*
 * Plays one end of the null-modem line: one task reads frames, records them and answers or sends
 * on a schedule. `body` polls `_readFrame` and hands what it gets to `_onFrame`, where a slave
 * does all its answering; a master only notes its partner there and sends from `body` once a
 * period. `_working` marks the passage from syncro to counted frames, and both senders build their
 * bytes with `nullModemFrame`. `_lock` is held for state only and released before each send,
 * because the senders take it themselves. `startTask` must open the line before the task runs.
 */
#include "rig/rt_peer.h"

#include <algorithm>
#include <mutex>

#include "kernel/time/clock.h"

namespace rig {

namespace {

constexpr std::uint8_t kFrameStart = 0x9B;
constexpr std::uint8_t kWithoutCounter = 0xFD;
constexpr std::uint8_t kEveryLocomotive = 15;
// 7 bytes of header, a body of 12 and 2 of checksum, which is what `nullModemFrame` makes of a
// 12-byte body.
constexpr std::size_t kLongestFrame = 21;
// Counters run from 0 to 247 and so never meet 0xFD, the mark of a frame without one.
constexpr int kCounterValues = 248;
constexpr double kPeriod = 1.0;  // s, the master's
// Short, so that a master on a silent line still gets back to its sending time.
constexpr std::int64_t kPollMs = 20;
constexpr std::int64_t kByteMs = 100;
constexpr double kFailedReadRest = 0.05;  // s

// Bit fields from the lowest bit of the first byte up.
class BitWriter {
public:
    explicit BitWriter(std::size_t bytes) : _bytes(bytes, 0) {}
    // Takes the low `bits` bits of `value` and drops the rest. The caller must keep the sum of all
    // widths within the size given to the constructor, since `_at` is not checked.
    void put(std::uint32_t value, int bits) {
        for (int i = 0; i < bits; ++i, ++_at)
            if ((value >> i) & 1u) _bytes[_at / 8] |= static_cast<std::uint8_t>(1u << (_at % 8));
    }
    const Bytes& bytes() const { return _bytes; }

private:
    Bytes _bytes;
    std::size_t _at = 0;
};

class BitReader {
public:
    // Keeps a reference, so the bytes must outlive the reader. Bits past their end read as 0,
    // which lets a short body be read without overrunning it.
    explicit BitReader(const Bytes& bytes) : _bytes(bytes) {}
    std::uint32_t take(int bits) {
        std::uint32_t value = 0;
        for (int i = 0; i < bits; ++i, ++_at)
            if (_at / 8 < _bytes.size() && ((_bytes[_at / 8] >> (_at % 8)) & 1u)) value |= 1u << i;
        return value;
    }

private:
    const Bytes& _bytes;
    std::size_t _at = 0;
};

}  // namespace

Bytes syncroBody(const Syncro& record) {
    // The first four fields fill 16 bits, series and the constant 7 fill byte 2, and the fields up
    // to `cmd` end at bit 59. The confirmed identity adds 30, so at most 89 of the 96 bits are
    // used. `readSyncro` must take the same widths in the same order.
    BitWriter out(12);
    out.put(record.emcy, 1);
    out.put(0, 1);
    out.put(0, 1);  // pst: the peer is never braking to a stop
    out.put(0, 13);
    out.put(record.own.series, 5);
    out.put(7, 3);
    out.put(record.own.model, 10);
    out.put(record.own.number, 13);
    // Two bits hold one to four sections as 0 to 3; a count of 0 is sent like 1. The confirmed
    // count below travels without this shift, and `readSyncro` mirrors both forms.
    out.put(record.own.sections > 0 ? record.own.sections - 1u : 0u, 2);
    out.put(static_cast<std::uint32_t>(record.version), 5);
    out.put(static_cast<std::uint32_t>(record.type), 2);
    out.put(static_cast<std::uint32_t>(record.cmd), 3);
    if (record.cmd == 1) {
        out.put(record.confirmed.series, 5);
        out.put(record.confirmed.model, 10);
        out.put(record.confirmed.number, 13);
        out.put(record.confirmed.sections, 2);
    }
    return out.bytes();
}

Syncro readSyncro(const Bytes& body) {
    BitReader in(body);
    Syncro record;
    record.emcy = in.take(1) != 0;
    in.take(15);
    record.own.series = static_cast<std::uint8_t>(in.take(5));
    in.take(3);
    record.own.model = static_cast<std::uint16_t>(in.take(10));
    record.own.number = in.take(13);
    record.own.sections = static_cast<std::uint8_t>(in.take(2) + 1);
    record.version = static_cast<int>(in.take(5));
    record.type = static_cast<int>(in.take(2));
    record.cmd = static_cast<int>(in.take(3));
    if (record.cmd == 1) {
        record.confirmed.series = static_cast<std::uint8_t>(in.take(5));
        record.confirmed.model = static_cast<std::uint16_t>(in.take(10));
        record.confirmed.number = in.take(13);
        record.confirmed.sections = static_cast<std::uint8_t>(in.take(2));
    }
    return record;
}

std::uint16_t modbusCrc(const std::uint8_t* bytes, std::size_t length) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

Bytes nullModemFrame(std::uint16_t address, std::uint8_t sourceKind, std::uint8_t destinationKind, std::uint8_t counter,
                     const Bytes& body) {
    // Byte 2 is the length of the whole frame, checksum included: 21 for a body of 12. The
    // sender's kind sits in the high nibble of byte 5, the receiver's in the low one.
    Bytes frame = {kFrameStart,
                   0,
                   static_cast<std::uint8_t>(7 + body.size() + 2),
                   static_cast<std::uint8_t>(address & 0xFF),
                   static_cast<std::uint8_t>(address >> 8),
                   static_cast<std::uint8_t>((sourceKind << 4) | (destinationKind & 0x0F)),
                   counter};
    for (const auto byte : body) frame.push_back(byte);
    // Taken over everything so far, from the start byte on, so it must come before the two
    // checksum bytes are added.
    const std::uint16_t crc = modbusCrc(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

void restAfterFailedRead(platform::net::IoStatus status) {
    if (status == platform::net::IoStatus::Closed || status == platform::net::IoStatus::Error)
        os::delay(kFailedReadRest);
}

NullModemPeer::NullModemPeer(int port, Role role, LocoId id, std::uint16_t address)
    : Task(0, role == Role::Master ? "rig.rtMaster" : "rig.rtSlave"),
      _role(role),
      _id(id),
      _address(address),
      _portNumber(port) {}

NullModemPeer::NullModemPeer(std::uint16_t listenPort, std::uint16_t sendPort, Role role, LocoId id,
                             std::uint16_t address)
    : Task(0, role == Role::Master ? "rig.rtMaster" : "rig.rtSlave"),
      _role(role),
      _id(id),
      _address(address),
      _portNumber(0),
      _listenPort(listenPort),
      _sendPort(sendPort) {}

NullModemPeer::~NullModemPeer() {
    // Stops the task while the line, the lock and the records it uses still exist.
    terminate();
}

void NullModemPeer::startTask() {
    // A task on a line that never opened would find it closed at once, read after read, and spin.
    if (!isRunning() && !_openLine()) return;
    Task::startTask();
}

bool NullModemPeer::_openLine() {
    // A serial port number of 0 selects the datagram link. Both branches leave a line that is
    // already open as it is, so a second start does not bind or open again.
    if (_portNumber == 0) return _bound || (_bound = _socket.bind("127.0.0.1", _listenPort));
    if (_port.isOpen()) return true;
    platform::serial::Settings settings;
    settings.baud = 9600;
    return _port.open(_portNumber, settings);
}

void NullModemPeer::setBody(BodyMaker body) {
    std::lock_guard lock(_lock);
    _body = std::move(body);
}

void NullModemPeer::setSwitchDelay(double seconds) {
    std::lock_guard lock(_lock);
    _switchDelay = seconds;
}

void NullModemPeer::setReplyDelay(double seconds) {
    std::lock_guard lock(_lock);
    _replyDelay = seconds;
}

void NullModemPeer::setCouplingKind(int kind) {
    std::lock_guard lock(_lock);
    _couplingKind = kind;
}

void NullModemPeer::mute() {
    std::lock_guard lock(_lock);
    _muted = true;
}

void NullModemPeer::resume() {
    std::lock_guard lock(_lock);
    _muted = false;
}

void NullModemPeer::sendRaw(const Bytes& bytes) {
    _write(bytes);
}

std::vector<NullModemPeer::Heard> NullModemPeer::heard() const {
    std::lock_guard lock(_lock);
    return _heard;
}

bool NullModemPeer::waitForFrames(std::size_t count, double seconds) {
    const double until = os::time() + seconds;
    // Counts everything recorded since the peer was made, frames with a bad checksum included. The
    // count is looked at before the time, so frames already there succeed even with a wait of 0.
    while (heard().size() < count) {
        if (os::time() >= until) return false;
        os::delay(0.01);
    }
    return true;
}

bool NullModemPeer::isWorking() const {
    std::lock_guard lock(_lock);
    return _working;
}

void NullModemPeer::_write(const Bytes& bytes) {
    if (_portNumber != 0)
        _port.write(bytes.data(), bytes.size());
    else
        _socket.sendTo("127.0.0.1", _sendPort, bytes.data(), bytes.size());
}

std::size_t NullModemPeer::_read(std::uint8_t* into, std::size_t count, std::int64_t ms) {
    if (_portNumber != 0) {
        const auto r = _port.read(into, count, ms);
        restAfterFailedRead(r.status);
        return r.status == platform::net::IoStatus::Ok ? r.bytes : 0;
    }
    // A new datagram is fetched only when the last one is used up. This lets `_readFrame` take 1,
    // then 2, then 18 bytes from one 21-byte datagram as it would from a serial port.
    if (_datagram.empty()) {
        std::uint8_t buffer[2048];
        const auto r = _socket.receiveFrom(buffer, sizeof buffer, ms, nullptr, nullptr);
        restAfterFailedRead(r.status);
        if (r.status != platform::net::IoStatus::Ok) return 0;
        _datagram.assign(buffer, buffer + r.bytes);
    }
    const std::size_t n = std::min(count, _datagram.size());
    std::copy_n(_datagram.begin(), n, into);
    _datagram.erase(_datagram.begin(), _datagram.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

std::optional<NullModemPeer::Heard> NullModemPeer::_readFrame() {
    std::uint8_t first = 0;
    // A byte other than the start byte is dropped and the next call tries again, so the reader
    // finds its place in the stream after noise.
    if (_read(&first, 1, kPollMs) == 0 || first != kFrameStart) return std::nullopt;
    Heard heard;
    heard.frame = {first};
    const auto take = [&](std::size_t count) {
        while (count > 0) {
            std::uint8_t buffer[kLongestFrame];
            const std::size_t got = _read(buffer, std::min(count, sizeof buffer), kByteMs);
            if (got == 0) return false;
            heard.frame.insert(heard.frame.end(), buffer, buffer + got);
            count -= got;
        }
        return true;
    };
    // The length byte counts the three bytes already read, hence the subtraction. A length out of
    // range or a line that falls silent ends the reading here, and the fragment is still returned,
    // to be recorded with `crcGood` false.
    if (take(2) && heard.frame[2] > 3 && heard.frame[2] <= kLongestFrame) take(heard.frame[2] - 3u);
    heard.time = os::time();
    const std::size_t n = heard.frame.size();
    // The size test comes first: it ensures that the length byte and both checksum bytes exist
    // before they are indexed.
    heard.crcGood = n >= 5 && n == heard.frame[2] &&
                    modbusCrc(heard.frame.data(), n - 2) == (heard.frame[n - 2] | (heard.frame[n - 1] << 8));
    return heard;
}

void NullModemPeer::_sendSyncro(const std::optional<LocoId>& confirm) {
    Syncro record;
    record.own = _id;
    {
        std::lock_guard lock(_lock);
        record.type = _couplingKind;
    }
    if (confirm) {
        record.cmd = 1;
        record.confirmed = *confirm;
    }
    const std::uint8_t kind = _role == Role::Master ? 1 : 2;
    _write(nullModemFrame(_address, kind, kEveryLocomotive, kWithoutCounter, syncroBody(record)));
}

void NullModemPeer::_sendCounted() {
    BodyMaker body;
    std::uint8_t counter = 0;
    {
        std::lock_guard lock(_lock);
        // Copied under the lock and called after its release, so the test's function may itself
        // use the peer's locking methods.
        body = _body;
        counter = _counter;
        _counter = static_cast<std::uint8_t>((_counter + 1) % kCounterValues);
    }
    const bool master = _role == Role::Master;
    // Without a body maker the frame carries 12 zero bytes.
    _write(nullModemFrame(_address, master ? 1 : 2, master ? 2 : 1, counter, body ? body(counter) : Bytes(12, 0)));
}

void NullModemPeer::_onFrame(const Heard& frame) {
    std::unique_lock lock(_lock);
    // Recorded ahead of the filter, so `heard` also shows broken frames and those that came while
    // the peer was muted.
    _heard.push_back(frame);
    if (!frame.crcGood || frame.kind() != 0 || _muted) return;
    const Bytes body = frame.body();
    if (frame.counter() == kWithoutCounter) {
        const Syncro record = readSyncro(body);
        if (_role == Role::Master) {
            // The time is taken once, at the first record, since the switch delay runs from it;
            // later records only renew the identity.
            if (!_partner) _partnerFirstHeard = os::time();
            _partner = record.own;
            return;
        }
        // Only a confirmation of this very identity ends the handshake; any other record is
        // answered with the sender's identity confirmed, until then.
        if (record.cmd == 1 && record.confirmed == _id) {
            _working = true;
            return;
        }
        if (_working) return;
        lock.unlock();
        _sendSyncro(record.own);
        return;
    }
    if (_role == Role::Slave) {
        const double delay = _replyDelay;
        lock.unlock();
        os::delay(delay);
        _sendCounted();
    }
}

void NullModemPeer::body() {
    double nextSend = os::time() + kPeriod;
    for (;;) {
        if (auto frame = _readFrame()) _onFrame(*frame);
        if (_role != Role::Master || os::time() < nextSend) continue;
        // Advanced from the planned time, not from the present, and before the mute test, so
        // muting does not shift the rhythm.
        nextSend += kPeriod;
        std::unique_lock lock(_lock);
        if (_muted) continue;
        // With a delay of 2.5 s, a slave first heard at 10.3 and sends due on whole seconds, 11
        // and 12 carry confirmations and 13 is the first counted frame.
        if (!_working && _partner && os::timeSince(_partnerFirstHeard) >= _switchDelay) _working = true;
        const bool counted = _working;
        const auto partner = _partner;
        lock.unlock();
        if (counted)
            _sendCounted();
        else
            _sendSyncro(partner);
    }
}

}  // namespace rig
