#pragma once
/// Values kept in SI as the texts the driver sees: as they are, forces in kN and pressures in atm (1 atm = 100000 Pa).
/// Width (1..10) is a minimum and precision (0..10) the number of decimals, both clamped; `left` aligns left.
#include <string>

namespace si {
std::string asString(double value, int width, int precision, bool left);
/// @param force  N
std::string asString_kN(double force, int width, int precision, bool left);
/// @param pressure  Pa
std::string asString_atm(double pressure, int width, int precision, bool left);
}  // namespace si
