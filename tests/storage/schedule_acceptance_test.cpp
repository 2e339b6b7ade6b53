// A radio timetable applied to the current route, or refused without touching it.
#include "storage/loading/schedule_acceptance.h"

#include <gtest/gtest.h>

#include "facades/sensors.h"
#include "kernel/time/clock.h"
#include "kernel/util/crc.h"
#include "kernel/util/format.h"
#include "small_database.h"
#include "storage/current/route_db.h"
#include "storage/loading/route_builder.h"
#include "storage/queries/route_queries.h"
#include "support/captured_output.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Acceptance);

namespace {

struct Acceptance : kelvo::test::SmallDatabase {
    void SetUp() override {
        SmallDatabase::SetUp();
        putThreeParts();
        data_loader::createTables();
        data_loader::loadDatabase();
        auto wd = std::make_unique<storage::CWorkDevision>();
        data_loader::loadRoute(1, 1, *wd);
        storage::construct(std::move(wd));  // no radio timetable yet: refused at the construction
    }
    /// "SchedEos.dat" stamped `hoursAgo` before now, for `route`, with its check value plus `crcError`: schedule 9
    /// with the given rows.
    void putRadio(const std::string& rows, int hoursAgo = 0, int route = 1, std::uint32_t crcError = 0) const {
        const platform::LocalTime t = os::getLocalTime();
        const std::string file = util::format("ver3.0\n%d/%d/%d %d:%d:%d\n9 2001 %d\n", t.day, t.month, t.year,
                                              t.hour - hoursAgo, t.minute, t.second, route) +
                                 rows;
        put("data/SchedEos.dat", file);
        put("data/SchedEos.crc", std::to_string(util::crc16(file.data(), file.size()) + crcError));
    }
    static const storage::CStation& station(std::size_t i) { return storage::getCurrentWd()->spoStations()[i]; }
};

TEST_F(Acceptance, AtTheConstructionWithoutARadioTimetableItIsRefusedWith58) {
    EXPECT_FALSE(storage::isRadioTimetableApplied());
    EXPECT_EQ(storage::lastAcceptanceError(), storage::kSchedBadCrc);
}

TEST_F(Acceptance, RowsOfTheRouteAheadAreAppliedAndTheRestoredTimetableKept) {
    ASSERT_LT(sensors::dps::x(), station(1).beginCoord());
    putRadio("2\n9\t2\t700\t760\t-\n9\t3\t1500\t1500\tx\n");
    std::uint8_t error = 0;
    EXPECT_TRUE(storage::isloadingInProgramSchedulefromModem(error, true, false, true));
    EXPECT_EQ(error, 0);
    // Counted from the departure from the first station, which was 0 and is made 1 s.
    EXPECT_EQ(station(1).getTimeArrival(), 699.0);
    EXPECT_EQ(station(2).getTimeDeparture(), 1499.0);
    const data_loader::TimetableState s = data_loader::timetableState();
    EXPECT_EQ(s.scheduleId, 9);
    EXPECT_EQ(s.source, data_loader::RestoredFromRadio);
    data_loader::RestoredSummary summary{};
    EXPECT_EQ(data_loader::getRestoredStations(summary).size(), 2u);
    EXPECT_EQ(summary, (data_loader::RestoredSummary{1, 1, 0, 0, 2}));

    EXPECT_EQ(storage::tryToLoadSchedule("test", true), storage::kSchedAlreadyApplied);
}

TEST_F(Acceptance, RowsOfNoStationOfTheRouteAreRefusedWith59AndChangeNothing) {
    // Station 4 is in the station table but not on the route; station 77 is nowhere.
    putRadio("2\n9\t4\t700\t760\t-\n9\t77\t1500\t1500\tx\n");
    kelvo::test::captureStdout();
    std::uint8_t error = 0;
    EXPECT_FALSE(storage::isloadingInProgramSchedulefromModem(error, true, false, true));
    const std::string console = kelvo::test::capturedStdout();
    EXPECT_EQ(error, storage::kSchedNoStation);
    EXPECT_NE(console.find(" not find no one ESR!!!"), std::string::npos);
    EXPECT_EQ(station(1).getTimeArrival(), 600.0);
    EXPECT_EQ(station(1).getTimeDeparture(), 660.0);
    EXPECT_EQ(station(2).getTimeArrival(), 1200.0);
    EXPECT_EQ(storage::getDepartureFromFirstStation(), 0.0);
    EXPECT_EQ(data_loader::timetableState().source, data_loader::FromDatabase);
}

TEST_F(Acceptance, AtTheConstructionAFreshRadioTimetableIsAppliedAndAWrongOneChangesNothing) {
    struct Case {
        int hoursAgo;
        int route;
        std::uint32_t crcError;
        std::uint8_t error;
    };
    const Case cases[] = {
        {0, 1, 1, storage::kSchedBadCrc},
        {0, 2, 0, storage::kSchedOtherRoute},
        {4, 1, 0, storage::kSchedTooOld},
        {0, 1, 0, storage::kSchedOk},
    };
    for (const Case& c : cases) {
        putRadio("2\n9\t2\t700\t760\t-\n9\t3\t1500\t1500\tx\n", c.hoursAgo, c.route, c.crcError);
        auto wd = std::make_unique<storage::CWorkDevision>();
        data_loader::loadRoute(1, 1, *wd);
        const int databaseSchedule = data_loader::timetableState().scheduleId;
        storage::construct(std::move(wd));
        const bool applied = c.error == storage::kSchedOk;
        EXPECT_EQ(storage::lastAcceptanceError(), c.error);
        EXPECT_EQ(storage::isRadioTimetableApplied(), applied) << int(c.error);
        // Applied: counted from the departure from the first station, which was 0 and is made 1 s.
        EXPECT_EQ(station(1).getTimeArrival(), applied ? 699.0 : 600.0) << int(c.error);
        EXPECT_EQ(station(2).getTimeDeparture(), applied ? 1499.0 : 1200.0) << int(c.error);
        EXPECT_EQ(storage::getDepartureFromFirstStation(), applied ? 1.0 : 0.0) << int(c.error);
        const data_loader::TimetableState s = data_loader::timetableState();
        EXPECT_EQ(s.scheduleId, applied ? 9 : databaseSchedule) << int(c.error);
        EXPECT_EQ(s.source, applied ? data_loader::RestoredFromRadio : data_loader::FromDatabase) << int(c.error);
    }
}

}  // namespace
