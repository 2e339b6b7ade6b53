#pragma once
// Lines between a VEBR link and its modem for tests: scripted bytes with a record of what the link wrote, and the
// computer's end of a serial pair whose other end is the rig's modem.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/time/clock.h"
#include "links/vebr/vebr_link.h"
#include "platform/serial.h"

namespace kelvo::test {

class ScriptedModemLine final : public links::ModemLine {
public:
    using Bytes = std::vector<std::uint8_t>;
    void add(const Bytes& bytes) { _bytes.insert(_bytes.end(), bytes.begin(), bytes.end()); }
    void add(const std::string& text) { _bytes.insert(_bytes.end(), text.begin(), text.end()); }
    links::ReadResult read(std::uint8_t* into, std::uint32_t count, double) override {
        const auto n = std::min<std::size_t>(count, _bytes.size() - _next);
        std::copy_n(_bytes.begin() + static_cast<std::ptrdiff_t>(_next), n, into);
        _next += n;
        return n == count ? links::ReadResult::Ok : links::ReadResult::Timeout;
    }
    bool write(const std::uint8_t* bytes, std::size_t count) override {
        written.emplace_back(bytes, bytes + count);
        return true;
    }
    std::size_t left() const { return _bytes.size() - _next; }

    std::vector<Bytes> written;

private:
    Bytes _bytes;
    std::size_t _next = 0;
};

/// Reads wait as the link's port does: 0.05 s for the whole count.
class SerialModemLine final : public links::ModemLine {
public:
    explicit SerialModemLine(int port) { _port.open(port, {}); }
    links::ReadResult read(std::uint8_t* into, std::uint32_t count, double) override {
        constexpr double kReadTimeout = 0.05;  // s
        const double until = os::time() + kReadTimeout;
        while (count > 0) {
            const auto ms = static_cast<std::int64_t>(std::max(0.0, until - os::time()) * 1000.0);
            const auto r = _port.read(into, count, ms);
            if (r.status != platform::net::IoStatus::Ok || r.bytes == 0) return links::ReadResult::Timeout;
            into += r.bytes;
            count -= static_cast<std::uint32_t>(r.bytes);
        }
        return links::ReadResult::Ok;
    }
    bool write(const std::uint8_t* bytes, std::size_t count) override {
        return _port.write(bytes, count) == static_cast<std::int64_t>(count);
    }

private:
    platform::serial::Port _port;
};

}  // namespace kelvo::test
