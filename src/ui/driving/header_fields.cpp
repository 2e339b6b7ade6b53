#include "ui/driving/header_fields.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "kernel/util/number_text.h"

namespace ui {

namespace {
constexpr double kHandWrittenBelow = 1e9;  // km/h: beyond it (and for NaN and infinities) the formatter writes
constexpr std::size_t kSpeedWidth = 4;     // columns
}  // namespace

void appendSpeedText(std::string& out, double speed) {
    appendKmhText(out, speed * util::kMsToKmh);
}

void appendKmhText(std::string& out, double kmh) {
    const double a = std::fabs(kmh);
    if (!(a < kHandWrittenBelow)) {
        out += util::floatToString(kmh, static_cast<int>(kSpeedWidth), 1, true);
        return;
    }
    // Ten times the value, exactly, as s + e: 8a and 2a are exact, their sum's rounding error comes from the two-sum.
    const double eight = a * 8.0;
    const double two = a * 2.0;
    const double s = eight + two;
    const double twoPart = s - eight;
    const double e = (eight - (s - twoPart)) + (two - twoPart);
    double tenths = std::floor(s);
    const double fraction = s - tenths;  // exact: s is far below 2^52
    // Above or below one half s + e lies on the same side as s; exactly at one half the error decides, and a true tie
    // goes to the even neighbour, as the formatter rounds.
    const bool up = fraction > 0.5 || (fraction == 0.5 && (e > 0.0 || (e == 0.0 && std::fmod(tenths, 2.0) != 0.0)));
    if (up) tenths += 1.0;
    const auto n = static_cast<std::int64_t>(tenths);
    char text[32];
    char* end = text;
    if (std::signbit(kmh)) *end++ = '-';
    end = std::to_chars(end, text + sizeof text, n / 10).ptr;
    *end++ = '.';
    *end++ = static_cast<char>('0' + n % 10);
    const auto size = static_cast<std::size_t>(end - text);
    out.append(text, size);
    if (size < kSpeedWidth) out.append(kSpeedWidth - size, ' ');
}

KmPicketText::KmPicketText(const storage::KmPiket& position) {
    if (!position.valid) {
        constexpr std::string_view kBad = "xxx.xx";
        kBad.copy(_text, kBad.size());
        _size = kBad.size();
        return;
    }
    char* end = std::to_chars(_text, _text + sizeof _text, position.km).ptr;
    *end++ = '.';
    end = std::to_chars(end, _text + sizeof _text, position.pk).ptr;
    _size = static_cast<std::size_t>(end - _text);
}

}  // namespace ui
