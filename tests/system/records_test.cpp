/*
 * Checks the text line and the byte records that describe the system's state. A test fills a
 * snapshot or a list by hand, passes it to a build function and reads the result back at fixed
 * offsets, so moving a field breaks the test that covers it. Integers wider than a byte are put
 * together low byte first, and doubles go through doubleAt. The last test is of another kind: it
 * starts the process itself and stops it while it is still inactive.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "storage/records/dyn_vel_lim.h"
#include "support/dyn_limit.h"
#include "support/fixture.h"
#include "system/open_system.h"
#include "system/state_log.h"

namespace {

// Copies the bytes instead of casting the pointer, because a byte array need not be aligned for a
// double and reading it through a double pointer is undefined. Eight readable bytes must follow
// the address.
double doubleAt(const std::uint8_t* bytes) {
    double value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

TEST(StateLogLine, FieldsInOrderWithDecimalCommas) {
    const platform::LocalTime sync{2026, 1, 4, 1, 8, 5, 9, 7};
    const platform::LocalTime sample{2026, 1, 4, 1, 8, 5, 9, 27};
    const std::string line =
        StateLog::formatLine(sync, sample, 1234.6, "12.3", 0.0, 3000.0, 520000.0, 500000.0, 38000.0, 1.25);
    // The pressures are divided by 100000, so 520000 reads 5,20. The coordinate is rounded, 1234.6
    // to 1235, while 1.25 is an exact tie at one decimal and comes out as 1,2.
    EXPECT_EQ(line, "08:05:09,007;08:05:09,027;1235;12,3 \xEA\xEC; 0,0;3000;5,20;5,00;0,38;1,2\n");
    EXPECT_EQ(StateLog::kHeader, "SYNC tm;Sample tm;Coord;KmPk;Speed;Ucat;Pers;Plin;Pcyl;SampleTm\n")
        << "ten names over ten fields";
}

TEST(OpenSystemRecords, VersionAndTrainInRecordA) {
    opensys::Snapshot s;
    s.version = 0x05030202;
    s.route = {1, 17, 2};
    s.tableNumber = 4321;
    s.mass = 4.0e6;
    s.coaches = 55;
    s.pneumaticEnabled = true;
    const auto a = opensys::buildA(s);
    EXPECT_EQ(a[0], 1);
    // The shifts rebuild the number from its low byte up: 0x02 in byte 4, 0x02 in byte 5, 0x03 in
    // byte 6 and 0x05 in byte 7.
    EXPECT_EQ(a[4] | a[5] << 8 | a[6] << 16 | a[7] << 24, 0x05030202);
    EXPECT_EQ(a[10], 17);
    EXPECT_EQ(a[12], 2);
    EXPECT_EQ(a[14] | a[15] << 8, 4321);
    EXPECT_EQ(doubleAt(&a[16]), 4.0e6);
    EXPECT_EQ(a[24], 55);
    EXPECT_EQ(a[28], 1);
    for (const int padding : {1, 2, 3, 29, 30, 31}) EXPECT_EQ(a[padding], 0) << "byte " << padding;

    // Only the first route field differs from the snapshot above, so it alone decides whether 17
    // is written or replaced by 0.
    s.route = {2, 17, 2};
    const auto other = opensys::buildA(s);
    EXPECT_EQ(other[10], 0) << "route numbers only for the on-board database";
    EXPECT_EQ(opensys::buildState(s)[2], 0);
}

TEST(OpenSystemRecords, PositionAndLimitsInRecordB) {
    opensys::Snapshot s;
    s.x = 1000.0;
    s.v = 12.5;
    s.limit = 20.0;
    s.next = {true, 1800.0, 15.0};
    s.uklon = 0.125;
    s.light = 3;
    const auto b = opensys::buildB(s);
    EXPECT_EQ(doubleAt(&b[0]), 1000.0);
    EXPECT_EQ(doubleAt(&b[16]), 12.5);
    // 5 km/h is 5 / 3.6, about 1.39 m/s, which leaves about 18.61. The subtraction is rounded, so
    // the comparison allows a few units in the last place.
    EXPECT_DOUBLE_EQ(doubleAt(&b[24]), 20.0 - 5.0 / 3.6) << "the limit less 5 km/h";
    EXPECT_EQ(doubleAt(&b[32]), 20.0);
    EXPECT_EQ(doubleAt(&b[40]), 15.0);
    // The record carries both the distance, 1800 - 1000 = 800, and the position 1800 itself, in
    // the next field.
    EXPECT_EQ(doubleAt(&b[48]), 800.0) << "distance to the next limit";
    EXPECT_EQ(doubleAt(&b[56]), 1800.0);
    EXPECT_EQ(b[64], 13) << "12.5 rounds up";
    for (const int padding : {65, 66, 67, 68, 69, 70, 71}) EXPECT_EQ(b[padding], 0) << "byte " << padding;
    EXPECT_EQ(doubleAt(&b[88]), 0.2);
    EXPECT_EQ(b[96], 4);
}

TEST(OpenSystemRecords, QuantitiesBecomeBytes) {
    opensys::Snapshot s;
    s.pers = 520000.0;
    s.iarm = {1239.0, 0, 0, 0};
    s.ucat = 3000.0;
    s.iMax = 1000.0;
    const auto d = opensys::buildD(s);
    EXPECT_EQ(d[0], 52);
    // The current is stored in tens: 1239 / 10 = 123.9 loses its fraction, where rounding would
    // give 124.
    EXPECT_EQ(d[3], 123) << "truncated, not rounded";
    EXPECT_EQ(d[16], 60);
    EXPECT_EQ(d[11], 200);
    // Lights outside 1 to 4 share code 5, as 0 and 5 show; the codes do not run in step with the
    // light numbers.
    for (const auto& [light, code] : {std::pair{1, 1}, {2, 3}, {3, 4}, {4, 6}, {0, 5}, {5, 5}})
        EXPECT_EQ(opensys::lightCode(light), code) << "light " << light;
}

TEST(OpenSystemRecords, RecordCZeroesWhatIsNotAState) {
    opensys::Snapshot s;
    for (const auto& [state, expected] : {std::pair{1, 1}, {2, 2}, {3, 3}, {4, 0}, {0, 0}, {9, 0}}) {
        s.pneumoState = state;
        const auto c = opensys::buildC(s);
        EXPECT_EQ(c[4], expected) << "state " << state;
        for (const int padding : {1, 2, 3, 5, 6, 7, 9}) EXPECT_EQ(c[padding], 0);
    }
}

TEST(OpenSystemRecords, TheLimitListCarriesEachLimitsSpeed) {
    const std::vector<storage::vlims::DinamicVelLimElem> limits{kelvo::test::dynLimit(
        {.beginKm = 4, .beginPk = 9, .endKm = 5, .endPk = 2, .begin = 4800, .end = 5100, .v = 11.5})};
    // One limit takes 24 bytes: both km numbers at 0 and 4, then both pk numbers at 8 and 12, then
    // the speed. The four numbers differ, so a swapped pair shows.
    const auto bytes = opensys::buildLimitList(limits);
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[4], 5);
    EXPECT_EQ(bytes[8], 9);
    EXPECT_EQ(bytes[12], 2);
    EXPECT_EQ(doubleAt(&bytes[16]), 11.5);
}

TEST(OpenSystemRecords, AnAbsentCoachAndThePaddingAreZero) {
    const std::vector<integrator::CoachInfo> coaches{{true, 7, 25000.0, 60000.0}, {false, 9, 1.0, 2.0}};
    const auto bytes = opensys::buildCoachList(coaches);
    // An absent coach keeps its 24 bytes, so those after it stay in place. The size is asserted
    // first because the reads below would otherwise run past the end.
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 8), std::vector<std::uint8_t>(4, 0))
        << "padding after the type";
    EXPECT_EQ(doubleAt(&bytes[8]), 25000.0);
    EXPECT_EQ(doubleAt(&bytes[16]), 60000.0);
    // The absent coach was given 9, 1.0 and 2.0; none of them may reach the record.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 24, bytes.end()), std::vector<std::uint8_t>(24, 0))
        << "the absent coach";
}

using OpenSystemProcess = kelvo::test::Fixture;

TEST_F(OpenSystemProcess, AStopRequestEndsTheWaitOfAnInactiveProcess) {
    opensys::OpenSystem& process = opensys::OpenSystem::instance();
    process.start();
    os::delay(2.5);
    ASSERT_TRUE(process.isRunning());
    // Being started but not active is the state under test; an active process would not be in the
    // wait that stop() has to end.
    ASSERT_FALSE(process.isActive());
    process.stop();
    EXPECT_TRUE(process.join(2.0)) << "the shut-down's join has no limit: a wait for the activation would hang it";
}

}  // namespace
