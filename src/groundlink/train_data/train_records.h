#pragma once
/// The measures in which the received composition is compared with the train model's: whole conventional cars of a
/// length in metres and the weight difference in kilograms. The records themselves are declared with the ground
/// link's calls (facades/groundlink.h).
#include <cstdint>

namespace groundlink {

/// One conventional car, m.
constexpr double kConventionalCar = 14.0;

/// The whole conventional cars of a length in metres: rounded half up.
std::int64_t wholeCars(double metres);
/// |tonnes × 1000 − kilograms|, cut to an integer.
std::int64_t weightDifference(double tonnes, double kilograms);

}  // namespace groundlink
