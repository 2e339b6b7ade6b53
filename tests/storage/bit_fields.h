#pragma once
// A bit stream over its own zeroed buffer, for the tests of the binary forms.
#include <cstdint>
#include <vector>

#include "kernel/util/bitstream.h"

namespace storage::test {

struct BitBuffer {
    explicit BitBuffer(std::size_t capacity = 4096) : bytes(capacity, 0) {
        stream.buffer = this->bytes.data();
        stream.size = static_cast<std::uint32_t>(capacity);
    }
    /// A stream positioned at the start of what was written, limited to the bytes written.
    util::bitstream reader() {
        util::bitstream r;
        r.buffer = bytes.data();
        r.size = stream.filledBytes();
        return r;
    }
    std::vector<std::uint8_t> bytes;
    util::bitstream stream;
};

}  // namespace storage::test
