#pragma once
/// A dynamic speed limit for a test, written with the names of its fields: those not named keep a new record's
/// values (kilometre 0, picket 0 to kilometre 1, picket 1, kind 4), whatever route is loaded.
#include <cstdint>

#include "storage/records/dyn_vel_lim.h"

namespace kelvo::test {

struct DynLimitFields {
    std::int32_t beginKm = 0;
    std::int32_t beginPk = 0;
    std::int32_t endKm = 1;
    std::int32_t endPk = 1;
    double begin = 0.0;  ///< m
    double end = 0.0;    ///< m
    double v = 0.0;      ///< m/s
    std::int32_t kind = storage::vlims::DinamicVelLimElem::kOtherKind;
};

inline storage::vlims::DinamicVelLimElem dynLimit(const DynLimitFields& f) {
    storage::vlims::DinamicVelLimElem d;
    d.beginKm = f.beginKm;
    d.beginPk = f.beginPk;
    d.endKm = f.endKm;
    d.endPk = f.endPk;
    d.begin = f.begin;
    d.end = f.end;
    d.v = f.v;
    d.kind = f.kind;
    return d;
}

}  // namespace kelvo::test
