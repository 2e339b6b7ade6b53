// The record classes in their incremental binary form and their text form, against bits and texts worked by hand.
#include <sstream>

#include <gtest/gtest.h>

#include "bit_fields.h"
#include "kernel/error.h"
#include "storage/records/sets.h"
#include "storage/records/station_names.h"
#include "storage/records/vel_lim.h"

namespace storage {
namespace {

using test::BitBuffer;

// Writer and reader get the same previous record, as the form stores differences from it. The
// result holds the record read into a default-constructed object and the number of bits written,
// which the tests use to pin the encoding.
template <class T>
std::pair<T, std::uint32_t> incRoundTrip(const T& record, const T& prev) {
    BitBuffer b;
    record.printInc(b.stream, prev);
    auto r = b.reader();
    T back;
    back.scanInc(r, prev);
    return {back, b.stream.position};
}

TEST(RecordForms, ProfileChunksStepInHundredsAndSlopeUnits) {
    // The step of 200 m is a whole number of hundreds and fits the coarse scale. The 250 m step
    // below does not, and costs 19 bits instead of 15.
    const auto [back, bits] = incRoundTrip(CProfilChunk(1200, 5), CProfilChunk(1000, -10));
    EXPECT_EQ(bits, 15u);
    EXPECT_EQ(back.getX(), 1200.0);
    EXPECT_EQ(back.getU(), 5);
    const auto [fine, fineBits] = incRoundTrip(CProfilChunk(1250, -10), CProfilChunk(1000, -10));
    EXPECT_EQ(fineBits, 1u + 10u + 2u + 6u);  // scale 0, the step 250 in 8 bits, a zero slope step
    EXPECT_EQ(fine.getX(), 1250.0);
}

TEST(RecordForms, PlanRadiiUseTheCoarsestUnitThatFits) {
    // 350 is stored as 7 units of 50. 355.4 fits no coarse unit and loses its fraction, and a zero
    // radius needs only its two-bit code, with no value after it.
    for (const auto& [radius, readBack] : {std::pair{350.0, 350.0}, {355.4, 355.0}, {0.0, 0.0}, {1230.0, 1230.0}}) {
        const auto [back, bits] = incRoundTrip(CPlanChunk(100, radius), CPlanChunk(0, 0));
        EXPECT_EQ(back.getRadius(), readBack) << radius;
        EXPECT_EQ(back.beginCoord(), 100.0);
        if (radius == 0.0) {
            EXPECT_EQ(bits, 10u + 2u);
        }
        if (radius == 350.0) {
            EXPECT_EQ(bits, 10u + 2u + 6u);  // code 3, value 7
        }
    }
}

TEST(RecordForms, SpeedLimitsCarrySignedGapsAndSpeedUnits) {
    const CVelLim prev(0, 1000, 0, 0);
    // The limit begins right where the previous one ends, at 1000. The second case begins at 800,
    // 200 m before that end, so an overlap has to survive the round trip too.
    const auto [back, bits] = incRoundTrip(CVelLim(1000, 1600, 16.666666666666668, 2), prev);
    EXPECT_EQ(bits, 25u);
    EXPECT_EQ(back.getBegin(), 1000.0);
    EXPECT_EQ(back.getEnd(), 1600.0);
    // The speed is rebuilt from stored units, so it differs from the written 16.666666666666668 in
    // the last digit; the exact comparison pins this.
    EXPECT_EQ(back.getVel(), 16.666666666666664);
    EXPECT_EQ(back.getType(), 2);
    const auto [overlap, _] = incRoundTrip(CVelLim(800, 900, 12.5, 0), prev);
    EXPECT_EQ(overlap.getBegin(), 800.0);
    EXPECT_EQ(overlap.getEnd(), 900.0);
}

TEST(RecordForms, SectorsLoseFractionsOfTheirLength) {
    // The length 125.7 is cut to 125, which puts the end at 225. The length 250 below is stored as
    // 5 units of 50.
    const auto [odd, b1] = incRoundTrip(CNeutralSec(100, 225.7), CNeutralSec());
    EXPECT_EQ(odd.endCoord(), 225.0);
    const auto [round, b2] = incRoundTrip(CNeutralSec(100, 350), CNeutralSec());
    EXPECT_EQ(round.endCoord(), 350.0);
    EXPECT_EQ(b2, 10u + 2u + 6u);  // gap 100, code 2, length 5
    const auto [check, b3] =
        incRoundTrip(CCheckBreakSec(100, 200, 8.333333333333334, 1.0, true, false), CCheckBreakSec());
    EXPECT_DOUBLE_EQ(check.getStartVel(), 30 * 0.2777777777777778);
    // The end speed of 1.0 given above does not survive: it reads back as the start speed less
    // 3.0.
    EXPECT_DOUBLE_EQ(check.getEndVel(), check.getStartVel() - 3.0);
    EXPECT_TRUE(check.TmpType());
    EXPECT_FALSE(check.TandemType());
}

TEST(RecordForms, SignalsWriteTheirSpeedOnlyWhenItChanges) {
    // The speed equals that of the default previous signal, so a single bit stands for it. The
    // next signal changes from 0 to 40 km/h and has to carry the value.
    const auto [first, bits] = incRoundTrip(CSvetofor(100, 0.0, 3, ""), CSvetofor());
    EXPECT_EQ(bits, 10u + 1u + 4u + 6u);
    const auto [named, _] = incRoundTrip(CSvetofor(1500, 11.11111111111111, 12, "Ч1"), CSvetofor(100, 0.0, 3, ""));
    EXPECT_EQ(named.getName(), "Ч1");
    EXPECT_EQ(named.getType(), 12);
    EXPECT_DOUBLE_EQ(named.getVel(), 40 * 0.2777777777777778);
}

TEST(RecordForms, TrackGeneratorsWithoutNumbersReadBackAsNone) {
    BitBuffer b;
    // Both records are given -1 for their numbers. With 0 as the second argument they read back as
    // -1; with 5 they read back as 15, the low four bits of -1.
    CTrGenerSAUT(3000, 0, 0, -1, -1, 2).printSautDb(b.stream);
    CTrGenerSAUT(4000, 5, 0, -1, -1, 2).printSautDb(b.stream);
    auto r = b.reader();
    CTrGenerSAUT none, numbered;
    none.scanSautDb(r);
    numbered.scanSautDb(r);
    EXPECT_EQ(none.getGenNum(), -1);
    EXPECT_EQ(none.getRouteNum(), -1);
    EXPECT_EQ(numbered.getGenNum(), 15);
    EXPECT_EQ(numbered.getRouteNum(), 15);
}

TEST(RecordForms, StationTimesBeforeTheFirstDepartureStayNegative) {
    const auto [back, _] = incRoundTrip(CStation(200, "Озёрная", -120, 0, true, 17, 123456), CStation());
    EXPECT_EQ(back.getTimeArrival(), -120.0);
    EXPECT_EQ(back.getTimeDeparture(), 0.0);
    EXPECT_TRUE(back.isControlPoint());
    EXPECT_EQ(back.getECP(), 123456);
    EXPECT_EQ(back.getRowId(), getStationIdByName("Озёрная", 123456, false));
    EXPECT_NE(back.getRowId(), 0);
}

TEST(RecordForms, SetsStepFromCoordinatesAsTheReaderRebuildsThem) {
    CSpotSet<CBridge> bridges;
    // Fractional coordinates show whether errors add up. Had each step of 100.6 been cut to 100 on
    // its own, the last bridge would read back at 5000; measured from the coordinate the reader
    // already has, it lands on 5030.
    for (int i = 1; i <= 50; ++i) bridges.add(CBridge(i * 100.6));
    BitBuffer b;
    bridges.print(b.stream);
    auto r = b.reader();
    CSpotSet<CBridge> back;
    back.scan(r);
    ASSERT_EQ(back.size(), 50u);
    for (int i = 1; i <= 50; ++i) EXPECT_EQ(back[i - 1].beginCoord(), static_cast<int>(i * 100.6)) << i;
}

TEST(RecordForms, ASetCountBeyondTheInputReservesNothingAndFailsAtTheEnd) {
    BitBuffer b(16);
    // The count claims over four billion stations with no records behind it. Reserving by it would
    // exhaust memory before the missing data is noticed, so the capacity is checked after the
    // failure.
    printVarUInt(b.stream, 0xFFFFFFFFu);
    auto r = b.reader();
    CSpotSet<CStation> stations;
    EXPECT_THROW(stations.scan(r), kernel::Error);
    EXPECT_LT(stations.records().capacity(), 8u);
}

TEST(RecordForms, SignalTextCarriesTheNameBehindTheMarkHundred) {
    std::ostringstream plain, named;
    plain << CSvetofor(1500, 11.11111111111111, 3, "");
    named << CSvetofor(1500, 11.11111111111111, 3, "Н2");
    EXPECT_EQ(plain.str(), "1500\t40\t3");
    // The length field counts bytes, and a Cyrillic letter takes more than one in UTF-8, so the
    // test asks the string for its size.
    EXPECT_EQ(named.str(), "1500\t40\t100\t3\t" + std::to_string(std::string("Н2").size()) + "\tН2");
    // The target already has a name, to show that reading a signal without one clears it and does
    // not leave the old value.
    CSvetofor read(0, 0, 0, "old");
    std::istringstream in(plain.str());
    in >> read;
    EXPECT_EQ(read.getName(), "");
    EXPECT_EQ(read.getType(), 3);
}

TEST(RecordForms, StationTextTakesItsRowFromTheStationTable) {
    std::ostringstream out;
    out << CStation(700, "Береговая", 60, 120, true, 17, 222000);
    std::istringstream in(out.str());
    CStation back;
    in >> back;
    ASSERT_TRUE(in);
    EXPECT_EQ(back.getRowId(), getStationIdByName("Береговая", 222000, false));
    EXPECT_GE(back.getRowId(), kFirstDynamicStationId);
    EXPECT_EQ(back.getName(), "Береговая");
    EXPECT_EQ(back.getTimeDeparture(), 120.0);
}

TEST(RecordForms, TextLengthsBeyondTheInputFailTheStream) {
    // The three lengths are longer than the remaining text, negative, and not a number. In each
    // case the stream fails and the name stays empty.
    for (const char* damaged : {"700\t9\tab", "700\t-3\tab", "700\tx\tab"}) {
        std::istringstream in(damaged);
        CStation s;
        in >> s;
        EXPECT_FALSE(in) << damaged;
        EXPECT_EQ(s.getName(), "") << damaged;
    }
}

TEST(RecordForms, TextSetsStopAtTheFirstRecordTheyCannotRead) {
    // The first number is the record count. Two records are read before xx fails the stream; they
    // stay in the set, and the low capacity shows that the claimed million was not reserved.
    std::istringstream in("1000000\n0\t5\n100\t7\nxx\n");
    CChunkSet<CProfilChunk> profile;
    profile.scan(in);
    EXPECT_FALSE(in);
    EXPECT_EQ(profile.size(), 2u);
    EXPECT_LT(profile.records().capacity(), 100u);
}

TEST(RecordForms, LongCoordinatesKeepTheirMetresInText) {
    std::ostringstream out;
    // The stream's default six digits would turn the first coordinate into 1.23457e+06. Text
    // rounds to whole metres, 123456.7 to 123457, unlike the binary form, which cuts the fraction.
    out << CBridge(1234567.0) << ' ' << CBridge(123456.7);
    EXPECT_EQ(out.str(), "1234567 123457");
}

TEST(RecordForms, SectorsAndStationsFollowTheirRules) {
    EXPECT_THROW(CNeutralSec(200, 100), kernel::Error);
    const CNeutralSec empty(100, 100);
    EXPECT_TRUE(empty.valid());
    EXPECT_FALSE(empty.contains(100));
    EXPECT_FALSE(CSector(0, 0).valid());
    // The first argument is added to the end and the second caps it: 980 + 50 stops at 1000, and
    // then 1000 + 50 = 1050 stays below 2000.
    CSector s(500, 980);
    s.extend(50, 1000);
    EXPECT_EQ(s.endCoord(), 1000.0);
    s.extend(50, 2000);
    EXPECT_EQ(s.endCoord(), 1050.0);
    EXPECT_EQ(CSpot(300).distance(CSpot(120)), 180.0);
    // Arrival and departure both fall in second 600 here, so the train does not stop; the
    // departure at 601.0 falls in the next second and makes it a stop.
    EXPECT_FALSE(CStation(0, "", 600.4, 600.9, false, 0, 0).isStopPoint());
    EXPECT_TRUE(CStation(0, "", 600.4, 601.0, false, 0, 0).isStopPoint());
    CStation a(0, "А", 0, 0, false, 0, 0);
    CStation b = a;
    b.setName("Б");
    EXPECT_EQ(a.getName(), "А");
}

TEST(RecordForms, SetDumpsIndentTwicePerLevel) {
    CSpotSet<CSvetofor> signals;
    std::ostringstream empty;
    signals.Print(empty, 1);
    EXPECT_EQ(empty.str(), "\t\t[CSpotSet]  size = 0\n");
    signals.add(CSvetofor(10, 0, 1, ""));
    std::ostringstream one;
    // A record is printed one level deeper than its set, so at level 0 the header has no tabs and
    // the signal has two.
    signals._print(one, 0);
    EXPECT_EQ(one.str(), "[CSpotSet]  size = 1\n\t\t[CSvetofor] begin=10 vel=0 type=1\n");
}

}  // namespace
}  // namespace storage
