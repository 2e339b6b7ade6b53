/*
 * Converts between calendar dates, Julian day numbers and milliseconds since midnight, and
 * compares, prints and reads time stamps. The setters check their input and store an invalid
 * marker when they refuse it, whereas `dateToDayNumber` computes without a check, so its callers
 * validate first. Date arithmetic is done on day numbers, where the next day is simply one more,
 * and `dayNumberToDate` turns them back into dates for printing.
 */
#include "kernel/time/calendar.h"

#include <cstdlib>
#include <fmt/format.h>
#include <istream>
#include <ostream>
#include <tuple>

#include "kernel/time/clock.h"

namespace datetime {

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool isValidDate(int year, int month, int day) {
    if (year <= 99) {
        // `dateToDayNumber` expands two-digit years by the same rule (5 becomes 2005), and the two
        // must agree.
        year += 2000;
    } else if (year < 1752 || (year == 1752 && (month < 9 || (month == 9 && day < 14)))) {
        return false;  // before the calendar reform the day numbers mean another calendar
    }
    if (day < 1 || month < 1 || month > 12) return false;
    static constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Settled before the table is used, as that gives February 28 days.
    if (month == 2 && day == 29) return isLeapYear(year);
    return day <= kMonthLength[month - 1];
}

bool isValidTime(int hour, int minute, int second, int millisecond) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 && millisecond >= 0 &&
           millisecond < 1000;
}

std::uint32_t todayJulianDay() {
    const platform::LocalTime now = platform::localTime();
    if (!isValidDate(now.year, now.month, now.day)) return kInvalidDay;
    return os::dateToDayNumber(now.year, now.month, now.day);
}

bool CSTime::setHMS(int hour, int minute, int second, int millisecond) {
    if (!isValidTime(hour, minute, second, millisecond)) {
        _ms = kInvalidTime;
        return false;
    }
    // For example, 01:02:03.004 becomes 3723004.
    _ms = static_cast<std::uint32_t>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond);
    return true;
}

void CSTime::addMilliseconds(std::int64_t ms) {
    // Wraps within the day and drops the carry. The remainder keeps the sign of a negative sum, so
    // a day is added back: 1000 ms less 2000 gives -1000, which becomes 23:59:59.
    std::int64_t t = (static_cast<std::int64_t>(_ms) + ms) % kMsPerDay;
    if (t < 0) t += kMsPerDay;
    _ms = static_cast<std::uint32_t>(t);
}

bool CSDate::set(int year, int month, int day) {
    const bool valid = isValidDate(year, month, day);
    _day = valid ? os::dateToDayNumber(year, month, day) : kInvalidDay;
    return valid;
}

// Starts at noon on 1 January 2002.
CSDateTime::CSDateTime() : day(os::dateToDayNumber(2002, 1, 1)), milliseconds(43200000) {}
CSDateTime::CSDateTime(std::uint32_t dayNumber, std::uint32_t ms) : day(dayNumber), milliseconds(ms) {}

CSDateTime CSDateTime::now() {
    return os::currentDateTime();
}

// Changes the day alone; the time of day stays as it was.
bool CSDateTime::setDate(int year, int month, int dayOfMonth) {
    CSDate date;
    const bool valid = date.set(year, month, dayOfMonth);
    day = date.dayNumber();
    return valid;
}

STimeStamp fromSystemTime(const platform::LocalTime& time) {
    return {time.day, time.month, time.year, time.hour, time.minute, time.second};
}

std::ostream& operator<<(std::ostream& out, const CSDateTime& value) {
    return out << os::dateToString(value.day) << ' ' << os::timeToString(value.milliseconds);
}

}  // namespace datetime

namespace os {

// Counts the year from March, so that the leap day comes last and January and February belong to
// the year before. The terms add the days of whole centuries, of the years within the century and
// of the months since March. For 1 January 2002, m is 10 and y is 2001: 730485 + 365 + 306 + 1 +
// 1721119 = 2452276.
std::uint32_t dateToDayNumber(int year, int month, int day) {
    std::int64_t y = year <= 99 ? year + 2000 : year;
    std::int64_t m;
    if (month > 2) {
        m = month - 3;
    } else {
        m = month + 9;
        --y;
    }
    const std::int64_t c = y / 100;
    const std::int64_t ya = y - 100 * c;
    return static_cast<std::uint32_t>((146097 * c) / 4 + (1461 * ya) / 4 + (153 * m + 2) / 5 + day + 1721119);
}

void dayNumberToDate(std::uint32_t dayNumber, int& year, int& month, int& day) {
    // Inverts `dateToDayNumber`: 6884477 is 4 * 1721119 + 1, which takes its offset out again.
    // Century, year, month and day are then peeled off in turn.
    std::int64_t j = 4 * static_cast<std::int64_t>(dayNumber) - 6884477;
    const std::int64_t y = j / 146097;
    j = 4 * ((j - 146097 * y) / 4);
    const std::int64_t ya = (j + 3) / 1461;
    std::int64_t yr = 100 * y + ya;
    const std::int64_t d5 = 5 * ((j - 1461 * ya + 7) / 4);
    std::int64_t mo = (d5 - 3) / 153;
    const std::int64_t dd = (d5 - 153 * mo + 2) / 5;
    // Months still count from March as 0 here, so 10 and 11 are January and February of the next
    // calendar year.
    if (mo >= 10) {
        mo -= 9;
        ++yr;
    } else {
        mo += 3;
    }
    year = static_cast<int>(yr);
    month = static_cast<int>(mo);
    day = static_cast<int>(dd);
}

datetime::CSDateTime currentDateTime() {
    constexpr std::uint32_t kOneMinute = 60000;  // ms
    datetime::CSDateTime result(datetime::todayJulianDay(), splitDayTime());
    // Midnight may pass after the day is read and before the time is. A time in the first minute
    // hints at that, so the day is read again; otherwise the result would lie a day back.
    if (result.milliseconds < kOneMinute) result.day = datetime::todayJulianDay();
    return result;
}

datetime::CSDateTime normalizeDateTime(const datetime::CSDateTime& value, std::int32_t seconds) {
    constexpr std::int64_t kDay = datetime::kMsPerDay;
    const std::int64_t sign = seconds < 0 ? -1 : 1;
    // Whole days are split off by magnitude and the sign is applied afterwards. The 64-bit type
    // also holds the magnitude of the smallest 32-bit value.
    std::int64_t s = std::llabs(seconds);
    std::int64_t day = value.day;
    if (s >= 86400) {
        day += sign * (s / 86400);
        s %= 86400;
    }
    std::int64_t ms = static_cast<std::int64_t>(value.milliseconds) + sign * 1000 * s;
    if (ms < 0) {
        // Borrows days, rounding up: 1000 ms less 2 seconds is -1000, which takes one day and
        // leaves 23:59:59. Exactly one day below zero would leave 0, not a full day.
        day -= (kDay - 1 - ms) / kDay;
        ms = kDay - 1 - ((kDay - 1 - ms) % kDay);
    } else if (ms >= kDay) {
        day += ms / kDay;
        ms %= kDay;
    }
    return {static_cast<std::uint32_t>(day), static_cast<std::uint32_t>(ms)};
}

namespace {

int lastDayOfMonth(int month, int year) {
    switch (month) {
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            return datetime::isLeapYear(year) ? 29 : 28;
        default:
            return 31;
    }
}

bool isNextDay(const datetime::STimeStamp& a, const datetime::STimeStamp& b) {
    if (a.year == b.year && a.month == b.month) return b.day == a.day + 1;
    // At a month's end the leap year counts: 28 February to 1 March is one day in 2023 but not in
    // 2024.
    if (a.year == b.year && b.month == a.month + 1) return b.day == 1 && a.day == lastDayOfMonth(a.month, a.year);
    return b.year == a.year + 1 && a.month == 12 && a.day == 31 && b.month == 1 && b.day == 1;
}

std::string twoDigits(int v) {
    return v < 10 ? fmt::format("0{}", v) : fmt::format("{}", v);
}

}  // namespace

bool isOver3Hours(const datetime::STimeStamp& a, const datetime::STimeStamp& b) {
    // Compares the hour fields and ignores minutes: 10:59 to 14:00 counts as 4.
    if (a.year == b.year && a.month == b.month && a.day == b.day) return b.hour - a.hour > 3;
    if (isNextDay(a, b)) return !(b.hour <= 1 && b.hour >= 0 && a.hour >= 22 && a.hour <= 23);
    return true;
}

bool isSameOrLater(const datetime::STimeStamp& a, const datetime::STimeStamp& b) {
    const auto key = [](const datetime::STimeStamp& s) {
        // The tuple holds references into `a` and `b`, so the lambda must take its argument by
        // reference; a copy would be gone before the comparison.
        return std::tie(s.year, s.month, s.day, s.hour, s.minute, s.second);
    };
    return key(a) >= key(b);
}

std::string dateToString(std::uint32_t dayNumber) {
    return dateToString(dayNumber, 0);
}

std::string dateToString(std::uint32_t dayNumber, int style) {
    int year, month, day;
    dayNumberToDate(dayNumber, year, month, day);
    switch (style) {
        case 0:
            return fmt::format("{:02}.{:02}.{}", day, month, year);
        case 1:
            return fmt::format("{:02}{:02}{:02}", day, month, year % 2000);
        default:
            return kConversionError;
    }
}

std::string timeToString(std::uint32_t ms) {
    // Drops the milliseconds, without rounding: 3723004 prints as 01:02:03.
    return fmt::format("{:02}:{:02}:{:02}", ms / 3600000, ms % 3600000 / 60000, ms % 60000 / 1000);
}

std::ostream& dateTimeToString(std::ostream& out, const datetime::STimeStamp& stamp) {
    return out << twoDigits(stamp.day) << '/' << twoDigits(stamp.month) << '/' << stamp.year << ' '
               << twoDigits(stamp.hour) << ':' << twoDigits(stamp.minute) << ':' << twoDigits(stamp.second);
}

std::string dateTimeToShortString(const datetime::STimeStamp& stamp) {
    return fmt::format("{}/{}/{} {}:{}", twoDigits(stamp.day), twoDigits(stamp.month), stamp.year,
                       twoDigits(stamp.hour), twoDigits(stamp.minute));
}

std::string hmsToString(const datetime::STimeStamp& stamp) {
    return fmt::format("{:02}:{:02}:{:02}", stamp.hour, stamp.minute, stamp.second);
}

// Accepts any non-space character as a separator, so the output of `dateTimeToString` reads back.
// The stream's state tells whether it succeeded; after a failure, fields read earlier keep their
// new values.
std::istream& readDateTime(std::istream& in, datetime::STimeStamp& stamp) {
    char separator;
    return in >> stamp.day >> separator >> stamp.month >> separator >> stamp.year >> stamp.hour >> separator >>
           stamp.minute >> separator >> stamp.second;
}

}  // namespace os
