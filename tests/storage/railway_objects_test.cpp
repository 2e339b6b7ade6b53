// The railway-object table of the trip recorder: its build from the current route, the data records, the
// collection in 26-byte buffers and the marks of coordinate jumps.
#include "storage/export/railway_objects.h"

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "small_route.h"
#include "storage/current/route_db.h"
#include "support/installation.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(RailwayObjects);

namespace storage {
namespace {

using test::kShift;

/// Entries that every route below has first: the profile and plan chunks of the stretch before it and of the route
/// itself (at 0 and 3500 m).
constexpr std::size_t kChunkEntries = 4;

/// A route of point objects, one profile and one plan chunk and no speed limits.
std::unique_ptr<CWorkDevision> pointRoute(const std::function<void(CWorkDevision&)>& fill) {
    auto wd = std::make_unique<CWorkDevision>();
    wd->addContPartDescr(SContPartDescr(1, 0, 1, 1, 10000, 11, 1));
    wd->chuProfiles_0().add(CProfilChunk(0, 0));
    wd->chuPlans().add(CPlanChunk(0, 0));
    fill(*wd);
    return wd;
}

class RailwayObjects : public kelvo::test::InstallationFixture {};

TEST_F(RailwayObjects, SixPassedSignalsGoOutFourThenTwo) {
    construct(pointRoute([](CWorkDevision& wd) {
        for (int i = 0; i < 6; ++i) wd.spoSvetofors().add(CSvetofor(500 + 100 * i, 0, 4, ""));
    }));
    ASSERT_EQ(railwayObjects().size(), kChunkEntries + 6);
    markPassedObjects(20000);
    EXPECT_TRUE(hasUnrecordedObjects());
    unsigned char out[kObjectRecordBuffer];
    EXPECT_EQ(collectObjectRecords(out), 4);  // the profile and plan chunks, 6 bytes each
    EXPECT_EQ(out[0], 1 << 2);
    EXPECT_EQ(collectObjectRecords(out), 4);
    // Header 7 << 2, the yellow-aspect speed for a signal without its own, its type, then its begin.
    const int begin = 500 + static_cast<int>(kShift);
    const unsigned char first[] = {
        0x1C, 60, 4, static_cast<unsigned char>(begin & 0xFF), static_cast<unsigned char>(begin >> 8), 0};
    EXPECT_TRUE(std::equal(std::begin(first), std::end(first), out));
    EXPECT_EQ(out[24], 0);
    EXPECT_EQ(collectObjectRecords(out), 2);
    EXPECT_EQ(collectObjectRecords(out), 0);
    EXPECT_FALSE(hasUnrecordedObjects());
}

TEST_F(RailwayObjects, ARecordThatDoesNotFitWaitsForTheNextCollection) {
    construct(pointRoute([](CWorkDevision& wd) {
        wd.spoSvetofors().add(CSvetofor(500, 0, 0, ""));
        wd.spoSvetofors().add(CSvetofor(600, 0, 0, ""));
        wd.spoGPSCorrections().add(CGPScorrection(700, 33000000, 22000000, 90, 150, 1));
    }));
    markPassedObjects(20000);
    unsigned char out[kObjectRecordBuffer];
    EXPECT_EQ(collectObjectRecords(out), 4);
    EXPECT_EQ(collectObjectRecords(out), 2);
    EXPECT_TRUE(railwayObjects()[kChunkEntries + 2].flags & RailwayObject::DidNotFit);
    EXPECT_EQ(collectObjectRecords(out), 1);
    EXPECT_EQ(out[0], 20 << 2);
}

TEST_F(RailwayObjects, SpeedBytesKeepWholeKilometresPerHour) {
    // 15 and 60 km/h as the binary form reads them back: in steps of 5 km/h, just below the whole value.
    construct(pointRoute([](CWorkDevision& wd) {
        wd.spoPereezds().add(CPereezd(500, 3 * units::kKmh5));
        wd.spoSvetofors().add(CSvetofor(600, 12 * units::kKmh5, 0, ""));
    }));
    const RouteRef wd = getCurrentWd();
    unsigned char out[kObjectDataMax];
    EXPECT_EQ(wd->get_obj_data(9, 0, out), 2);
    EXPECT_EQ(out[1], 15);
    EXPECT_EQ(wd->get_obj_data(7, 0, out), 3);
    EXPECT_EQ(out[1], 60);
    EXPECT_EQ(wd->get_obj_data(21, 0, out), -2);
    EXPECT_EQ(wd->get_obj_data(7, -1, out), -1);
    EXPECT_EQ(wd->get_obj_data(7, 1, out), -1);
}

TEST_F(RailwayObjects, SectorAndLimitRecordsCarryWholeMetreLengthsAndSpeeds) {
    construct(pointRoute([](CWorkDevision& wd) {
        wd.secNeutralCells().add(CNeutralSec(100.6, 200.4));
        wd.secFallPlaces().add(CFallPlaceSec(300.2, 400.1));
        // 30 km/h as the binary form reads it back; a winter test, not a tandem one.
        wd.secCheckBreaks().add(CCheckBreakSec(500.5, 800.0, 6 * units::kKmh5, 6 * units::kKmh5 - 3.0, true, false));
        wd.secAllPermanentVelLims().add(CVelLim(0, 4000, test::kmh(80), 0));
        wd.secAllPermanentVelLims().add(CVelLim(4000, 6000, test::kmh(60), 0));
        wd.secAllPermanentVelLims().add(CVelLim(6000, 10000, test::kmh(80), 0));
    }));
    // The record bytes of every entry of the dump, by its begin and header.
    std::map<std::pair<int, int>, std::vector<int>> records;
    unsigned char out[kObjectRecordBuffer];
    for (int r = nextObjectRecord(out, true); r != -1; r = nextObjectRecord(out, false))
        if (r >= 0) records[{r, out[0]}] = std::vector<int>(out, out + 5);
    const int shift = static_cast<int>(kShift);
    struct Case {
        int begin;
        int header;
        std::vector<int> bytes;  // the data record alone
    };
    // Lengths truncate the sector's own length: 99.8 m and 99.9 m are 99 m, 299.5 m is 299 m.
    const Case cases[] = {
        {100 + shift, 4 << 2, {4 << 2, 99, 0, 0}},
        {300 + shift, 19 << 2, {19 << 2, 99, 0, 0}},
        {500 + shift, (6 << 2) | 2, {(6 << 2) | 2, 299 & 0xFF, 299 >> 8, 0, 30}},
        {4000 + shift, 3 << 2, {3 << 2, 2000 & 0xFF, 2000 >> 8, 0, 60}},
    };
    for (const Case& c : cases) {
        const auto it = records.find({c.begin, c.header});
        ASSERT_NE(it, records.end()) << "no record at " << c.begin << " with header " << c.header;
        EXPECT_EQ(
            std::vector<int>(it->second.begin(), it->second.begin() + static_cast<std::ptrdiff_t>(c.bytes.size())),
            c.bytes)
            << "at " << c.begin;
    }
}

TEST_F(RailwayObjects, NothingIsMarkedInTheStretchBeforeTheRoute) {
    construct(pointRoute([](CWorkDevision& wd) { wd.spoPonabs().add(CPonab(-3000)); }));
    markPassedObjects(3500.9);
    EXPECT_FALSE(hasUnrecordedObjects());
    markPassedObjects(3501.0);
    EXPECT_TRUE(hasUnrecordedObjects());
}

TEST_F(RailwayObjects, CoordinateJumpsMarkWhatTheyPassOverOrGiveBack) {
    // After the shift: a station at 6000, a neutral section [7500, 8200), a signal at 6000.
    construct(pointRoute([](CWorkDevision& wd) {
        wd.spoStations().add(CStation(2500, "С", 0, 0, false, 1, 100000));
        wd.secNeutralCells().add(CNeutralSec(4000, 4700));
    }));
    updateRailwayObjects(5000, 8000);
    auto objects = railwayObjects();
    ASSERT_EQ(objects.size(), kChunkEntries + 2);
    const RailwayObject& station = objects[kChunkEntries];
    EXPECT_EQ(station.type, 8);
    EXPECT_TRUE(station.flags & RailwayObject::JumpedOver);
    EXPECT_FALSE(objects[kChunkEntries + 1].flags & RailwayObject::JumpedOver);
    markPassedObjects(9000);
    unsigned char out[kObjectRecordBuffer];
    EXPECT_EQ(collectObjectRecords(out), 4);  // the chunks
    EXPECT_EQ(collectObjectRecords(out), 1);  // the neutral section; the station never
    EXPECT_EQ(out[0], 4 << 2);

    updateRailwayObjects(9000, 5000);
    objects = railwayObjects();
    const RailwayObject& section = objects[kChunkEntries + 1];
    EXPECT_TRUE(section.flags & RailwayObject::WasRecorded);
    EXPECT_TRUE(section.flags & RailwayObject::GivenBack);
    EXPECT_FALSE(section.flags & RailwayObject::Recorded);
    EXPECT_TRUE(objects[kChunkEntries].flags & RailwayObject::GivenBack);
    markPassedObjects(9000);
    // The chunks from 3500 m, the station and the section, all given back and recorded again.
    EXPECT_EQ(collectObjectRecords(out), 4);
}

TEST_F(RailwayObjects, TheDumpWalksEveryEntryInRouteOrder) {
    construct(pointRoute([](CWorkDevision& wd) {
        wd.spoBridges().add(CBridge(500));
        wd.spoTunnels().add(CTunnel(600));
    }));
    unsigned char out[kObjectRecordBuffer];
    std::vector<int> begins, headers;
    for (int r = nextObjectRecord(out, true); r != -1; r = nextObjectRecord(out, false)) {
        begins.push_back(r);
        headers.push_back(out[0]);
    }
    EXPECT_EQ(begins, (std::vector<int>{0, 0, 3500, 3500, 4000, 4100}));
    EXPECT_EQ(headers, (std::vector<int>{1 << 2, 2 << 2, 1 << 2, 2 << 2, 12 << 2, 13 << 2}));
}

}  // namespace
}  // namespace storage
