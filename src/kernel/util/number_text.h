#pragma once
/// The number, speed and time texts of the screens, logs and settings files. Their exact output (widths, rounding,
/// signs) is what the driver sees. Numbers are written in the "C" locale. No state: any thread.
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <sstream>
#include <string>

namespace util {

/// m/s to km/h: the reciprocal of the double nearest 1/3.6, which is the system's km/h-to-m/s factor; it lies one unit
/// in the last place below the double nearest 3.6, and stored texts were written with it.
constexpr double kMsToKmh = 3.5999999999999996;

/// floor(x + 0.5) as an integer (saturating).
std::int64_t round(double x);
/// Sets `value` to `low` below it, to `high` above it. @return the previous value
template <std::integral T>
T clamp(T& value, T low, T high) {
    const T previous = value;
    if (value < low)
        value = low;
    else if (value > high)
        value = high;
    return previous;
}
/// low below low, x up to high, otherwise high (a NaN gives high).
double clampDouble(double x, double low, double high);
/// Whether b lies in a ± tolerance: closed, or open when `strict`; false with a NaN.
bool inTolerance(double a, double b, double tolerance, bool strict);

/// Fixed notation with at least `width` characters (clamped to 1..10) and `precision` decimals (0..10), right- or
/// left-aligned; a longer value is written whole.
std::string floatToString(double value, int width, int precision, bool left);
/// A speed in m/s as km/h text.
std::string speedToString(double speed, int width = 4, int precision = 1, bool left = false);
/// A distance in m as km text.
std::string distanceToKmString(double distance, int width, int precision, bool left);
/// A value in milliseconds (or any thousandths) as text of the value x 0.001.
std::string msecToString(double value, int width = 1, int precision = 3, bool left = false);
/// Hundredths of a fraction: "1.0" for 1, ".05" for 0.05, ".25" for 0.25 (rounded to hundredths first).
std::string fractionToString(double value);

/// Seconds as a signed "hh:mm" or "hh:mm:ss[.s...]". Without seconds the minutes are rounded; the seconds field is
/// rounded to `precision` decimals (0..9), carrying into the minutes when it reaches 60. `wrap` takes the hours
/// modulo 24. The hours have at least two digits; "-" below 0, "+" with `plus` otherwise.
std::string signedTimeToString(double seconds, int precision, bool plus, bool withSeconds, bool wrap);
/// The difference of two millisecond times as whole seconds and tenths ("1.2" for 1234 ms; "-0.9" for -999 ms).
std::string elapsedToString(double laterMs, double earlierMs);
/// Calendar time in milliseconds since 964000111 s after 1970-01-01 00:00 UTC.
double msTimestamp();

/// A time of hours, minutes, seconds and days.
struct Hms {
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t days = 0;

    std::string toString() const;    ///< "hh:mm:ss"
    std::string hmToString() const;  ///< "hh:mm"
    std::string msToString() const;  ///< "mm:ss" of minutes and seconds
    double toSeconds() const;        ///< days included
};
std::ostream& printTime(std::ostream& out, const Hms& time);
/// Reads hours, one separator character, minutes, one separator, seconds (white space skipped before numbers).
std::istream& readHms(std::istream& in, Hms& time);

/// The value's text by its stream insertion, with the stream's defaults (six significant digits for a double), or
/// "Error to string conversion!!!" when the stream fails.
template <class T>
std::string toString(const T& value) {
    std::ostringstream out;
    out << value;
    if (out.fail()) return "Error to string conversion!!!";
    return out.str();
}

}  // namespace util
