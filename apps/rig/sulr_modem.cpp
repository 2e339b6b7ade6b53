/*
 * Carries frames between two serial ports. Each Modem's task loops in body, takes whole checked
 * frames from its port with _read and hands them to SulrAir::_fromComputer, which runs on that
 * same task, records the frame and writes the outcome to the sender's modem or to the other one.
 * So a port is read by its own task but may be written by both.
 */
#include "rig/sulr_modem.h"

#include <mutex>

#include "kernel/time/clock.h"
#include "rig/rt_peer.h"

namespace rig {

namespace {
constexpr std::uint8_t kFrameStart = 0x30;
constexpr std::uint8_t kTransmit = 1, kReceived = 2;
constexpr std::size_t kLongestFrame = 21;
constexpr std::int64_t kPollMs = 20, kByteMs = 100;

std::vector<std::uint8_t> withCrc(std::vector<std::uint8_t> frame) {
    const std::uint16_t crc = modbusCrc(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}
}  // namespace

class SulrAir::Modem final : public Task {
public:
    Modem(SulrAir& air, int index, int port)
        : Task(0, index == 0 ? "rig.sulrModemA" : "rig.sulrModemB"), _air(air), _index(index), _portNumber(port) {}
    ~Modem() override { terminate(); }
    /// A task on a line that never opened would find it closed at once, read after read, and spin.
    bool switchOn() {
        if (isRunning()) return true;
        platform::serial::Settings settings;
        settings.baud = 19200;
        settings.parity = platform::serial::Parity::Even;
        if (!_port.isOpen() && !_port.open(_portNumber, settings)) return false;
        Task::start();
        return true;
    }
    void write(const std::vector<std::uint8_t>& frame) { _port.write(frame.data(), frame.size()); }

protected:
    void body() override {
        for (;;)
            if (auto frame = _read(); !frame.empty()) _air._fromComputer(_index, frame);
    }

private:
    std::vector<std::uint8_t> _read() {
        std::uint8_t first = 0;
        const auto r = _port.read(&first, 1, kPollMs);
        restAfterFailedRead(r.status);
        // Bytes before a frame start are dropped one at a time, so the reader finds its place
        // again after noise or a broken frame.
        if (r.status != platform::net::IoStatus::Ok || r.bytes == 0 || first != kFrameStart) return {};
        std::vector<std::uint8_t> frame = {first};
        const auto take = [&](std::size_t count) {
            while (count > 0) {
                std::uint8_t buffer[kLongestFrame];
                const auto got = _port.read(buffer, std::min(count, sizeof buffer), kByteMs);
                if (got.status != platform::net::IoStatus::Ok || got.bytes == 0) return false;
                frame.insert(frame.end(), buffer, buffer + got.bytes);
                count -= got.bytes;
            }
            return true;
        };
        // The third byte is the length of the whole frame, of which 3 bytes are already read: 5
        // leaves just the 2 checksum bytes, and less than 3 would wrap the unsigned subtraction.
        if (!take(2) || frame[2] < 5 || frame[2] > kLongestFrame || !take(frame[2] - 3u)) return {};
        const std::size_t n = frame.size();
        if (modbusCrc(frame.data(), n - 2) != (frame[n - 2] | (frame[n - 1] << 8))) return {};
        return frame;
    }

    SulrAir& _air;
    const int _index;
    const int _portNumber;
    platform::serial::Port _port;
};

SulrAir::SulrAir(int portA, int portB)
    : _modems{std::make_unique<Modem>(*this, 0, portA), std::make_unique<Modem>(*this, 1, portB)} {}

SulrAir::~SulrAir() {
    // Both tasks stop before either modem is destroyed, since each may be writing to the other's
    // port.
    for (auto& modem : _modems) modem->terminate();
}

bool SulrAir::start() {
    bool both = true;
    // switchOn stands first, so the second line is tried even when the first failed.
    for (auto& modem : _modems) both = modem->switchOn() && both;
    return both;
}

void SulrAir::cut(bool on) {
    std::lock_guard lock(_lock);
    _cut = on;
}

std::vector<SulrAir::Heard> SulrAir::heard() const {
    std::lock_guard lock(_lock);
    return _heard;
}

void SulrAir::_fromComputer(int modem, const std::vector<std::uint8_t>& frame) {
    bool cut = false;
    {
        // Released before any write, so a slow port does not hold up heard or cut. Frames lost to
        // a cut are recorded too.
        std::lock_guard lock(_lock);
        _heard.push_back({os::time(), modem, frame});
        cut = _cut;
    }
    if (frame[1] != kTransmit) {
        // A command: the modem answers it with its own kind.
        _modems[modem]->write(withCrc({kFrameStart, frame[1], 5}));
        return;
    }
    if (cut) return;
    std::vector<std::uint8_t> received = {kFrameStart, kReceived};
    // The length byte is copied and stays true: a 7-byte frame gives 3 copied bytes behind the 2
    // new ones, and the new checksum makes it 7 again.
    for (std::size_t i = 2; i + 2 < frame.size(); ++i) received.push_back(frame[i]);
    _modems[1 - modem]->write(withCrc(received));
}

}  // namespace rig
