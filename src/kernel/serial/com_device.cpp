/*
 * Turns port settings given in seconds into whole milliseconds at open, and holds each read to a
 * total deadline and a limit on the gap between bytes. Opening, closing, purging, reading and
 * writing take the same lock, so the line is not closed under a running transfer. A failed
 * transfer throws and leaves the port open.
 */
#include "kernel/serial/com_device.h"

#include <algorithm>

#include "kernel/sync/lock.h"
#include "kernel/util/to_int.h"
#include "platform/clock.h"
#include "platform/serial.h"

namespace os {

namespace {

constexpr std::uint32_t kIntervalBitTimes = 480000;  // 480000 / baud ms: about 4.6 characters at 9600 baud
constexpr std::uint32_t kPerByteBitTimes = 28800;    // 28800 / baud ms: about 2.8 characters' time per byte

/// Whole milliseconds, truncated; never 0, which would switch a time-out off.
std::int64_t timeoutMs(double seconds) {
    return std::max<std::int64_t>(util::toInt<std::int64_t>(seconds * 1000), 1);
}

platform::serial::Settings lineSettings(const CComPortSettings& s) {
    using platform::serial::Parity;
    using platform::serial::StopBits;
    platform::serial::Settings line;
    line.baud = s.baudRate;
    line.dataBits = s.dataBits;
    constexpr Parity kParities[] = {Parity::None, Parity::Odd, Parity::Even, Parity::Mark, Parity::Space};
    // A number outside the table, such as 7, falls back to no parity instead of reading past its
    // end.
    line.parity = s.parity < 5 ? kParities[s.parity] : Parity::None;
    constexpr StopBits kStops[] = {StopBits::One, StopBits::OneAndHalf, StopBits::Two};
    line.stopBits = s.stopBits < 3 ? kStops[s.stopBits] : StopBits::One;
    return line;
}

std::int64_t msUntil(double deadline) {
    return std::max<std::int64_t>(util::toInt<std::int64_t>((deadline - platform::counterSeconds()) * 1000), 0);
}

}  // namespace

// With the initial 9600 baud: 480000 / 9600 = 50 ms between bytes and 28800 / 9600 = 3 ms per
// byte. `baudRate` must stay declared before these fields, as members are initialised in
// declaration order.
CComPortSettings::CComPortSettings()
    : readInterval((kIntervalBitTimes / baudRate) * 0.001),
      readPerByte((kPerByteBitTimes / baudRate) * 0.001),
      writePerByte((kPerByteBitTimes / baudRate) * 0.001) {}

CComDevice::CComDevice() = default;

CComDevice::~CComDevice() {
    close();
}

bool CComDevice::open(int port, CComPortSettings settings) {
    Lock lock(_lock);
    if (_device.isOpen()) return false;
    // Stored before the device is tried, so `port` and `settings` tell of the last attempt even
    // when it is refused.
    _settings = settings;
    _port = port;
    // Flow control and the driver buffer sizes are the line driver's own business here; baud, framing and parity
    // are applied, and what a pseudo-terminal refuses of them is not fatal.
    if (!_device.open(port, lineSettings(settings))) {
        _open = false;
        return false;
    }
    _device.purge();
    // Filled by position: the order must match the fields of `Timeouts`.
    _timeouts = {timeoutMs(settings.readInterval), timeoutMs(settings.readPerByte), timeoutMs(settings.readConstant),
                 timeoutMs(settings.writePerByte), timeoutMs(settings.writeConstant)};
    _device.setDtr(true);
    _device.setRts(true);
    _open = true;
    return true;
}

void CComDevice::close() {
    Lock lock(_lock);
    _open = false;
    if (!_device.isOpen()) return;
    _device.setDtr(false);
    _device.purge();
    _device.close();
}

void CComDevice::purge() {
    Lock lock(_lock);
    if (_device.isOpen()) _device.purge();
}

void CComDevice::read(void* buffer, std::uint32_t count, double) {
    Lock lock(_lock);
    if (!_device.isOpen()) throw EComPortError();
    auto* into = static_cast<std::uint8_t*>(buffer);
    // Ten bytes at the default settings get 100 + 3 x 10 = 130 ms in all, counted once the lock is
    // held.
    const double total = platform::counterSeconds() +
                         static_cast<double>(_timeouts.readConstant + _timeouts.readPerByte * count) * 0.001;
    std::uint32_t got = 0;
    while (got < count) {
        // Recomputed on each pass, so partial reads use up one common deadline instead of
        // restarting it.
        std::int64_t limit = msUntil(total);
        if (got > 0) limit = std::min(limit, _timeouts.readInterval);  // the gap after a byte
        const auto r = _device.read(into + got, count - got, limit);
        if (r.status == platform::net::IoStatus::Ok && r.bytes > 0) {
            got += static_cast<std::uint32_t>(r.bytes);
            continue;
        }
        // Ok without bytes ends the read as a time-out does.
        if (r.status == platform::net::IoStatus::Timeout || r.status == platform::net::IoStatus::Ok) break;
        throw EComPortError();
    }
    if (got < count) throw EComPortTimeout();
}

void CComDevice::write(const void* buffer, std::uint32_t count) {
    Lock lock(_lock);
    if (!_device.isOpen()) throw EComPortError();
    const std::int64_t written = _device.write(buffer, count);
    if (written < 0) throw EComPortError();
    // The negative check must come first: as an unsigned number, a failure would look like a full
    // write.
    if (static_cast<std::uint64_t>(written) < count) throw EComPortTimeout();
}

}  // namespace os
