#include "kernel/util/number_text.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>

#include "kernel/util/format.h"
#include "kernel/util/to_int.h"
#include "platform/clock.h"

namespace util {

namespace {

constexpr int kMaxWidth = 10;
constexpr int kMaxPrecision = 10;
constexpr int kMaxTimePrecision = 9;
constexpr std::int64_t kTimestampOrigin = 964000111;  // s after 1970-01-01 00:00 UTC

}  // namespace

std::int64_t round(double x) {
    return toInt<std::int64_t>(std::floor(x + 0.5));
}

double clampDouble(double x, double low, double high) {
    if (x < low) return low;
    if (x <= high) return x;
    return high;
}

bool inTolerance(double a, double b, double tolerance, bool strict) {
    if (strict) return a + tolerance > b && a - tolerance < b;
    return a + tolerance >= b && a - tolerance <= b;
}

std::string floatToString(double value, int width, int precision, bool left) {
    clamp(width, 1, kMaxWidth);
    clamp(precision, 0, kMaxPrecision);
    return left ? format("%-*.*f", width, precision, value) : format("%*.*f", width, precision, value);
}

std::string speedToString(double speed, int width, int precision, bool left) {
    return floatToString(speed * kMsToKmh, width, precision, left);
}

std::string distanceToKmString(double distance, int width, int precision, bool left) {
    return floatToString(distance * 0.001, width, precision, left);
}

std::string msecToString(double value, int width, int precision, bool left) {
    return floatToString(value * 0.001, width, precision, left);
}

std::string fractionToString(double value) {
    if (value == 1.0) return "1.0";
    // Rounded to hundredths before the cases are chosen, so that 0.996 is "1.0" and 0.096 ".10", not ".100", ".010".
    const std::int64_t hundredths = round(value * 100);
    if (hundredths == 100) return "1.0";
    const auto shown = static_cast<double>(hundredths);
    if (hundredths < 10) return ".0" + floatToString(shown, 1, 0, false);
    return "." + floatToString(shown, 2, 0, false);
}

std::string signedTimeToString(double value, int precision, bool plus, bool withSeconds, bool wrap) {
    clamp(precision, 0, kMaxTimePrecision);
    double a = std::fabs(value);
    if (precision == 0) a += 0.01;
    if (!withSeconds) a += 30.0;  // rounds to the nearest minute
    double whole = 0;
    const double fraction = std::modf(a, &whole);
    const std::int64_t s = toInt<std::int64_t>(whole);
    std::int64_t hours = s / 3600;
    std::int64_t minutes = (s % 3600) / 60;
    double seconds = static_cast<double>(s % 60) + fraction;

    const int secondsWidth = precision > 0 ? precision + 3 : 2;
    std::string secondsText;
    if (withSeconds) {
        secondsText = format("%0*.*f", secondsWidth, precision, seconds);
        if (std::strtod(secondsText.c_str(), nullptr) >= 60.0) {  // 59.7 s must not read "00:00:60"
            seconds = 0.0;
            if (++minutes == 60) {
                minutes = 0;
                ++hours;
            }
            secondsText = format("%0*.*f", secondsWidth, precision, seconds);
        }
    }
    if (wrap && hours >= 24) hours %= 24;
    const int hoursWidth = std::max(2, static_cast<int>(std::to_string(hours).size()));
    const char* sign = value < 0 ? "-" : plus ? "+" : "";
    if (withSeconds)
        return format("%s%0*" PRId64 ":%02" PRId64 ":%s", sign, hoursWidth, hours, minutes, secondsText.c_str());
    return format("%s%0*" PRId64 ":%02" PRId64, sign, hoursWidth, hours, minutes);
}

std::string elapsedToString(double laterMs, double earlierMs) {
    const std::int64_t d = toInt<std::int64_t>(laterMs - earlierMs);
    // The sign goes in front once: the tenths of a negative difference are not "-1.-2".
    const std::int64_t magnitude = d < 0 ? -d : d;
    return format("%s%" PRId64 ".%" PRId64, d < 0 ? "-" : "", magnitude / 1000, (magnitude / 100) % 10);
}

double msTimestamp() {
    std::int64_t seconds = 0;
    platform::LocalTime now{};
    do {  // the seconds and the milliseconds of one and the same second
        seconds = platform::calendarSeconds();
        now = platform::localTime();
    } while (platform::calendarSeconds() != seconds);
    return static_cast<double>((seconds - kTimestampOrigin) * 1000 + now.millisecond);
}

std::string Hms::toString() const {
    return format("%02d:%02d:%02d", hours, minutes, seconds);
}
std::string Hms::hmToString() const {
    return format("%02d:%02d", hours, minutes);
}
std::string Hms::msToString() const {
    return format("%02d:%02d", minutes, seconds);
}

double Hms::toSeconds() const {
    return ((static_cast<double>(hours) * 60 + minutes) * 60 + seconds) + static_cast<double>(days) * 86400;
}

std::ostream& printTime(std::ostream& out, const Hms& time) {
    return out << time.toString();
}

std::istream& readHms(std::istream& in, Hms& time) {
    std::int32_t h = 0, m = 0, s = 0;
    char separator = 0;
    if (in >> h >> separator >> m >> separator >> s) {
        time.hours = h;
        time.minutes = m;
        time.seconds = s;
    }
    return in;
}

}  // namespace util
