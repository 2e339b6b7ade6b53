#pragma once
/// The packing of the tail-unit trip record's bit fields, shared by the device base and the device classes.
#include <cmath>
#include <cstdint>

#include "kernel/util/to_int.h"

namespace driver::bhv {

/// Whole units, halves up; the fields keep only their low bits.
inline int recordUnits(double value, double unit) {
    return util::toInt<int>(std::floor(value / unit + 0.5));
}

/// Clears the bits of `mask` in a byte and or-s in `value` shifted to them: the other bits keep what others wrote.
inline void putField(std::uint8_t& byte, int shift, int mask, int value) {
    byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | ((value & mask) << shift));
}

}  // namespace driver::bhv
