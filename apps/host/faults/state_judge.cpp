#include "host/faults/state_judge.h"

#include <cmath>
#include <fmt/format.h>

namespace host::faults {
namespace {

/// N: no command of the locomotive's traction or of the train's brakes comes near these.
constexpr double kMostTraction = 2.0e6;
constexpr double kMostBrake = 2.0e7;

}  // namespace

void StateJudge::everyStep(const TraceSample& s) {
    const bool finite = std::isfinite(s.x) && std::isfinite(s.v) && std::isfinite(s.traction) && std::isfinite(s.brake);
    if (!finite || s.traction < 0.0 || s.traction > kMostTraction || s.brake < 0.0 || s.brake > kMostBrake)
        _trip.breaks("state", fmt::format("x {} m, v {} m/s, traction {} N, brake {} N at {:.1f} s", s.x, s.v,
                                          s.traction, s.brake, s.t));
}

}  // namespace host::faults
