#pragma once
/// Speed factors of the route's serial forms: records hold m/s, the binary and text forms km/h. The factor to km/h is
/// the double just below 3.6, which every stored route was written with; a form that used 3.6 would read back other
/// speed codes.
namespace storage::units {

constexpr double kMsToKmh = 3.5999999999999996;
constexpr double kKmhToMs = 0.2777777777777778;

/// m/s of 1, 5, 10 and 20 km/h, as the binary form scales speed fields.
constexpr double kKmh1 = 0.2777777777777778;
constexpr double kKmh5 = 1.3888888888888888;
constexpr double kKmh10 = 2.7777777777777777;
constexpr double kKmh20 = 5.555555555555555;

/// A brake-check place brings the train 3 m/s below the speed at which its test starts.
constexpr double kBrakeCheckDrop = 3.0;  // m/s

}  // namespace storage::units
