#pragma once
/// The calendar: Julian day numbers (day 2440588 is 1970-01-01), times of day in milliseconds, date-time records, and
/// the date and time texts of logs, screens and files. Integer arithmetic throughout. Invalid values are marked, not
/// thrown: day 2361221 for a date, 86400000 ms for a time of day.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "kelvo/api.h"
#include "platform/clock.h"

namespace datetime {

constexpr std::uint32_t kInvalidDay = 2361221;
constexpr std::uint32_t kInvalidTime = 86400000;  ///< ms
constexpr std::uint32_t kMsPerDay = 86400000;

/// A date-time record; all zero means that no time is set.
struct STimeStamp {
    std::int32_t day = 0;
    std::int32_t month = 0;
    std::int32_t year = 0;  ///< in full
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
};

bool isLeapYear(int year);
/// Years of 99 or less are 2000 on. Dates before 1752-09-14 are invalid.
bool isValidDate(int year, int month, int day);
bool isValidTime(int hour, int minute, int second, int millisecond);

/// Today's local calendar date as a day number (kInvalidDay when it is not a valid date).
std::uint32_t todayJulianDay();

/// A time of day, ms since midnight.
class CSTime {
public:
    CSTime() = default;
    explicit CSTime(std::uint32_t ms) : _ms(ms) {}
    /// @return false (and kInvalidTime stored) when a part is out of range
    bool setHMS(int hour, int minute, int second, int millisecond);
    /// Adds milliseconds modulo one day; a negative result is raised by whole days into [0, 86400000).
    void addMilliseconds(std::int64_t ms);
    void addSeconds(std::int64_t seconds) { addMilliseconds(seconds * 1000); }
    std::uint32_t ms() const { return _ms; }
    operator std::uint32_t() const { return _ms; }

private:
    std::uint32_t _ms = 0;
};

/// A date as a day number.
class CSDate {
public:
    CSDate() = default;
    /// The day number of the date, or kInvalidDay.
    CSDate(int day, int month, int year) { set(year, month, day); }
    /// @return false (and kInvalidDay stored) for an invalid date
    bool set(int year, int month, int day);
    std::uint32_t dayNumber() const { return _day; }

private:
    std::uint32_t _day = kInvalidDay;
};

/// A date and a time of day: {day number, ms since midnight}. A new one holds 2002-01-01 12:00:00.000.
struct KELVO_API CSDateTime {
    CSDateTime();
    /// @param ms  since midnight
    CSDateTime(std::uint32_t dayNumber, std::uint32_t ms);

    /// Today's date and the time of day of the program clock (see os::currentDateTime).
    static CSDateTime now();
    /// @return false (and kInvalidDay stored) for an invalid date
    bool setDate(int year, int month, int day);

    std::uint32_t day;
    std::uint32_t milliseconds;

    friend bool operator==(const CSDateTime&, const CSDateTime&) = default;
};

/// The date and time of the platform's local-time record.
STimeStamp fromSystemTime(const platform::LocalTime& time);

/// The date text and the time text, separated by a blank.
KELVO_API std::ostream& operator<<(std::ostream& out, const CSDateTime& value);

}  // namespace datetime

namespace os {

/// The text of a text-building operation whose stream failed.
inline constexpr const char* kConversionError = "Error to string conversion!!!";

std::uint32_t dateToDayNumber(int year, int month, int day);
void dayNumberToDate(std::uint32_t dayNumber, int& year, int& month, int& day);

/// Today's date with the time of day of the program clock; the date is read again within the first minute after
/// midnight, so that a date read just before midnight is not paired with a time after it.
datetime::CSDateTime currentDateTime();
/// Adds signed seconds, carrying whole days into the day number and keeping the milliseconds in [0, 86400000).
datetime::CSDateTime normalizeDateTime(const datetime::CSDateTime& value, std::int32_t seconds);

/// Whether b lies more than 3 hours after a, comparing hours only (and the dates for the turn of a day).
bool isOver3Hours(const datetime::STimeStamp& a, const datetime::STimeStamp& b);
/// Whether a is not earlier than b, by year, month, day, hour, minute, second.
bool isSameOrLater(const datetime::STimeStamp& a, const datetime::STimeStamp& b);

/// "05.03.2005".
std::string dateToString(std::uint32_t dayNumber);
/// Style 0: "05.03.2005"; style 1: "050305" (the year's remainder after 2000); another style gives kConversionError.
std::string dateToString(std::uint32_t dayNumber, int style);
/// "07:05:09" of ms since midnight; hours are not wrapped (86400000 gives "24:00:00").
std::string timeToString(std::uint32_t ms);
/// "05/03/2005 07:05:09".
std::ostream& dateTimeToString(std::ostream& out, const datetime::STimeStamp& stamp);
/// "05/03/2005 07:05".
std::string dateTimeToShortString(const datetime::STimeStamp& stamp);
/// "07:05:09" of a record.
std::string hmsToString(const datetime::STimeStamp& stamp);
/// Reads "day/month/year hour:minute:second"; each separator between the numbers of the date and of the time may be
/// any one character.
std::istream& readDateTime(std::istream& in, datetime::STimeStamp& stamp);

}  // namespace os
