#pragma once
/// A dynamic speed limit for a test, written with the names of its fields: those not named keep the values the
/// record's own default constructor gives, whatever route is loaded.
#include <cstdint>

#include "storage/records/dyn_vel_lim.h"

namespace kelvo::test {

/// The record's fields in its order, each defaulting to the value of a new record.
struct DynLimitFields {
    using Record = storage::vlims::DinamicVelLimElem;
    std::int32_t beginKm = Record().beginKm;
    std::int32_t beginPk = Record().beginPk;
    std::int32_t endKm = Record().endKm;
    std::int32_t endPk = Record().endPk;
    double begin = Record().begin;  ///< m
    double end = Record().end;      ///< m
    double v = Record().v;          ///< m/s
    std::int32_t spare = Record().spare;
    std::int32_t kind = Record().kind;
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
    d.spare = f.spare;
    d.kind = f.kind;
    return d;
}

}  // namespace kelvo::test
