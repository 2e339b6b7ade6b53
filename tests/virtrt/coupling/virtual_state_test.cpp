// The cyclic state of a virtually coupled train against its field table: each field read back from the bits where
// the partner expects it (with the test's own bit reader), and what the partner reads from them.
#include "virtrt/coupling/virtual_state.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/error.h"

namespace {

using virtrt::CVirtualRtState;
using Body = std::vector<std::uint8_t>;

// NaN and infinity travel as the field of a zero value, not as a clamped limit.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

constexpr double kmh(double v) {
    return v / 3.6;
}

/// The field of `width` bits from stream bit `from`: bit k is bit k mod 8 of byte k div 8.
std::uint32_t field(const Body& body, int from, int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const int k = from + i;
        // Stream bit 17, for example, is bit 1 of byte 2. at() throws when the body is too short,
        // so the test fails instead of reading past the end.
        value |= static_cast<std::uint32_t>((body.at(static_cast<std::size_t>(k / 8)) >> (k % 8)) & 1) << i;
    }
    return value;
}

// Two's complement: the eight bits 0xF0 are 240 with the top bit set, so the result is 240 - 256 =
// -16. The width must stay below 31 for the shift.
std::int32_t signedField(const Body& body, int from, int width) {
    const std::uint32_t raw = field(body, from, width);
    return raw & (1u << (width - 1)) ? static_cast<std::int32_t>(raw) - (1 << width) : static_cast<std::int32_t>(raw);
}

Body written(const CVirtualRtState& state, bool forSulr = false) {
    Body body;
    state.write(body, forSulr);
    return body;
}

// Errors shared by write() and read() cancel out here, so the tests check the raw fields as well.
CVirtualRtState roundTrip(const CVirtualRtState& state) {
    CVirtualRtState read;
    read.read(written(state));
    return read;
}

TEST(VirtualState, ForceTravelsInTenKilonewtonsOffsetTowardsTraction) {
    // The field is the force in 10 kN minus 16, so 0 N gives -16. 1500 kN would give 134, is cut
    // to 127 and reads back as (127 + 16) * 10 = 1430 kN; -49.3 kN rounds to -5, hence -21.
    const struct {
        double force;  // N
        int fieldValue;
        double readBack;  // N
    } cases[] = {
        {0.0, -16, 0.0}, {1500e3, 127, 1430e3}, {-1300e3, -128, -1120e3}, {-49.3e3, -21, -50e3}, {kNaN, -16, 0.0},
    };
    for (const auto& c : cases) {
        CVirtualRtState s;
        s.f = c.force;
        EXPECT_EQ(signedField(written(s), 79, 8), c.fieldValue) << c.force;
        EXPECT_DOUBLE_EQ(roundTrip(s).f, c.readBack) << c.force;
    }
}

TEST(VirtualState, AccelerationTakesTheFineScaleWithinItsRangeAndTheCoarseOneOutside) {
    // Fine steps are 0.01, coarse ones 0.05, both in six signed bits. 0.31 still fits as 31; 0.315
    // lies above it, becomes 6.3 coarse steps, travels as 6 and returns as 0.30. -2.0 would be -40
    // even in coarse steps and is cut to -32, which is -1.6.
    const struct {
        double a;  // m/s²
        int fieldValue;
        bool coarse;
        double readBack;
    } cases[] = {
        {0.31, 31, false, 0.31}, {0.315, 6, true, 0.30},  {-0.32, -32, false, -0.32},
        {-1.0, -20, true, -1.0}, {-2.0, -32, true, -1.6}, {kInf, 0, false, 0.0},
    };
    for (const auto& c : cases) {
        CVirtualRtState s;
        s.a = c.a;
        const Body body = written(s);
        EXPECT_EQ(signedField(body, 72, 6), c.fieldValue) << c.a;
        EXPECT_EQ(field(body, 78, 1), c.coarse ? 1u : 0u) << c.a;
        EXPECT_NEAR(roundTrip(s).a, c.readBack, 1e-12) << c.a;
    }
}

TEST(VirtualState, CoordinateSpeedAndStepAreClampedToTheirFields) {
    // The steps are 10 m, 0.1 km/h and 10 kPa: 123456 m rounds to 12346, and 20 m/s is 72 km/h, so
    // 720. The limits are those of 17 and 11 unsigned bits and of 6 signed ones.
    const struct {
        double x, v, step;
        std::uint32_t xField, vField;
        int stepField;
    } cases[] = {
        {-50.0, -1.0, -50000.0, 0, 0, -5},  // a negative step: the reservoir above its charge
        {131071 * 10.0 + 100.0, kmh(204.8), 400000.0, 131071, 2047, 31},
        {123456.0, 20.0, 35000.0, 12346, 720, 4},  // 35 kPa rounds up to 0.4 bar
        {kNaN, kInf, kNaN, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CVirtualRtState s;
        s.x = c.x;
        s.v = c.v;
        s.step = c.step;
        const Body body = written(s);
        ASSERT_EQ(body.size(), 12u);
        EXPECT_EQ(field(body, 0, 17), c.xField) << c.x;
        EXPECT_EQ(field(body, 17, 11), c.vField) << c.v;
        EXPECT_EQ(signedField(body, 90, 6), c.stepField) << c.step;
    }
}

TEST(VirtualState, CommandCountersValveAndFlagKeepTheirPlaces) {
    CVirtualRtState s;
    s.cmd = rt::makeCmdId(rt::Cmd::PresentParams, 0x14, 0x0A, 0x4B);
    s.reqCounter = 5;
    s.ackCounter = 18;  // only the low 4 bits travel
    s.kkmPos = sensors::kkm::Emergency;
    s.extreme = true;
    const Body body = written(s);
    EXPECT_EQ(field(body, 28, 1), 1u);
    // Three zero bits fill up byte 3, so the command starts on a byte boundary and its four bytes
    // can be compared directly.
    EXPECT_EQ(field(body, 29, 3), 0u);
    EXPECT_EQ((Body{body.begin() + 4, body.begin() + 8}), (Body{0x31, 0x14, 0x0A, 0x4B}));
    EXPECT_EQ(field(body, 64, 4), 5u);
    // 18 is binary 10010; its low four bits are 0010, so 2 arrives.
    EXPECT_EQ(field(body, 68, 4), 2u);
    EXPECT_EQ(field(body, 87, 3), 7u);

    const CVirtualRtState read = roundTrip(s);
    EXPECT_EQ(read.cmd, s.cmd);
    EXPECT_EQ(read.reqCounter, 5);
    EXPECT_EQ(read.ackCounter, 2);
    EXPECT_EQ(read.kkmPos, sensors::kkm::Emergency);
    EXPECT_TRUE(read.extreme);
}

TEST(VirtualState, OverSulrACoordinateWhoseLowByteWouldBeTheEscapeGoesOneStepLower) {
    CVirtualRtState s;
    s.x = 12780.0;  // 1278 = 0x4FE
    EXPECT_EQ(written(s, false).front(), 0xFE);
    const Body sulr = written(s, true);
    EXPECT_EQ(sulr.front(), 0xFD);
    EXPECT_EQ(field(sulr, 0, 17), 1277u);
    // 1279 is 0x4FF, right above the escape value, and stays unchanged.
    s.x = 12790.0;
    EXPECT_EQ(field(written(s, true), 0, 17), 1279u) << "other coordinates travel as they are";
}

TEST(VirtualState, AShortBodyThrowsAndLeavesTheRecord) {
    CVirtualRtState s;
    s.x = 5000.0;
    s.f = 20000.0;
    const Body body = written(s);
    CVirtualRtState read;
    // A value unlike the 5000 of the body shows whether read() touched the record. The coordinate
    // lies within the first three bytes, so storing fields before checking the length would
    // already have changed it.
    read.x = 777.0;
    EXPECT_THROW(read.read(Body(body.begin(), body.begin() + 11)), kernel::Error);
    EXPECT_EQ(read.x, 777.0);
    read.read(body);
    EXPECT_EQ(read.x, 5000.0);
    EXPECT_EQ(read.f, 20000.0);
}

}  // namespace
