#pragma once
/// A point of a motion: coordinate and velocity, and with the time. Plain values.
#include <iosfwd>

namespace si {

struct xv {
    double x = 0.0;  ///< m
    double v = 0.0;  ///< m/s
};

struct xvt {
    double x = 0.0;  ///< m
    double v = 0.0;  ///< m/s
    double t = 0.0;  ///< s
};

/// The coordinate truncated to whole metres, ",", and the speed in km/h with one decimal ("%d,%3.1f").
std::ostream& operator<<(std::ostream& out, const xv& p);

}  // namespace si
