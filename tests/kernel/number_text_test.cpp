/*
 * Pins the exact text that the util number, unit and time formatters return, so that width,
 * padding, rounding and sign cannot shift unnoticed. Several tests walk a table of inputs and
 * expected strings and stream the input into the failure message, which tells which row broke. The
 * rest call one function at a time, and the last tests take clock records through streams and
 * back.
 */
#include "kernel/util/number_text.h"

#include <cmath>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// Sets failbit as soon as it is streamed, which drives toString down its error path: the caller
// gets a fixed text back.
struct FailingWriter {
    friend std::ostream& operator<<(std::ostream& o, const FailingWriter&) {
        o.setstate(std::ios::failbit);
        return o;
    }
};

TEST(NumberText, RoundsHalfUp) {
    // Halves go towards plus infinity, as in floor(x + 0.5): -2.5 gives -2, where std::round would
    // give -3.
    for (const auto& [x, expected] : {std::pair{2.5, 3}, {-2.5, -2}, {-2.6, -3}, {0.49999, 0}})
        EXPECT_EQ(util::round(x), expected) << x;
}

TEST(NumberText, ClampsAndTolerances) {
    int v = 12;
    // clamp limits v in place but returns the value it had before: 12 comes back while v becomes
    // 10.
    EXPECT_EQ(util::clamp(v, 0, 10), 12);
    EXPECT_EQ(v, 10);
    EXPECT_EQ(util::clampDouble(-1, 0, 5), 0);
    EXPECT_EQ(util::clampDouble(3, 0, 5), 3);
    EXPECT_EQ(util::clampDouble(7, 0, 5), 5);
    // The difference here equals the tolerance of 2. With the last argument true the bound itself
    // is outside, with false it is inside.
    EXPECT_FALSE(util::inTolerance(10, 12, 2, true));
    EXPECT_TRUE(util::inTolerance(10, 12, 2, false));
    EXPECT_TRUE(util::inTolerance(10, 9, 2, true));
    EXPECT_FALSE(util::inTolerance(10, std::nan(""), 2, false));
}

TEST(NumberText, FloatTexts) {
    struct Case {
        double value;
        int width, precision;
        bool left;
        const char* expected;
    };
    // -1.25 is exact in binary, so one decimal is a true tie and goes to the even digit, -1.2.
    for (const auto& c : {Case{12.3456, 6, 2, false, " 12.35"},
                          {12.3456, 6, 2, true, "12.35 "},
                          {3.7, 0, 0, false, "4"},                  // width 0 formats as 1
                          {1.0 / 3, 1, 12, false, "0.3333333333"},  // precision 10 at most
                          {1e20, 1, 0, false, "100000000000000000000"},
                          {-1.25, 12, 1, false, "      -1.2"}})
        EXPECT_EQ(util::floatToString(c.value, c.width, c.precision, c.left), c.expected) << c.value;
}

TEST(NumberText, UnitTexts) {
    // Speeds come in as m/s and are shown in km/h, a factor of 3.6; distances go from metres to
    // kilometres.
    EXPECT_EQ(util::speedToString(25 / 3.6, 1, 0, false), "25");
    EXPECT_EQ(util::speedToString(10.0), "36.0");
    EXPECT_EQ(util::distanceToKmString(1250, 4, 1, false), " 1.2");
    EXPECT_EQ(util::msecToString(1234), "1.234");
    EXPECT_EQ(util::msecToString(7000, 4, 0, true), "7   ");
}

TEST(NumberText, FractionsAreRoundedToHundredthsFirst) {
    // 0.096 becomes 0.10 and prints as ".10", while 0.996 becomes a whole 1 and takes the form
    // "1.0".
    for (const auto& [v, expected] :
         {std::pair{1.0, "1.0"}, {0.05, ".05"}, {0.25, ".25"}, {0.996, "1.0"}, {0.096, ".10"}, {0.004, ".00"}})
        EXPECT_EQ(util::fractionToString(v), expected) << v;
}

TEST(NumberText, SignedTimes) {
    struct Case {
        double seconds;
        int precision;
        bool plus, withSeconds, wrap;
        const char* expected;
    };
    // Rounding to the last shown unit comes before the split into fields and before the wrap at 24
    // hours: 86399.8 becomes 86400 and wraps to 00:00:00. Without seconds the unit is the minute,
    // so -90 s is 1.5 min and shows as -00:02. At most nine decimals are written.
    for (const auto& c : {Case{3725.4, 1, false, true, false, "01:02:05.4"},
                          {-90, 0, false, false, false, "-00:02"},
                          {90000, 0, false, false, true, "01:00"},
                          {90000, 0, false, false, false, "25:00"},
                          {59.996, 0, false, true, false, "00:01:00"},
                          {59.7, 0, false, true, false, "00:01:00"},
                          {3599.96, 1, false, true, false, "01:00:00.0"},
                          {86399.8, 0, false, true, true, "00:00:00"},
                          {29.9, 0, false, false, false, "00:00"},
                          {30.0, 0, false, false, false, "00:01"},
                          {360000, 0, true, false, false, "+100:00"},
                          {12.25, 12, false, true, false, "00:00:12.250000000"},
                          {5, 0, true, true, false, "+00:00:05"}})
        EXPECT_EQ(util::signedTimeToString(c.seconds, c.precision, c.plus, c.withSeconds, c.wrap), c.expected)
            << c.seconds << " s";
}

TEST(NumberText, ElapsedTimes) {
    // Arguments are milliseconds and the tenths are cut, not rounded: 2234 - 1000 = 1234 gives
    // 1.2, and -999 gives -0.9.
    EXPECT_EQ(util::elapsedToString(2234, 1000), "1.2");
    EXPECT_EQ(util::elapsedToString(999.9, 0), "0.9");
    EXPECT_EQ(util::elapsedToString(0, 1234), "-1.2");
    EXPECT_EQ(util::elapsedToString(0, 999), "-0.9");
}

TEST(NumberText, HmsRecords) {
    // The fourth field counts days: it adds 86400 to toSeconds but appears in none of the texts.
    const util::Hms t{7, 4, 9, 1};
    EXPECT_EQ(t.toString(), "07:04:09");
    EXPECT_EQ(t.hmToString(), "07:04");
    EXPECT_EQ(t.msToString(), "04:09");
    EXPECT_DOUBLE_EQ(t.toSeconds(), 86400 + 7 * 3600 + 4 * 60 + 9);
    std::istringstream in(" 12:30:05 x");
    util::Hms read;
    util::readHms(in, read);
    EXPECT_EQ(read.toString(), "12:30:05");
    std::ostringstream out;
    util::printTime(out, read);
    EXPECT_EQ(out.str(), "12:30:05");
}

TEST(NumberText, ToStringUsesStreamDefaults) {
    EXPECT_EQ(util::toString(-42), "-42");
    EXPECT_EQ(util::toString(3.14159265), "3.14159");
    EXPECT_EQ(util::toString(4000000000u), "4000000000");
    EXPECT_EQ(util::toString(FailingWriter{}), "Error to string conversion!!!");
}

}  // namespace
