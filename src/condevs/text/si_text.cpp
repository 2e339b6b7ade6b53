/*
 * Divides a force or a pressure by its unit factor and leaves the formatting to
 * util::floatToString, so 250000 N comes out as 250 and 500000 Pa as 5, with no unit name added.
 */
#include "condevs/text/si_text.h"

#include "kernel/util/number_text.h"

namespace si {

namespace {
constexpr double kNewtonsPerKilonewton = 1000.0;
constexpr double kPascalsPerAtm = 100000.0;
}  // namespace

std::string asString(double value, int width, int precision, bool left) {
    return util::floatToString(value, width, precision, left);
}

std::string asString_kN(double force, int width, int precision, bool left) {
    return util::floatToString(force / kNewtonsPerKilonewton, width, precision, left);
}

std::string asString_atm(double pressure, int width, int precision, bool left) {
    return util::floatToString(pressure / kPascalsPerAtm, width, precision, left);
}

}  // namespace si
