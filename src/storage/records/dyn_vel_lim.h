#pragma once
/// A dynamic (temporary) speed limit as the host, the driver and the cab-signal logic hand it in: its ends as
/// kilometre/picket positions and as route coordinates, its speed and its kind. A plain value.
#include <cstdint>

namespace storage::vlims {

/// An aggregate: `{.begin = 1000, .end = 2000, .v = kmh(40)}` with the positions of its ends filled by the caller.
struct DinamicVelLimElem {
    /// Kinds 0..3 belong to the cab-signal logic, which removes and re-creates them as a group; 4 is every other limit.
    static constexpr std::int32_t kOtherKind = 4;

    std::int32_t beginKm = 0;
    std::int32_t beginPk = 0;
    std::int32_t endKm = 1;
    std::int32_t endPk = 1;
    double begin = 0.0;  ///< m
    double end = 0.0;    ///< m
    double v = 0.0;      ///< m/s
    std::int32_t kind = kOtherKind;
};

}  // namespace storage::vlims
