#pragma once
/// The scaled integers in which the units' values travel, and what every unit's source file shares: the log stream
/// of category "rt" and the two managers. A value is scaled to its step and rounded as the partner rounds it (plus
/// 0.5, then down or toward zero, as each field says); every conversion goes through the checked one, so that a value
/// that is not a number travels as 0 and an infinite one at the field's limit.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kernel/logs/log_stream.h"
#include "kernel/util/to_int.h"
#include "links/sync/sync_managers.h"
#include "rt/messages/cmd_id.h"

namespace links::wire {

inline logs::CLogStream& log() {
    return logs::get(logs::Rt);
}

inline CSyncSendMgr& sendMgr() {
    return CSyncSendMgr::instance();
}

inline CSyncRecvMgr& recvMgr() {
    return CSyncRecvMgr::instance();
}

constexpr int id(rt::Cmd code) {
    return static_cast<int>(code);
}

/// floor(scaled + 0.5).
inline std::int64_t nearest(double scaled) {
    return util::toInt<std::int64_t>(std::floor(scaled + 0.5));
}

/// floor(scaled + 0.5) within lo ... hi.
inline int nearestIn(double scaled, int lo, int hi) {
    return static_cast<int>(std::clamp<std::int64_t>(nearest(scaled), lo, hi));
}

/// The low 8 bits of floor(scaled + 0.5).
inline std::uint8_t nearestLowByte(double scaled) {
    return static_cast<std::uint8_t>(nearest(scaled) & 0xFF);
}

}  // namespace links::wire
