// The header fields that the driving screen writes by hand must be the formatters' texts, byte for byte.
#include "ui/driving/header_fields.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "facades/storage.h"
#include "kernel/util/number_text.h"

namespace {

// The field is appended, so starting from an empty string leaves just its own characters, padding
// included.
std::string kmhText(double kmh) {
    std::string text;
    ui::appendKmhText(text, kmh);
    return text;
}

// The text is left-aligned and padded to four characters, as in "0.0 ", but never cut: longer
// numbers simply take more room. The sign stays even when the value rounds to zero, so -0.04 gives
// "-0.0".
TEST(HeaderFields, SpeedsRoundToTenthsAsPrintfDoes) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Ties go to the even tenth; 0.35 and 0.45 lie just below and above their halves as doubles.
    for (const auto& [kmh, text] : {std::pair{0.0, "0.0 "},
                                    {0.25, "0.2 "},
                                    {0.75, "0.8 "},
                                    {0.35, "0.3 "},
                                    {0.45, "0.5 "},
                                    {9.96, "10.0"},
                                    {59.95, "60.0"},
                                    {123.45, "123.5"},
                                    {-0.04, "-0.0"},
                                    {-0.0, "-0.0"},
                                    {-12.25, "-12.2"},
                                    {1e12, "1000000000000.0"},
                                    {inf, "inf "},
                                    {-inf, "-inf"}})
        EXPECT_EQ(kmhText(kmh), text) << kmh;
    // The spelling of NaN depends on the C library, so it is compared with the formatter's own
    // text instead of a literal.
    EXPECT_EQ(kmhText(std::numeric_limits<double>::quiet_NaN()), util::floatToString(NAN, 4, 1, true));
}

TEST(HeaderFields, SpeedsMatchTheFormatterOverEveryMagnitude) {
    // The seed is fixed, so a failing value comes up again on the next run.
    std::mt19937_64 random(20261230);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    for (int i = 0; i < 400000; ++i) {
        // The exponent runs from -10 to 29, which gives 10000 values for each and magnitudes up to
        // about 5.4e8.
        const double kmh = std::ldexp(mantissa(random), i % 40 - 10);
        ASSERT_EQ(kmhText(kmh), util::floatToString(kmh, 4, 1, true)) << std::hexfloat << kmh;
    }
    // Every tie and near-tie of the hundredths up to 400 km/h: k/20 and its neighbours one ulp away.
    for (int k = -400; k <= 8000; ++k) {
        // Odd k give the halves between tenths, such as 5 / 20 = 0.25, and even k the tenths
        // themselves. Most of them have no exact double, so a shortcut in the rounding would go
        // wrong here first.
        const double tie = k / 20.0;
        for (const double kmh : {std::nextafter(tie, -HUGE_VAL), tie, std::nextafter(tie, HUGE_VAL)})
            ASSERT_EQ(kmhText(kmh), util::floatToString(kmh, 4, 1, true)) << std::hexfloat << kmh;
    }
}

TEST(HeaderFields, SpeedsInMetresASecondAreTheSpeedTexts) {
    // Covers -2 to 60 m/s, which is 216 km/h, in steps of 7 mm/s.
    for (int mmPerS = -2000; mmPerS <= 60000; mmPerS += 7) {
        const double speed = mmPerS / 1000.0;
        std::string text;
        ui::appendSpeedText(text, speed);
        ASSERT_EQ(text, util::speedToString(speed, 4, 1, true)) << speed;
    }
}

TEST(HeaderFields, KilometreAndPicketAsTheRouteDatabaseWritesThem) {
    // Includes negative numbers, the extremes of int and invalid positions. The smallest int is
    // written as a difference because 2147483648 does not fit an int.
    for (const auto& position :
         {storage::KmPiket{0, 0, true}, storage::KmPiket{12, 3, true}, storage::KmPiket{-1, 10, true},
          storage::KmPiket{2147483647, -2147483647 - 1, true}, storage::KmPiket{12, 3, false}, storage::KmPiket{}})
        EXPECT_EQ(ui::KmPicketText(position).view(), storage::formatKmPiket(position))
            << position.km << "." << position.pk << " " << position.valid;
    // Literal texts pin the format itself, as the loop above only proves that both writers agree.
    // An invalid position hides its numbers altogether.
    EXPECT_EQ(ui::KmPicketText({1204, 7, true}).view(), "1204.7");
    EXPECT_EQ(ui::KmPicketText({1204, 7, false}).view(), "xxx.xx");
}

}  // namespace
