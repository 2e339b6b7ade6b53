#pragma once
/// A dynamic (temporary) speed limit as the host, the driver and the cab-signal logic hand it in: its ends as
/// kilometre/picket positions and as route coordinates, its speed and its kind. A plain value, laid out as hosts build
/// it: the four positions, the two coordinates, the speed, a spare word (0) and the kind.
#include <cstdint>

#include "kelvo/api.h"

namespace storage::vlims {

struct KELVO_API DinamicVelLimElem {
    /// Kinds 0..3 belong to the cab-signal logic, which removes and re-creates them as a group; 4 is every other limit.
    static constexpr std::int32_t kOtherKind = 4;

    /// Kilometre 0, picket 0 to kilometre 1, picket 1, at 0 m and 0 m/s, of kind 4.
    DinamicVelLimElem();
    /// Of kind 4 from begin to end (m) at v (m/s), the ends placed by the current route's kilometrage (the end 0.1 m
    /// inside the limit); kilometre 0, picket 0 without a route.
    DinamicVelLimElem(double begin, double end, double v);

    std::int32_t beginKm = 0;
    std::int32_t beginPk = 0;
    std::int32_t endKm = 1;
    std::int32_t endPk = 1;
    double begin = 0.0;  ///< m
    double end = 0.0;    ///< m
    double v = 0.0;      ///< m/s
    std::int32_t spare = 0;
    std::int32_t kind = kOtherKind;
};

}  // namespace storage::vlims
