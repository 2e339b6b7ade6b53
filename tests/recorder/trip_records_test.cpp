// The trip records byte by byte: the frame and its CRC, the packing of fields, and the payload of each kind, with
// expected bytes worked out by hand from the record layouts.
#include <bit>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "kernel/error.h"
#include "kernel/time/calendar.h"
#include "kernel/util/crc.h"
#include "recorder/trip_records/identity_records.h"
#include "recorder/trip_records/motion_record.h"
#include "recorder/trip_records/series_records.h"
#include "recorder/trip_records/text_records.h"
#include "recorder/trip_records/unit_records.h"

namespace recorder {
namespace {

// Converts km/h to m/s, the unit in which the records' value structs take speeds: 90 gives 25.
constexpr double kmh(double v) {
    return v / 3.6;
}

/// The record code of a packed record, from bits 6-5 of bytes 28 and 29.
int packedCode(const RegRecord& r) {
    // Undoes the split made by the packed header. Code 14 is binary 1110, so byte 28 gives 3 and
    // byte 29 gives 2, and 3 << 2 | 2 is 14 again. The mask drops bit 7, which the identity record
    // uses for its section count.
    return ((r[28] >> 5) & 3) << 2 | ((r[29] >> 5) & 3);
}

TEST(TripRecordFrame, CrcIsXmodemOverTypeAndPayload) {
    const std::string digits = "123456789";
    EXPECT_EQ(util::crc16(digits.data(), 9) & 0xFFFF, 0x31C3u) << "the check value of the record's CRC";

    // With an empty payload the type byte is the one nonzero input, so the CRCs of the two records
    // differ by it alone. The CRC is stored high byte first: 0x3A in byte 30, 0xDE in byte 31.
    RegRecord packed{};
    frame(packed, RecordType::Packed);
    EXPECT_EQ(packed[0], 0x21);
    EXPECT_EQ(packed[30], 0x3A);
    EXPECT_EQ(packed[31], 0xDE);
    RegRecord text{};
    frame(text, RecordType::Text);
    EXPECT_EQ(text[0], 0x1D);
    EXPECT_EQ(text[30], 0xF4);
    EXPECT_EQ(text[31], 0x6B) << "the type byte is part of the CRC";

    // Overwriting the stored CRC must not alter the computed one, or a reader could not check a
    // record without first blanking these two bytes.
    packed[30] = 0x00;
    packed[31] = 0x55;
    EXPECT_EQ(recordCrc(packed), 0x3ADE) << "bytes 30 and 31 are not covered";
}

TEST(TripRecordFields, ValuesKeepTheirLowBitsInTheirSlots) {
    struct Case {
        Field field;
        std::uint64_t value;
        std::uint64_t stored;
    };
    // A part names a byte, its highest bit and its lowest bit: three bits of byte 7 and seven bits
    // of byte 9 make ten.
    const Field tenBits{{7, 2, 0}, {9, 6, 0}};
    // Values too big for a field wrap, they do not saturate: 1100000 - 2^20 = 51424, 260 - 256 =
    // 4, 200 - 128 = 72. Minus one becomes all ones, 1023 in ten bits.
    for (const auto& [field, value, stored] :
         {Case{tenBits, rounded(-1.0), 1023}, Case{tenBits, 1024, 0},
          Case{motion::kCoordinate, truncated(1100000.0), 51424}, Case{motion::kSpeed, truncated(260.0), 4},
          Case{Field{{3, 6, 0}}, rounded(200.0), 72}}) {
        RegRecord r{};
        // Starting from all ones shows that set() clears the old bits of the slot; on a zeroed
        // record a plain OR would pass as well.
        r.fill(0xFF);
        field.set(r, value);
        EXPECT_EQ(field.get(r), stored) << "value " << value;
        field.set(r, 0);
        // After zero is written over all ones, the zero bits of the whole record are just those
        // the field touched. A stray write makes the count too high, a missed bit too low.
        int cleared = 0;
        for (const std::uint8_t b : r) cleared += 8 - std::popcount(b);
        EXPECT_EQ(cleared, field.width()) << "only the field's own bits change";
    }
}

TEST(TripRecordFields, ConversionsTruncateOrRoundAndStoreZeroForNoNumber) {
    EXPECT_EQ(truncated(2.9), 2u);
    // -1.7 becomes -1, whose low ten bits are all ones. The mask stands in for the field width,
    // since the conversion itself returns the full-width integer.
    EXPECT_EQ(truncated(-1.7) & 0x3FF, 1023u) << "toward zero, then two's complement";
    EXPECT_EQ(rounded(2.5), 3u);
    // Rounding is floor(x + 0.5), so halves go up and not away from zero: -2.5 gives -2, which is
    // 0xFE in eight bits, where std::round would give -3.
    EXPECT_EQ(rounded(-2.5) & 0xFF, 0xFEu) << "floor(-2.0)";
    // 1e19 would fit an unsigned 64-bit integer but not a signed one, whose limit is about
    // 9.22e18. C++ leaves a cast of a double outside the target's range undefined, so such values
    // need a check before the cast.
    for (const double none : {std::nan(""), double(INFINITY), -double(INFINITY), 1e19, -1e19}) {
        EXPECT_EQ(truncated(none), 0u) << none;
        EXPECT_EQ(rounded(none), 0u) << none;
    }
}

TEST(TripRecordFields, PackedAndTextHeaders) {
    RegRecord r{};
    writePackedHeader(r, 14);
    EXPECT_EQ(r[1], 0x40);
    EXPECT_EQ(r[28], 0x60) << "code bits 3-2";
    EXPECT_EQ(r[29], 0x40) << "code bits 1-0";
    // Number and count share bytes 28 and 29 with the code and have five bits each: 33 - 32 = 1
    // and 40 - 32 = 8. The bits cut off must not spill into bits 6-5, hence the second look at the
    // code below.
    writeSeriesPosition(r, 33, 40);
    EXPECT_EQ(r[28] & 0x1F, 1) << "the 33rd record of a series carries number 1";
    EXPECT_EQ(r[29] & 0x1F, 8);
    EXPECT_EQ(packedCode(r), 14);

    RegRecord t{};
    // A text record keeps its whole code in the high half of byte 1, unlike a packed record, which
    // has 0x40 there and its code in bytes 28 and 29.
    writeTextHeader(t, 0xB);
    EXPECT_EQ(t[1], 0xB0);
}

// Words 1 to 3 of the route id come out as the day, month and year of the database. The number 130
// is above 127, so its bit 7, kept apart from the other seven in byte 10, is exercised too.
IdentityValues identityOnADataRoute() {
    IdentityValues v;
    v.route = storage::LoadedRouteId::fromDataRoute(storage::DatabaseId(1), 300, 5);
    v.route.words[1] = 17;
    v.route.words[2] = 9;
    v.route.words[3] = 24;
    v.databaseNumber = 130;
    return v;
}

TEST(IdentityRecord, RouteFieldsByDatabaseType) {
    RegRecord none{};
    buildIdentity(none, IdentityValues{});
    EXPECT_EQ(none[10] & 0x10, 0x10) << "database number 255: bit 7 in b10:4";
    EXPECT_EQ(none[23], 0x7F);
    EXPECT_EQ(identity::kRouteA.get(none), 0u);
    EXPECT_EQ(identity::kRouteB.get(none), 0u);
    EXPECT_EQ(packedCode(none), 1);

    RegRecord data{};
    buildIdentity(data, identityOnADataRoute());
    EXPECT_EQ(identity::kDatabaseDay.get(data), 17u);
    EXPECT_EQ(identity::kDatabaseMonth.get(data), 9u);
    EXPECT_EQ(identity::kDatabaseYear.get(data), 24u);
    EXPECT_EQ(identity::kDatabaseNumber.get(data), 130u);
    EXPECT_EQ(data[23], 130 & 0x7F);
    EXPECT_EQ(identity::kRouteA.get(data), 300u);
    EXPECT_EQ(identity::kRouteB.get(data), 5u);

    // Word 0 of the route id selects how the route fields are filled. For these two types route B
    // is all ones in its twelve bits, 4095, so it can't be confused with the 0 of an empty id.
    for (const std::uint32_t foreign : {2u, 3u}) {
        IdentityValues v;
        v.route.words[0] = foreign;
        RegRecord r{};
        buildIdentity(r, v);
        EXPECT_EQ(identity::kDatabaseNumber.get(r), 255u) << "type " << foreign;
        EXPECT_EQ(identity::kRouteB.get(r), 4095u) << "type " << foreign;
    }

    // A type outside the known ones throws from both builders that read the route id; no fallback
    // value is recorded for it.
    IdentityValues unknown;
    unknown.route.words[0] = 4;
    RegRecord r{};
    EXPECT_THROW(buildIdentity(r, unknown), kernel::Error);
    EXPECT_THROW(buildRouteName(r, unknown.route, ""), kernel::Error);
}

TEST(IdentityRecord, NumbersWrapAtTheirWidths) {
    IdentityValues v = identityOnADataRoute();
    v.tableNumber = 100000000;  // below 2^27: kept whole
    v.trainNumber = 20000;
    // The stored 0 means the year is counted from 2000: 32 needs a sixth bit. The low five bits of
    // 2032 itself would be 16.
    v.year = 2032;
    v.month = 12;
    v.day = 31;
    // The time of day is truncated. Rounding would give 86400, which is already the next day.
    v.dayTime = 86399.9;
    v.x = 1100000.0;
    // Weight goes from kilograms to tonnes and diameter from metres to millimetres, both rounded:
    // 5432.6 gives 5433, 1250.5 gives 1251.
    v.consistWeight = 5432.6e3;
    v.wheelDiameter = 1.2505;
    v.role = 4;
    v.conditionalCoaches = 200;
    v.sections = 5;
    RegRecord r{};
    buildIdentity(r, v);
    EXPECT_EQ(identity::kTableNumber.get(r), 100000000u);
    // The number has 27 bits, so its top eight start at bit 19: 100000000 >> 19 is 190.
    EXPECT_EQ(r[27], 100000000u >> 19) << "the table number's top byte";
    EXPECT_EQ(identity::kTrainNumber.get(r), 20000u % 16384u);
    EXPECT_EQ(identity::kYear.get(r), 0u) << "2032 in 5 bits";
    EXPECT_EQ(identity::kMonth.get(r), 12u);
    EXPECT_EQ(identity::kDay.get(r), 31u);
    EXPECT_EQ(identity::kDayTime.get(r), 86399u);
    EXPECT_EQ(identity::kCoordinate.get(r), 51424u);
    EXPECT_EQ(identity::kConsistWeight.get(r), 5433u);
    EXPECT_EQ(identity::kWheelDiameter.get(r), 1251u);
    EXPECT_EQ(identity::kRole.get(r), 4u);
    EXPECT_EQ(identity::kConditionalCoaches.get(r), 200u);
    // Five is binary 101. Its bit 2 lies in bit 7 of byte 29, next to the code bits, so writing
    // one must leave the other alone.
    EXPECT_EQ(r[29] & 0x80, 0x80) << "section count bit 2";
    EXPECT_EQ(identity::kSections.get(r), 5u);
}

TEST(RouteNameRecord, KeepsTwentyFiveCharactersAndTheRouteNumber) {
    const std::string name(40, 'N');
    RegRecord r{};
    buildRouteName(r, storage::LoadedRouteId::fromDataRoute(storage::DatabaseId(1), 0x1234, 1), name);
    EXPECT_EQ(r[1], 0xB0);
    // The text takes bytes 2 to 26, and byte 27 stays zero even when the name is cut. The route
    // number follows in bytes 28 and 29, low byte first.
    EXPECT_EQ(std::string(r.begin() + 2, r.begin() + 27), name.substr(0, 25));
    EXPECT_EQ(r[27], 0);
    EXPECT_EQ(r[28], 0x34);
    EXPECT_EQ(r[29], 0x12);

    RegRecord none{};
    buildRouteName(none, {}, "");
    for (std::size_t i = 2; i < 30; ++i) EXPECT_EQ(none[i], 0) << "byte " << i;
}

TEST(MotionRecord, SpeedsPressuresAndTheBrakeTarget) {
    MotionValues v;
    v.v = kmh(130.0);
    // Pressures go from pascals to tenths of a bar: 540000 / 10000 = 54. A negative one is not
    // clamped to zero, so -1 fills the seven bits with ones.
    v.plin = 540000.0;
    v.pcyl = -10000.0;
    // Built from the three parts expected below: the low six bits go to bits 6-1 of byte 20, the
    // next seven to byte 21 and those from bit 13 up to byte 22.
    v.brakeTarget = (0x15 << 13) | (0x2A << 6) | 0x11;
    v.versionLast = 0x41;
    // Event 2 itself is off while standing0 is on, so a set bit 7 in byte 4 can come from the flag
    // alone.
    v.can.events[2] = false;
    v.can.standing0 = true;
    RegRecord r{};
    buildMotion(r, v);
    EXPECT_EQ(r[3] & 1, 1) << "130 km/h: bit 7 in b3:0";
    EXPECT_EQ(r[4] & 0x7F, 130 & 0x7F);
    EXPECT_EQ(r[10] & 0x7F, 54);
    EXPECT_EQ(r[11] & 0x7F, 0x7F) << "-1 tenth of a bar";
    EXPECT_EQ(r[22], 0x15) << "the brake target is stored least significant part first";
    EXPECT_EQ(r[21], 0x2A);
    EXPECT_EQ(r[20] & 0x7E, 0x11 << 1);
    EXPECT_EQ(r[26], 0x80 | 0x01) << "version bit 6 in b26:7, bits 5-0 below";
    EXPECT_EQ(r[4] & 0x80, 0x80) << "event 2 shows the standing flag";
    EXPECT_EQ(r[3] & 0x80, 0) << "event 1 does not";
    EXPECT_EQ(packedCode(r), 4);
}

TEST(MotionRecord, CodesAndTheBrakeDirectorRule) {
    // The codes do not follow the order of the lights, so a table is checked and not a formula.
    // Light 6 shares code 0 with light 0.
    for (const auto& [light, code] : {std::pair{0, 0}, {1, 2}, {2, 4}, {3, 1}, {4, 3}, {5, 5}, {6, 0}})
        EXPECT_EQ(signalCode(light), code) << "light " << light;
    for (const auto& [kind, code] : {std::pair{1, 0}, {2, 1}, {3, 3}, {4, 6}, {5, 4}, {0, 0}})
        EXPECT_EQ(tractionCommandCode(kind), code) << "kind " << kind;
    // With regime 0 and first argument 5 the second argument is passed on as the speed. With 3 in
    // its place the speed is 0, and with regime 2 the last two arguments come out instead.
    const BrakeDirection holding = brakeDirection(5, 20.0, 0, 10.0, 5000.0);
    EXPECT_EQ(holding.speed, 20.0);
    EXPECT_EQ(holding.target, 0.0) << "no regime: no target";
    EXPECT_EQ(brakeDirection(3, 20.0, 0, 10.0, 5000.0).speed, 0.0);
    const BrakeDirection braking = brakeDirection(5, 20.0, 2, 10.0, 5000.0);
    EXPECT_EQ(braking.speed, 10.0);
    EXPECT_EQ(braking.target, 5000.0);
}

TEST(StationRecords, PassageTimesAndTheNameRecord) {
    StationValues s;
    s.valid = true;
    s.number = 0x0102;
    s.esr = 0x01020304;
    s.arrival = 0.0;
    s.departure = 600.0;
    s.stop = 45.9;
    s.x = 70000.0;
    s.name = std::string(25, 'S') + "tail";
    RegRecord r{};
    // The last argument is D, to which the station's times are relative: departure is 600 + 36000
    // = 36600. An arrival of 0 means there was none and must stay 0, otherwise it would read as an
    // arrival at 36000.
    buildStationPassage(r, s, 36000.0);
    EXPECT_EQ(r[1], 0x90);
    EXPECT_EQ(getLittleEndian(r, 2, 2), 0x0102u);
    EXPECT_EQ(getLittleEndian(r, 4, 4), 0x01020304u);
    EXPECT_EQ(getLittleEndian(r, 11, 3), 0u) << "no arrival at the first station, not D";
    EXPECT_EQ(getLittleEndian(r, 14, 3), 45u);
    EXPECT_EQ(getLittleEndian(r, 17, 3), 36600u);
    EXPECT_EQ(getLittleEndian(r, 20, 3), 45u);
    EXPECT_EQ(getLittleEndian(r, 23, 3), 36000u);
    // 70000 is above 65535, so the third byte of the coordinate is needed here.
    EXPECT_EQ(getLittleEndian(r, 26, 3), 70000u);

    RegRecord n{};
    buildStationName(n, s);
    EXPECT_EQ(n[1], 0xA0);
    EXPECT_EQ(std::string(n.begin() + 2, n.begin() + 27), std::string(25, 'S'));
    EXPECT_EQ(n[27], 0);
    // The name record repeats the number found in bytes 2 and 3 of the passage record, so the two
    // can be matched.
    EXPECT_EQ(getLittleEndian(n, 28, 2), 0x0102u);

    RegRecord invalid{};
    buildStationPassage(invalid, StationValues{}, 36000.0);
    for (std::size_t i = 2; i < 30; ++i) EXPECT_EQ(invalid[i], 0) << "only the code without a station";
}

// Byte 13 gathers bits 9-8 of three speeds: the actual speed in bits 7-6, the limit in 5-4, the
// target in 3-2. So 300 = 256 + 44 splits into 1 and 44, and 513 = 2 * 256 + 1 into 2 and 1.
TEST(PositionRecord, TenBitSpeedsKeepTheirHighBitsInByte13) {
    PositionValues v;
    v.v = kmh(300.0);
    v.speedLimit = kmh(90.0);
    v.targetSpeed = kmh(513.0);
    v.km = 1234;
    v.pk = 7;
    v.x = 0x123456;
    v.gradient = -25;
    v.directorState = 3;
    v.directorSubState = 2;
    v.electroBrakeState = 9;
    v.electroEnabled = true;
    RegRecord r{};
    buildPosition(r, v);
    EXPECT_EQ(r[1], 0x40);
    EXPECT_EQ(r[13] >> 6, 1);
    EXPECT_EQ(r[14], 44);
    EXPECT_EQ((r[13] >> 4) & 3, 0);
    EXPECT_EQ(r[15], 90);
    EXPECT_EQ((r[13] >> 2) & 3, 2);
    EXPECT_EQ(r[16], 1);
    EXPECT_EQ(getLittleEndian(r, 7, 2), 1234u);
    EXPECT_EQ(r[9], 7);
    EXPECT_EQ(getLittleEndian(r, 10, 3), 0x123456u);
    // -25 as a 16-bit two's complement number: 65536 - 25 = 65511 = 0xFFE7.
    EXPECT_EQ(getLittleEndian(r, 17, 2), 0xFFE7u);
    EXPECT_EQ(r[19], 2 << 5 | 3);
    EXPECT_EQ(r[20], 0x80 | 9 << 2);
}

TEST(DriverRecord, NameCutToTwentyFourAndTheTableNumber) {
    RegRecord r{};
    buildDriver(r, DriverValues{std::string(30, 'D'), 0x12345678});
    EXPECT_EQ(r[1], 0x80);
    EXPECT_EQ(std::string(r.begin() + 2, r.begin() + 26), std::string(24, 'D'));
    EXPECT_EQ(r[26], 0);
    // Three bytes hold the table number, so its top byte, 0x12, is dropped.
    EXPECT_EQ(getLittleEndian(r, 27, 3), 0x345678u);
    RegRecord none{};
    buildDriver(none, std::nullopt);
    EXPECT_EQ(none[1], 0x80);
    EXPECT_EQ(none[2], 0);
}

// A record has room for eight coaches of three bytes each, from byte 3 to byte 26, with the length
// of the whole list in byte 27. Seventeen coaches therefore make 8 + 8 + 1.
TEST(SeriesRecords, SeventeenCoachesComeInThreeRecords) {
    std::vector<CoachEntry> coaches(17, CoachEntry{6, 60000.0});
    coaches[16] = {31, 130000.0};
    Series series = coachSeries();
    // restart() fixes the number of records from the list's length; each build then writes the
    // next part and moves the series on.
    series.restart(17);
    std::vector<RegRecord> records;
    while (series.hasRecordsLeft()) buildCoaches(records.emplace_back(), series, coaches);
    ASSERT_EQ(records.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i][28] & 0x1F, i + 1);
        EXPECT_EQ(records[i][29] & 0x1F, 3);
        EXPECT_EQ(records[i][27], 17);
        EXPECT_EQ(packedCode(records[i]), 2);
    }
    const RegRecord& last = records[2];
    EXPECT_EQ(last[3], 31 << 2) << "type 31, position 17: bit 7 clear";
    EXPECT_EQ(last[4], 17);
    EXPECT_EQ(last[5], 127) << "130 t clamps to 127";
    EXPECT_EQ(last[6], 0) << "one entry only";
    EXPECT_EQ(records[0][3 + 3 * 7 + 1], 8) << "entry 8 of the first record is coach 8";

    // An empty list still yields one record, numbered 1 of 1 and without entries.
    Series empty = coachSeries();
    empty.restart(0);
    RegRecord none{};
    buildCoaches(none, empty, {});
    EXPECT_EQ(none[28] & 0x1F, 1);
    EXPECT_EQ(none[29] & 0x1F, 1);
    EXPECT_EQ(none[3], 0);
    EXPECT_FALSE(empty.hasRecordsLeft());
}

TEST(SeriesRecords, CoachPositionsAbove127SetBit7Twice) {
    std::vector<CoachEntry> coaches(130, CoachEntry{6, 60000.0});
    Series series = coachSeries();
    series.restart(130);
    RegRecord r{};
    // Each pass clears the record first, so what remains after the loop is the 16th record alone:
    // 15 * 8 = 120 coaches came before it.
    for (int i = 0; i < 16; ++i) buildCoaches(r = RegRecord{}, series, coaches);
    // The 16th record carries coaches 121-128: entry 7 is coach 128.
    EXPECT_EQ(r[3 + 3 * 7] & 1, 1);
    // Byte 25 holds the position in full, 128 = 0x80, while bit 0 of the type byte before it
    // repeats bit 7.
    EXPECT_EQ(r[4 + 3 * 7], 0x80);
}

TEST(SeriesRecords, ShrinkingListsAndRewinding) {
    std::vector<CoachEntry> coaches(9, CoachEntry{6, 60000.0});
    Series series = coachSeries();
    series.restart(9);
    EXPECT_EQ(series.size(), 2);
    RegRecord first{};
    buildCoaches(first, series, coaches);
    // The list shrinks between two records of one series. The second record would start at coach
    // 9, so the builder must check the current length and not trust the one given to restart().
    coaches.resize(5);
    RegRecord second{};
    buildCoaches(second, series, coaches);
    EXPECT_EQ(second[28] & 0x1F, 2);
    EXPECT_EQ(second[3], 0) << "coach 9 is gone: no entry";
    EXPECT_FALSE(series.hasRecordsLeft());
    // rewind() goes back to the first record but keeps the size; a new size takes restart().
    series.rewind();
    EXPECT_TRUE(series.hasRecordsLeft());
    EXPECT_EQ(series.size(), 2) << "the size stays";
}

TEST(SeriesRecords, DynamicLimitsInHundredsOfMetres) {
    Series series = limitSeries();
    series.restart(1);
    RegRecord r{};
    // 1638400 is 2^14 hundreds of metres, so the first coordinate wraps: 16507 - 16384 = 123. Each
    // coordinate is split into two groups of seven bits, the high one first.
    buildLimits(r, series, {{1638400.0 + 12345.0, 200060.0, kmh(200.0)}});
    EXPECT_EQ(r[3], 72) << "200 km/h in 7 bits";
    EXPECT_EQ(r[4] << 7 | r[5], 123) << "16507 modulo 2^14";
    EXPECT_EQ(r[6] << 7 | r[7], 2001) << "2000.6 rounds up";
}

TEST(SeriesRecords, ReceivedTimetable) {
    Series empty = scheduleSeries();
    empty.restart(0);
    RegRecord none{};
    buildSchedule(none, empty, {}, 7);
    EXPECT_EQ(none[28] & 0x1F, 1) << "the record made for an empty timetable is numbered 1 of 0";
    EXPECT_EQ(none[29] & 0x1F, 0);
    EXPECT_EQ(none[27], 0);
    EXPECT_EQ(none[26], 7);

    // 25 hours and 59 seconds give 1500 whole minutes: the seconds are dropped, and the time is
    // not brought back below the 1440 minutes of a day.
    std::vector<ScheduleStation> stations(6, ScheduleStation{0x2AB, 3600.0 * 25 + 59, 60.0 * 0x5A5});
    Series six = scheduleSeries();
    six.restart(6);
    RegRecord r{};
    buildSchedule(r, six, stations, 0);
    EXPECT_FALSE(six.hasRecordsLeft()) << "six stations, one record";
    EXPECT_EQ(r[2], 0xAB);
    EXPECT_EQ(r[3] & 3, 0x2);
    EXPECT_EQ((r[5] & 7) << 8 | r[4], 1500) << "arrival in whole minutes";
    // The second time is split across two bytes: its low six bits lie above the number's top two
    // in byte 3, its upper five above the arrival's top three in byte 5.
    EXPECT_EQ((r[5] >> 3) << 6 | r[3] >> 2, 0x5A5);
    EXPECT_EQ(r[27], 6);
}

TEST(SeriesRecords, GroundCoachLoading) {
    Series series = groundCoachSeries();
    series.restart(2);
    RegRecord r{};
    // An entry takes five bytes: its place in the list, the number high byte first, W with the
    // flag, and the last value in hundredths. The second entry thus starts at byte 7.
    buildGroundCoaches(r, series, {{0x1234, 130, 1.5, true}, {7, -3, 2.557, false}});
    EXPECT_EQ(r[2], 1);
    EXPECT_EQ(r[3], 0x12);
    EXPECT_EQ(r[4], 0x34);
    EXPECT_EQ(r[5], 0x80 | 127) << "W clamps to 127, the empty flag in bit 7";
    EXPECT_EQ(r[6], 150);
    EXPECT_EQ(r[7], 2);
    EXPECT_EQ(r[10], 0x7D) << "a negative W keeps its low 7 bits";
    EXPECT_EQ(r[11], 0) << "255.7 rounds to 256, whose low byte is 0";
}

TEST(UnitRecords, TailUnitGetsThePayloadFromByte1) {
    RegRecord none{};
    buildTailUnit(none, false, nullptr);
    EXPECT_EQ(none[1], 0x40);
    EXPECT_EQ(packedCode(none), 8);

    RegRecord r{};
    std::size_t size = 0;
    // The span starts at record byte 1, so index i is record byte i + 1, and its 29 bytes end just
    // before the CRC.
    buildTailUnit(r, true, [&](std::span<std::uint8_t> payload) {
        size = payload.size();
        payload[1] = 0x5A;  // record byte 2
    });
    EXPECT_EQ(size, 29u);
    EXPECT_EQ(r[2], 0x5A);
    EXPECT_EQ(r[1], 0x48) << "in use";
}

TEST(UnitRecords, RouteObjectsAndTheVersion) {
    RegRecord r{};
    // The callback may fill 26 bytes, record bytes 2 to 27; one more would run into the code in
    // byte 28. Its return value goes into the low bits of byte 1: 0x40 | 3 = 0x43.
    buildRouteObjects(r, [](std::uint8_t* bytes) {
        for (int i = 0; i < 26; ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
        return 3;
    });
    EXPECT_EQ(r[1], 0x43);
    EXPECT_EQ(r[2], 1);
    EXPECT_EQ(r[27], 26);
    EXPECT_EQ(packedCode(r), 9);
    RegRecord none{};
    buildRouteObjects(none, [](std::uint8_t*) { return 0; });
    EXPECT_EQ(none[1], 0x40);

    RegRecord dashes{};
    buildVersion(dashes, {5, 3, 2, 258}, "-------");
    EXPECT_EQ(dashes[2], 5);
    EXPECT_EQ(dashes[5], 2) << "258 in 8 bits";
    for (int i = 6; i <= 9; ++i) EXPECT_EQ(dashes[i], 0) << "no hexadecimal digit";
    EXPECT_EQ(dashes[10], 0xE8);
    EXPECT_EQ(dashes[12], 0xA0);
    RegRecord hex{};
    // Seven digits fill bytes 6 to 9 from the right, so the first stands alone in byte 6. Both
    // letter cases are accepted.
    buildVersion(hex, {0, 0, 0, 0}, "1aB3c4D5");
    EXPECT_EQ(hex[6], 0x01);
    EXPECT_EQ(hex[7], 0xAB);
    EXPECT_EQ(hex[8], 0x3C);
    EXPECT_EQ(hex[9], 0x4D) << "the eighth digit is dropped";
}

TEST(KlubRecord, DateSpeedsDistanceAndCoordinates) {
    KlubValues v;
    v.dayNumber = os::dateToDayNumber(2026, 3, 9);
    // 12:34:56.789 as milliseconds since midnight; the fraction must not round the seconds up to
    // 57.
    v.ms = ((12 * 60 + 34) * 60 + 56) * 1000 + 789;
    v.speed = 120.0 / 3.6;
    v.permittedSpeed = 300.0 / 3.6;
    v.targetDistance = 5000.0;
    v.latitude = 0x01020304;
    v.longitude = 0x7A0B0C0D;
    v.coordinatesValid = false;
    RegRecord r{};
    buildKlub(r, v);
    EXPECT_EQ(r[2] << 8 | r[3], 2026);
    EXPECT_EQ(r[4], 3);
    EXPECT_EQ(r[5], 9);
    EXPECT_EQ(r[6], 12);
    EXPECT_EQ(r[7], 34);
    EXPECT_EQ(r[8], 56);
    EXPECT_EQ(r[10] & 0x40, 0);
    EXPECT_EQ(r[11], 120);
    // Byte 12 is shared: bit 7 is bit 8 of the permitted speed, 300 = 256 + 44, and bits 4-0 are
    // the high part of the distance, 5000 = 19 * 256 + 136.
    EXPECT_EQ(r[12] >> 7, 1) << "300 km/h: bit 8";
    EXPECT_EQ(r[13], 44);
    EXPECT_EQ(r[12] & 0x1F, 19);
    EXPECT_EQ(r[16], 136);
    EXPECT_EQ(r[17], 0x01);
    EXPECT_EQ(r[20], 0x04);
    // The longitude is stored high byte first, and bit 7 of that byte marks the coordinates as
    // invalid: 0x80 | 0x7A = 0xFA. A reader must mask it off before using the value.
    EXPECT_EQ(r[21], 0x80 | 0x7A) << "invalid coordinates keep the raw values";
    EXPECT_EQ(r[24], 0x0D);
    EXPECT_EQ(packedCode(r), 14);

    RegRecord none{};
    buildKlub(none, std::nullopt);
    for (std::size_t i = 2; i < 28; ++i) EXPECT_EQ(none[i], 0) << "byte " << i;
}

}  // namespace
}  // namespace recorder
