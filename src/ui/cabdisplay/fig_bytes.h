#pragma once
// Field writers of the display picture's records: little-endian, doubles through the checked conversion, signed
// fields in two's complement, unsigned ones held to their range.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kernel/util/to_int.h"

namespace ui {

inline void put16(std::uint8_t* p, int value) {
    const auto u = static_cast<std::uint16_t>(value);
    p[0] = static_cast<std::uint8_t>(u & 0xFF);
    p[1] = static_cast<std::uint8_t>(u >> 8);
}
inline std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
/// Truncated, held to 0..255.
inline std::uint8_t toByte(double value) {
    return static_cast<std::uint8_t>(std::clamp(util::toInt<std::int32_t>(value), 0, 255));
}
/// A speed, m/s, as a byte of km/h rounded to the nearest.
inline std::uint8_t kmhByte(double v) {
    return toByte(std::floor(v / (1.0 / 3.6) + 0.5));
}

}  // namespace ui
