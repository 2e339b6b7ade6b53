#pragma once
/// The one checked conversion of a double to an integer type. A plain cast of a double outside the target's range is
/// undefined behaviour, and the system uses infinities on purpose (an unlimited distance, no speed limit), so every
/// double that becomes an integer goes through here.
#include <cmath>
#include <concepts>
#include <limits>

namespace util {

/// Truncates toward zero, as a cast does; values beyond the type's range (infinities included) saturate at its
/// limits, and NaN gives 0. Round first (`util::round`) where the nearest integer is wanted.
template <std::integral T>
constexpr T toInt(double value) {
    using Limits = std::numeric_limits<T>;
    if (std::isnan(value)) return 0;
    // The bounds are powers of two (or 0), so they are exact doubles; max() itself may not be.
    constexpr double kAboveMax = static_cast<double>(Limits::max() / 2 + 1) * 2.0;
    constexpr double kMin = static_cast<double>(Limits::min());
    if (value >= kAboveMax) return Limits::max();
    if (value <= kMin) return Limits::min();
    return static_cast<T>(value);
}

}  // namespace util
