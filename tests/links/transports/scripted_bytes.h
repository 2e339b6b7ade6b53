#pragma once
// Bytes that a test puts on a link's line: each read takes the next ones; a read past the end times out with what
// was there.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "links/transports/link_base.h"
#include "links/transports/serial_frames.h"

namespace kelvo::test {

class ScriptedBytes final : public links::ByteSource {
public:
    void add(const std::vector<std::uint8_t>& bytes) { _bytes.insert(_bytes.end(), bytes.begin(), bytes.end()); }
    /// Adds the bytes with their checksum.
    void addFrame(std::vector<std::uint8_t> frame) {
        links::appendCrc(frame);
        add(frame);
    }
    links::ReadResult read(std::uint8_t* into, std::uint32_t count) override {
        const auto n = std::min<std::size_t>(count, _bytes.size() - _next);
        std::copy_n(_bytes.begin() + static_cast<std::ptrdiff_t>(_next), n, into);
        _next += n;
        return n == count ? links::ReadResult::Ok : links::ReadResult::Timeout;
    }
    std::size_t left() const { return _bytes.size() - _next; }

private:
    std::vector<std::uint8_t> _bytes;
    std::size_t _next = 0;
};

}  // namespace kelvo::test
