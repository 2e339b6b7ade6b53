#pragma once
/// Codes and units shared by the incremental record forms: sector and limit lengths in units of 1, 10, 50 or 200 m,
/// speeds in units of 1, 5, 10 or 20 km/h. Internal to the record classes.
#include <cstdint>

#include "storage/forms/bit_codec.h"
#include "storage/records/units.h"

namespace storage::inc {

/// A value is a multiple of m when its integer leaves no remainder; 0 and negative multiples count.
constexpr bool multipleOf(std::int64_t value, std::int64_t m) {
    return value % m == 0;
}

/// Length code of a sector or limit of whole length L (m): 3 for multiples of 200, 2 of 50, 1 of 10, else 0.
int lengthCode(std::int32_t length);
/// m per length unit; `error` names the table when the code is outside 0..3.
double lengthUnit(int code, const char* error);

/// Speed code of a speed in whole km/h: 3 for multiples of 20, 2 of 10, 1 of 5, else 0.
int speedCode(std::int32_t kmh);
/// m/s per speed unit of codes 0..3 (1, 5, 10, 20 km/h); "Invalid vlim unit code" otherwise.
double speedUnit(int code);

/// Whole km/h of a speed in m/s, rounded.
inline std::int32_t kmh(double v) {
    return truncToInt32(v * units::kMsToKmh + 0.5);
}

/// The coordinate that a reader rebuilds from a whole-metre step against the rebuilt previous coordinate.
inline double rebuiltStep(double x, double prev) {
    return prev + truncToInt32(x - prev);
}

}  // namespace storage::inc
