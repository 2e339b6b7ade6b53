#pragma once
// The line on which the tests of the limit in force drive: 80 km/h, falling to 40 km/h at 5000 m, where the driver may
// set an operating limit that holds everywhere at once; a limit set under the train is given a service braking of
// 0.25 m/s², stated for these tests.
#include <algorithm>
#include <optional>

namespace host {

struct LineWithLimits {
    static constexpr double kRouteLimitFalls = 5000.0;    // m
    static constexpr double kServiceDeceleration = 0.25;  // m/s²
    std::optional<double> operating;                      ///< km/h

    /// m/s, the limit in force at `at` m.
    std::optional<double> limitAt(double at) const {
        const double route = at < kRouteLimitFalls ? 80.0 : 40.0;
        return std::min(route, operating.value_or(route)) / 3.6;
    }
    /// m that the braking from `from` to `to` m/s needs.
    static double brakingDistance(double /*x*/, double from, double to) {
        return (from * from - to * to) / (2.0 * kServiceDeceleration);
    }
};

}  // namespace host
