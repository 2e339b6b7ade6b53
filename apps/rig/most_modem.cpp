/*
 * Plays the far end of the modem line: a reader task gathers bytes from a serial port or a UDP
 * socket into one buffer and cuts it into command texts and 8-byte packets. Commands change the
 * modem's state or ask for the state reply; packets go on to the radio handler. Packets from the
 * air take the other way, straight to the line on the caller's thread. The task and the callers
 * share the state under `_lock`, which is released before a line write or a radio call. switchOn
 * opens the line before it starts the task, and switchOff ends the task before it closes the line.
 */
#include "rig/most_modem.h"

#include <array>

#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "platform/net.h"
#include "platform/serial.h"

namespace rig {

namespace {

constexpr std::int64_t kReadSliceMs = 50;
constexpr std::size_t kPacketLength = 8;
constexpr std::uint16_t kUdpListenBase = 21000;  // the master side of the system sends to 21000 + n
constexpr std::uint16_t kUdpSendBase = 20000;    // and listens on 20000 + n
constexpr int kLowestChannel = 1, kHighestChannel = 16;

// What the modem reports of itself beside its set-up.
constexpr std::uint8_t kTemperature = 31;
constexpr std::uint8_t kReceiveVoltage = 126;                        // tenths of a volt
constexpr std::uint8_t kTransmitVoltage = 124;                       // tenths of a volt
constexpr std::uint8_t kThreshold = 110, kNoise = 95, kSignal = 60;  // dB below 0
constexpr std::uint8_t kBlockSize = 8;
constexpr std::uint8_t kCrcOn = 0x40, kPacketModeBit = 0x80;
constexpr std::uint8_t kVswr = 12;                                    // tenths
// The size also bounds the codes that "+TSP<d>" may set: 0 to 2. Code 1 gives 100, that is 10 W.
constexpr std::array<std::uint8_t, 3> kOutputPower = {50, 100, 200};  // tenths of a watt by power code

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Hides the kind of link from the parser. read appends and leaves `into` as it was when nothing
// came, so a command or packet split over several reads grows together in the caller's buffer.
class MostModem::Line {
public:
    virtual ~Line() = default;
    virtual bool open() = 0;
    /// Appends what arrives within the time.
    virtual void read(Bytes& into, std::int64_t timeoutMs) = 0;
    virtual void write(const Bytes& bytes) = 0;
    virtual void close() = 0;
};

class MostModem::SerialLine final : public Line {
public:
    explicit SerialLine(int number) : _number(number) {}
    bool open() override { return _port.open(_number, {}); }
    void read(Bytes& into, std::int64_t timeoutMs) override {
        std::array<std::uint8_t, 64> buffer{};
        const auto r = _port.read(buffer.data(), buffer.size(), timeoutMs);
        if (r.status == platform::net::IoStatus::Ok) into.insert(into.end(), buffer.begin(), buffer.begin() + r.bytes);
    }
    void write(const Bytes& bytes) override { _port.write(bytes.data(), bytes.size()); }
    void close() override { _port.close(); }

private:
    int _number;
    platform::serial::Port _port;
};

class MostModem::UdpLine final : public Line {
public:
    // Port 3, for example, listens on 21003 and sends to 20003.
    explicit UdpLine(int number)
        : _listen(static_cast<std::uint16_t>(kUdpListenBase + number)),
          _sendTo(static_cast<std::uint16_t>(kUdpSendBase + number)) {}
    bool open() override { return _socket.bind("127.0.0.1", _listen); }
    void read(Bytes& into, std::int64_t timeoutMs) override {
        std::array<std::uint8_t, 2048> buffer{};
        // Datagram borders are lost here: the bytes join the same stream as on a serial line.
        // Replies go to the fixed port, whoever sent the datagram.
        const auto r = _socket.receiveFrom(buffer.data(), buffer.size(), timeoutMs, nullptr, nullptr);
        if (r.status == platform::net::IoStatus::Ok) into.insert(into.end(), buffer.begin(), buffer.begin() + r.bytes);
    }
    void write(const Bytes& bytes) override { _socket.sendTo("127.0.0.1", _sendTo, bytes.data(), bytes.size()); }
    void close() override { _socket.close(); }

private:
    std::uint16_t _listen;
    std::uint16_t _sendTo;
    platform::net::UdpSocket _socket;
};

MostModem::MostModem(Serial line) : _line(std::make_unique<SerialLine>(line.port)) {}
MostModem::MostModem(Udp line) : _line(std::make_unique<UdpLine>(line.port)) {}

MostModem::~MostModem() {
    // The task uses the line and the state, so it has to end before the members are destroyed.
    switchOff();
}

bool MostModem::switchOn() {
    if (_reader.isRunning()) return true;
    // A task on a line that never opened would find it closed at once, read after read, without ever waiting: it
    // would spin, and never see the cancel of a switch-off.
    if (!_line->open()) return false;
    _reader.start();
    return true;
}

void MostModem::switchOff() {
    if (_reader.isRunning()) _reader.terminate();
    _line->close();
}

void MostModem::setAnswering(bool on) {
    os::Lock lock(_lock);
    _answering = on;
}

void MostModem::setRadio(Radio radio) {
    os::Lock lock(_lock);
    _radio = std::move(radio);
}

// Silence and channel are checked under the lock; a packet for another channel is dropped, not
// kept for later.
void MostModem::fromAir(const Bytes& packet, int channel) {
    {
        os::Lock lock(_lock);
        if (!_answering || channel != _channel) return;
    }
    _line->write(packet);
}

// Goes out even while the modem is set not to answer, and whatever its channel.
void MostModem::toLine(const Bytes& bytes) {
    _line->write(bytes);
}

void MostModem::setFaults(std::uint8_t faults) {
    os::Lock lock(_lock);
    _faults = faults;
}

// The channel, the faults and the list of what was heard stay as they are.
void MostModem::forgetSetUp() {
    os::Lock lock(_lock);
    _packetMode = false;
    _powerCode = 1;
}

void MostModem::tuneTo(int channel) {
    os::Lock lock(_lock);
    _channel = channel;
}

int MostModem::channel() const {
    os::Lock lock(_lock);
    return _channel;
}

int MostModem::powerCode() const {
    os::Lock lock(_lock);
    return _powerCode;
}

bool MostModem::isPacketMode() const {
    os::Lock lock(_lock);
    return _packetMode;
}

std::vector<MostModem::Heard> MostModem::heard() const {
    os::Lock lock(_lock);
    return _heard;
}

std::vector<std::string> MostModem::commands() const {
    os::Lock lock(_lock);
    std::vector<std::string> texts;
    for (const Heard& h : _heard)
        if (!h.command.empty()) texts.push_back(h.command);
    return texts;
}

std::vector<Bytes> MostModem::packets() const {
    os::Lock lock(_lock);
    std::vector<Bytes> packets;
    for (const Heard& h : _heard)
        if (h.command.empty()) packets.push_back(h.packet);
    return packets;
}

void MostModem::forget() {
    os::Lock lock(_lock);
    _heard.clear();
}

Bytes MostModem::stateReply() const {
    os::Lock lock(_lock);
    const auto power = static_cast<std::uint8_t>(_powerCode);
    // The serial number goes low byte first: 0x0A1B2C is sent as 2C 1B 0A.
    return {static_cast<std::uint8_t>(kSerialNumber & 0xFF),
            static_cast<std::uint8_t>((kSerialNumber >> 8) & 0xFF),
            static_cast<std::uint8_t>((kSerialNumber >> 16) & 0xFF),
            static_cast<std::uint8_t>(kSoftwareVersion | kMetreBand),
            _faults,
            static_cast<std::uint8_t>(_channel),
            kTemperature,
            kReceiveVoltage,
            kTransmitVoltage,
            kThreshold,
            kNoise,
            kSignal,
            static_cast<std::uint8_t>(power | (kBlockSize << 2) | kCrcOn | (_packetMode ? kPacketModeBit : 0)),
            kVswr,
            power < kOutputPower.size() ? kOutputPower[power] : std::uint8_t{0}};
}

// Has no exit of its own: it runs until switchOff terminates the task. `pending` lives across the
// reads to hold an unfinished tail.
void MostModem::_serve() {
    Bytes pending;
    for (;;) {
        _line->read(pending, kReadSliceMs);
        _parse(pending);
    }
}

void MostModem::_parse(Bytes& pending) {
    while (!pending.empty()) {
        // With fewer than three bytes a leading '+' may still become "+TS", so it counts as a
        // command and waits. The third byte settles it: '+' followed by other bytes is then taken
        // as the start of a packet.
        const bool command =
            pending.size() < 3 ? pending[0] == '+' : pending[0] == '+' && pending[1] == 'T' && pending[2] == 'S';
        if (command) {
            if (pending.size() < 4) return;
            const std::uint8_t kind = pending[3];
            // "+TSS" and "+TSN" are complete at four characters; any other kind, known or not,
            // waits for a fifth.
            const std::size_t length = kind == 'S' || kind == 'N' ? 4 : 5;
            if (pending.size() < length) return;
            const std::string text(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
            _onCommand(text);
            continue;
        }
        if (pending.size() < kPacketLength) return;
        const Bytes packet(pending.begin(), pending.begin() + kPacketLength);
        pending.erase(pending.begin(), pending.begin() + kPacketLength);
        _onPacket(packet);
    }
}

void MostModem::_onCommand(const std::string& command) {
    bool reply = false;
    {
        os::Lock lock(_lock);
        // Recorded before the command acts and even when the modem is silent, so "+TS05" heard on
        // channel 1 is listed with channel 1.
        _heard.push_back({os::time(), command, {}, _channel});
        if (!_answering) return;
        const std::uint8_t kind = command[3];
        if (kind == 'S') {
            reply = true;
        } else if (kind == 'N') {
            _packetMode = true;
        } else if (kind == 'P') {
            if (const int code = command[4] - '0'; code >= 0 && code < static_cast<int>(kOutputPower.size()))
                _powerCode = code;
        } else if (isDigit(kind) && isDigit(command[4])) {
            // "+TS07" tunes to channel 7; "+TS00" and "+TS17" fall outside 1 to 16 and leave the
            // channel unchanged.
            if (const int channel = (kind - '0') * 10 + (command[4] - '0');
                channel >= kLowestChannel && channel <= kHighestChannel)
                _channel = channel;
        }
    }
    if (!reply) return;
    // The wait holds no lock, so other threads can change the state meanwhile; the reply shows the
    // state after the wait. The task reads nothing from the line until the reply is written.
    os::delay(kReplyDelay);
    _line->write(stateReply());
}

void MostModem::_onPacket(const Bytes& packet) {
    Radio radio;
    int channel = 0;
    {
        os::Lock lock(_lock);
        _heard.push_back({os::time(), {}, packet, _channel});
        if (!_answering) return;
        // The handler is copied so that it runs without the lock and may call back into the modem,
        // for instance fromAir. A setRadio made meanwhile takes effect from the next packet.
        radio = _radio;
        channel = _channel;
    }
    if (radio) radio(packet, channel);
}

}  // namespace rig
