#pragma once
/// Unsigned fields of the message bodies on a bit stream: the low `bits` bits of a value, least significant first.
#include <cstdint>

#include "kernel/util/bitstream.h"

namespace rt::bits {

inline void put(util::bitstream& stream, std::uint32_t value, std::uint32_t bits) {
    stream.write(&value, bits);
}

inline std::uint32_t take(util::bitstream& stream, std::uint32_t bits) {
    std::uint32_t value = 0;
    stream.read(&value, bits);
    return value;
}

inline void putFlag(util::bitstream& stream, bool flag) {
    put(stream, flag ? 1 : 0, 1);
}

inline bool takeFlag(util::bitstream& stream) {
    return take(stream, 1) != 0;
}

/// Bits that the layout keeps zero: written as 0, passed over (but checked against the body's end) when read.
inline void putZero(util::bitstream& stream, std::uint32_t bits) {
    put(stream, 0, bits);
}

inline void skip(util::bitstream& stream, std::uint32_t bits) {
    take(stream, bits);
}

}  // namespace rt::bits
