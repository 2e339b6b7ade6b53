// The calendar: day numbers (checked against the proleptic Gregorian calendar), validity, the turn of the day, and
// the texts of dates and times.
#include "kernel/time/calendar.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace {

using datetime::STimeStamp;

TEST(Calendar, DayNumbersOfKnownDates) {
    // These are Julian day numbers, with 2440588 for 1 January 1970. Year 5 and year 2005 share a
    // number because years up to 99 count from 2000.
    const struct {
        int year, month, day;
        std::uint32_t number;
    } cases[] = {{1970, 1, 1, 2440588}, {2005, 3, 1, 2453431}, {5, 3, 1, 2453431},
                 {2002, 1, 1, 2452276}, {2026, 1, 1, 2461042}, {2000, 2, 29, 2451604}};
    for (const auto& c : cases) {
        EXPECT_EQ(os::dateToDayNumber(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
        int y = 0, m = 0, d = 0;
        os::dayNumberToDate(c.number, y, m, d);
        // The way back gives the full year, so 5 returns as 2005.
        EXPECT_EQ(y, c.year <= 99 ? c.year + 2000 : c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
}

// Every day from 1800 to 2200 maps to a valid date that follows the one before, and back to its number.
TEST(Calendar, DayNumbersAndDatesInvertEachOtherDayByDay) {
    const std::uint32_t first = os::dateToDayNumber(1800, 1, 1);
    const std::uint32_t last = os::dateToDayNumber(2200, 12, 31);
    // The day before the range, so that the first pass meets the same successor check as the rest,
    // through its turn-of-the-year branch.
    int py = 1799, pm = 12, pd = 31;
    for (std::uint32_t n = first; n <= last; ++n) {
        int y = 0, m = 0, d = 0;
        os::dayNumberToDate(n, y, m, d);
        // Fatal checks end the loop at the first bad day; otherwise one slip could be reported for
        // some 146,000 days.
        ASSERT_TRUE(datetime::isValidDate(y, m, d)) << n;
        ASSERT_EQ(os::dateToDayNumber(y, m, d), n);
        // A successor is the next day of the same month, the first of the next month, or 1 January
        // after a December day.
        const bool next = (y == py && m == pm && d == pd + 1) || (y == py && m == pm + 1 && d == 1) ||
                          (y == py + 1 && m == 1 && pm == 12 && d == 1);
        ASSERT_TRUE(next) << y << "-" << m << "-" << d << " after " << py << "-" << pm << "-" << pd;
        py = y, pm = m, pd = d;
    }
}

TEST(Calendar, ValidDates) {
    // Valid dates begin with 14 September 1752, so the day before it and all of 1751 are refused,
    // although the day number functions follow the Gregorian rules without such a limit. 1900 has
    // no 29 February, being divisible by 100 but not by 400; 2000 has one.
    const struct {
        int year, month, day;
        bool valid;
    } cases[] = {{1752, 9, 13, false}, {1752, 9, 14, true},  {1751, 12, 31, false}, {2000, 2, 29, true},
                 {1900, 2, 29, false}, {99, 2, 29, false},   {2024, 2, 29, true},   {2023, 4, 31, false},
                 {2023, 12, 31, true}, {2023, 13, 1, false}, {2023, 0, 1, false},   {2023, 1, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(datetime::isValidDate(c.year, c.month, c.day), c.valid) << c.year << "-" << c.month << "-" << c.day;
    for (const auto& [year, leap] : {std::pair{2000, true}, {1900, false}, {2024, true}, {2023, false}})
        EXPECT_EQ(datetime::isLeapYear(year), leap) << year;
}

TEST(Calendar, TimesAndDatesMarkInvalidValues) {
    datetime::CSTime t;
    // Hour 24 is refused, and the failed call leaves the invalid marker in the object, not the
    // earlier time.
    EXPECT_FALSE(t.setHMS(24, 0, 0, 0));
    EXPECT_EQ(t.ms(), datetime::kInvalidTime);
    EXPECT_TRUE(t.setHMS(23, 59, 59, 999));
    EXPECT_EQ(t.ms(), 86399999u);
    datetime::CSTime midnight(0);
    // A time of day wraps at midnight in both directions and carries no day: one millisecond
    // before 0 is 86400000 - 1.
    midnight.addMilliseconds(-1);
    EXPECT_EQ(midnight.ms(), 86399999u);
    datetime::CSTime five(5);
    five.addMilliseconds(86400000);
    EXPECT_EQ(five.ms(), 5u);
    // The three whole days drop out and one second remains to subtract: 5 - 1000 = -995, which
    // wraps to 86400000 - 995 = 86399005.
    five.addSeconds(-86400 * 3 - 1);
    EXPECT_EQ(five.ms(), 86399005u);

    datetime::CSDate date;
    EXPECT_FALSE(date.set(2005, 2, 30));
    EXPECT_EQ(date.dayNumber(), datetime::kInvalidDay);
    // The constructor takes the year last, whereas set takes it first.
    EXPECT_EQ(datetime::CSDate(1, 1, 1970).dayNumber(), 2440588u);

    const datetime::CSDateTime fresh;
    EXPECT_EQ(fresh, datetime::CSDateTime(2452276, 43200000)) << "2002-01-01 12:00";
    datetime::CSDateTime dt;
    EXPECT_FALSE(dt.setDate(2023, 2, 29));
    EXPECT_EQ(dt.day, datetime::kInvalidDay);
}

TEST(Calendar, NormalizeDateTimeCarriesAndBorrowsDays) {
    const std::uint32_t d = 2453431;
    // The result must have its milliseconds within one day, with whole days moved into the day
    // number. Going back, 1000 ms - 86401 s is exactly -86400000 ms, which is one day back at 0
    // and must not borrow a second day. Three and a half days back from midnight borrow four days
    // and leave noon, 43200000.
    const struct {
        std::uint32_t ms;
        std::int32_t seconds;
        datetime::CSDateTime expected;
    } cases[] = {
        {0, -1, {d - 1, 86399000}},
        {86399000, 1, {d + 1, 0}},
        {43200000, 2 * 86400 + 60, {d + 2, 43260000}},
        {1000, -86401, {d - 1, 0}},
        {0, -86400, {d - 1, 0}},
        {500, 0, {d, 500}},
        {0, -3 * 86400 - 43200, {d - 4, 43200000}},
    };
    for (const auto& c : cases) {
        const datetime::CSDateTime r = os::normalizeDateTime({d, c.ms}, c.seconds);
        EXPECT_EQ(r, c.expected) << c.ms << " ms + " << c.seconds << " s gives " << r.day << ", " << r.milliseconds;
    }
}

TEST(Calendar, OverThreeHoursComparesHoursAndTheTurnOfTheDay) {
    const struct {
        // Fields run day, month, year, hour, minute, second; a is the earlier stamp and b the
        // later.
        STimeStamp a, b;
        bool over;
    } cases[] = {
        {{1, 3, 2005, 10, 0, 0}, {1, 3, 2005, 13, 59, 0}, false},
        {{1, 3, 2005, 10, 0, 0}, {1, 3, 2005, 14, 0, 0}, true},
        {{31, 12, 2005, 23, 0, 0}, {1, 1, 2006, 1, 30, 0}, false},
        {{1, 3, 2005, 21, 0, 0}, {2, 3, 2005, 0, 30, 0}, true},
        {{30, 4, 2005, 22, 0, 0}, {1, 5, 2005, 0, 10, 0}, false},
        {{29, 4, 2005, 22, 0, 0}, {1, 5, 2005, 0, 10, 0}, true},
        {{28, 2, 2004, 23, 0, 0}, {1, 3, 2004, 0, 0, 0}, true},
        {{29, 2, 2004, 23, 0, 0}, {1, 3, 2004, 0, 0, 0}, false},
        {{1, 3, 2005, 23, 0, 0}, {3, 3, 2005, 0, 0, 0}, true},
    };
    // Within one day the hours are compared without the minutes: 10:00 to 13:59 differs by 3 and
    // is not over, 14:00 differs by 4 and is. Across midnight 21:00 to 00:30 is over, while 22:00
    // to 00:10 is not. The turn must be to the very next day, so the length of the month counts:
    // 28 February to 1 March 2004 skips the 29th and is over, though only 25 hours by the clock.
    for (const auto& c : cases) {
        EXPECT_EQ(os::isOver3Hours(c.a, c.b), c.over)
            << os::dateTimeToShortString(c.a) << " to " << os::dateTimeToShortString(c.b);
    }
}

TEST(Calendar, SameOrLaterComparesFieldByField) {
    const STimeStamp a{5, 3, 2005, 7, 5, 9};
    // Equal stamps count as later, which lets a call in each direction serve as a test for
    // equality.
    EXPECT_TRUE(os::isSameOrLater(a, a));
    EXPECT_TRUE(os::isSameOrLater(a, {4, 3, 2005, 23, 59, 59}));
    EXPECT_FALSE(os::isSameOrLater(a, {5, 3, 2005, 7, 5, 10}));
    // The year decides first: this stamp is later although its day, month and time are all
    // smaller.
    EXPECT_FALSE(os::isSameOrLater(a, {1, 1, 2006, 0, 0, 0}));
}

TEST(Calendar, TextsOfDatesAndTimes) {
    const std::uint32_t day = os::dateToDayNumber(2005, 3, 5);
    EXPECT_EQ(os::dateToString(day), "05.03.2005");
    EXPECT_EQ(os::dateToString(day, 0), "05.03.2005");
    // Format 1 drops the separators and the century; format 0 is the default.
    EXPECT_EQ(os::dateToString(day, 1), "050305");
    // An unknown format gives this text as the result instead of an exception.
    EXPECT_EQ(os::dateToString(day, 2), "Error to string conversion!!!");
    // The 999 ms are cut off, not rounded up to the next second.
    EXPECT_EQ(os::timeToString((7 * 3600 + 5 * 60 + 9) * 1000 + 999), "07:05:09");
    // A full day is printed as hour 24 and does not wrap to 00:00:00.
    EXPECT_EQ(os::timeToString(86400000), "24:00:00");

    const STimeStamp stamp{5, 3, 2005, 7, 5, 9};
    std::ostringstream out;
    os::dateTimeToString(out, stamp);
    EXPECT_EQ(out.str(), "05/03/2005 07:05:09");
    EXPECT_EQ(os::dateTimeToShortString(stamp), "05/03/2005 07:05");
    EXPECT_EQ(os::dateTimeToShortString({25, 12, 2005, 17, 45, 0}), "25/12/2005 17:45");
    EXPECT_EQ(os::hmsToString(stamp), "07:05:09");

    std::ostringstream both;
    both << datetime::CSDateTime();
    EXPECT_EQ(both.str(), "01.01.2002 12:00:00");
}

TEST(Calendar, ReadDateTimeTakesAnySeparators) {
    // The second text also leaves out the leading zeros, so fields are read as numbers and not by
    // column.
    for (const char* text : {"05/03/2005 07:05:09", "5.3.2005 7-5-9"}) {
        std::istringstream in(text);
        STimeStamp stamp;
        ASSERT_TRUE(os::readDateTime(in, stamp)) << text;
        // Same or later in both directions means that all six fields are equal.
        EXPECT_TRUE(os::isSameOrLater(stamp, {5, 3, 2005, 7, 5, 9}) && os::isSameOrLater({5, 3, 2005, 7, 5, 9}, stamp))
            << text;
    }
    std::istringstream bad("05/xx/2005 07:05:09");
    STimeStamp stamp;
    EXPECT_FALSE(os::readDateTime(bad, stamp));
}

class CalendarNow : public kelvo::test::Fixture {};

// Simulated time keeps a fixed local date; the time of day is the program clock's.
TEST_F(CalendarNow, CurrentDateTimeIsTodayWithTheProgramTimeOfDay) {
    const platform::LocalTime local = os::getLocalTime();
    EXPECT_EQ(datetime::todayJulianDay(), os::dateToDayNumber(local.year, local.month, local.day));
    const STimeStamp stamp = datetime::fromSystemTime(local);
    EXPECT_EQ(stamp.year, local.year);
    EXPECT_EQ(stamp.second, local.second);
    // The clock must stand still before the time of day is set: the comparisons below are exact,
    // and a running clock would move on between the setting and the reading.
    os::stopClock();
    os::setDayTime(3600.5);
    // 3600.5 s since midnight become 3600500 ms, so the half second survives the conversion.
    EXPECT_EQ(os::currentDateTime(), datetime::CSDateTime(datetime::todayJulianDay(), 3600500));
    EXPECT_EQ(datetime::CSDateTime::now(), os::currentDateTime());
}

}  // namespace
