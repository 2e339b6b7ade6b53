/*
 * Checks that converting a double to an integer type drops the fraction, clamps values out of
 * range to the nearest limit and turns NaN into 0, where a plain cast would be undefined.
 */
#include "kernel/util/to_int.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ToInt, TruncatesTowardZero) {
    EXPECT_EQ(util::toInt<int>(2.9), 2);
    EXPECT_EQ(util::toInt<int>(-2.9), -2);
    // The fraction goes before the range counts: 65535.9 still fits.
    EXPECT_EQ(util::toInt<std::uint16_t>(65535.9), 65535);
}

TEST(ToInt, SaturatesAtTheLimitsAndNaNGivesZero) {
    EXPECT_EQ(util::toInt<std::int32_t>(kInf), INT32_MAX);
    EXPECT_EQ(util::toInt<std::int32_t>(-kInf), INT32_MIN);
    // 2^31 is one above the maximum; 2147483647.0 below is the maximum itself.
    EXPECT_EQ(util::toInt<std::int32_t>(2147483648.0), INT32_MAX);
    EXPECT_EQ(util::toInt<std::int32_t>(-2147483649.0), INT32_MIN);
    EXPECT_EQ(util::toInt<std::int32_t>(2147483647.0), INT32_MAX);
    EXPECT_EQ(util::toInt<std::int64_t>(9.3e18), INT64_MAX);  // above 2^63
    EXPECT_EQ(util::toInt<std::int64_t>(-9.3e18), INT64_MIN);
    EXPECT_EQ(util::toInt<std::uint8_t>(-1.0), 0);
    EXPECT_EQ(util::toInt<std::uint8_t>(256.0), 255);
    EXPECT_EQ(util::toInt<std::uint64_t>(kInf), UINT64_MAX);
    EXPECT_EQ(util::toInt<int>(kNaN), 0);
}

}  // namespace
