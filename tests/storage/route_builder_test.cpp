// Building a work division from the database's parts, and the placeholder route.
#include "storage/loading/route_builder.h"

#include <gtest/gtest.h>

#include "kernel/util/cp1251.h"
#include "small_database.h"
#include "storage/loading/timetable.h"

namespace {

using kelvo::test::SmallDatabase;
using storage::CWorkDevision;

// Builds divisions from small database files and compares the stations, profile, signals, parts
// and timetable state that come out with expected numbers. The fixture's SetUp writes the parts,
// and a test may overwrite further files before load() reads them into the tables; a division can
// be built after that. Failures travel as text, so a successful build and a refused one are
// checked by the same kind of comparison. The placeholder test stands apart and needs no database.
struct Station {
    double x;
    int id;
    double arrival;
    double departure;
    bool controlPoint;
};

// The size check must come first: it ends the helper before the loop can index past the stations
// there are. It ends the helper alone, so the calling test goes on. Coordinates and times are
// compared exactly, without a tolerance.
void expectStations(const CWorkDevision& wd, std::initializer_list<Station> expected) {
    ASSERT_EQ(wd.spoStations().size(), expected.size());
    std::size_t i = 0;
    for (const Station& e : expected) {
        const storage::CStation& s = wd.spoStations()[i++];
        EXPECT_EQ(s.beginCoord(), e.x) << "station " << e.id;
        EXPECT_EQ(s.getRowId(), e.id);
        EXPECT_EQ(s.getTimeArrival(), e.arrival) << "station " << e.id;
        EXPECT_EQ(s.getTimeDeparture(), e.departure) << "station " << e.id;
        EXPECT_EQ(s.isControlPoint(), e.controlPoint) << "station " << e.id;
    }
}

// An empty result means that no exception was thrown, so one comparison covers success and the
// exact error text. The built route comes back through wd.
std::string buildFailure(int route, int division, CWorkDevision& wd) {
    try {
        data_loader::loadRoute(route, division, wd);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

struct RouteBuild : SmallDatabase {
    void SetUp() override {
        SmallDatabase::SetUp();
        putThreeParts();
    }
    void load() {
        data_loader::createTables();
        data_loader::loadDatabase();
    }
};

TEST_F(RouteBuild, PartsFollowEachOtherByTheirWholeMetresAndAJointStationCountsOnce) {
    load();
    CWorkDevision wd;
    ASSERT_EQ(buildFailure(1, 1, wd), "");
    // Parts at 0, 1000 and 1000 + 2000 (2000.5 truncated); station 2 lies at the joint of parts 2 and 3.
    expectStations(wd, {{100.0, 1, 0, 0, true}, {3000.5, 2, 600, 660, false}, {4200.0, 3, 1200, 1200, true}});
    // The third part begins at the truncated 3000.0 in both the profile and the part list, while
    // station 2 keeps 1000 + 2000.5 = 3000.5 from the part before the joint.
    ASSERT_EQ(wd.chuProfiles_0().size(), 3u);
    EXPECT_EQ(wd.chuProfiles_0()[2].beginCoord(), 3000.0);
    EXPECT_EQ(wd.getContPartDescr().at(2).xbegin(), 3000.0);
    // A place inside a part keeps its fraction; truncation applies to the lengths that are added
    // up as offsets.
    EXPECT_EQ(wd.spoSvetofors()[1].beginCoord(), 1000.0 + 1000.25);
    EXPECT_EQ(wd.getRouteName(), "Alpha");
    EXPECT_EQ(wd.getRouteId().routeNumber(), 1u);
    EXPECT_EQ(wd.getRouteId().workDivisionNumber(), 1u);
    EXPECT_EQ(wd.Schedule().departure().milliseconds, 0u);
    const data_loader::TimetableState state = data_loader::timetableState();
    EXPECT_EQ(state.routeId, 1);
    EXPECT_EQ(state.scheduleId, 7);  // no binding of train 0: the route's default run 10001
    EXPECT_EQ(state.source, data_loader::FromDatabase);
}

TEST_F(RouteBuild, ADivisionFromTheSecondPartLoadsOnlyFromThereAndTheBindOrderIsBySeqN) {
    // After the row count each row holds division, route, first station and last station, so
    // division 2 runs from station 2 to station 3. The bind rows hold route, part and sequence
    // number and stand here in reverse order.
    put("data/wd.dat", "2\n1\t1\t1\t3\n2\t1\t2\t3\n");
    put("data/bind.dat", "3\n1\t3\t3\n1\t2\t2\n1\t1\t1\n");
    describeDatabase(1);
    load();
    CWorkDevision wd;
    ASSERT_EQ(buildFailure(1, 2, wd), "");
    // Coordinates count from the start of part 2, not from station 2: the station stays at 2000.5,
    // the next part starts at 2000, and station 3 lies at 2000 + 1200 = 3200.
    expectStations(wd, {{2000.5, 2, 600, 660, false}, {3200.0, 3, 1200, 1200, true}});
    EXPECT_EQ(wd.getContPartDescr().size(), 2u);

    CWorkDevision whole;
    ASSERT_EQ(buildFailure(1, 1, whole), "");
    // Part 1 stands last in the bind file but carries the lowest sequence number, so it has to
    // come out first.
    EXPECT_EQ(whole.getContPartDescr().front().id(), 1);
}

TEST_F(RouteBuild, FailuresNameTheirCauseAndLeaveTheTimetableStateAsItWas) {
    put("data/wd.dat", "3\n1\t1\t1\t3\n2\t1\t3\t1\n3\t1\t2\t1\n");
    // Station 9 is placed on part 3 without an entry among the stations. Division 1 reaches that
    // error, while divisions 2 and 3 already fail on the order of their end stations.
    putPart(part(3, 1500.0, {{2, 0.0}, {9, 700.0}, {3, 1200.0}}));
    describeDatabase(1);
    load();
    data_loader::TimetableState before;
    // These numbers differ from what any case would set, so a failed build that writes even one
    // field shows up. They are set after load(), just before the builds they guard.
    before.routeId = 42;
    before.workDivisionId = 4;
    before.scheduleId = 2;
    data_loader::setTimetableState(before);
    struct Case {
        int division;
        const char* expected;
    };
    for (const Case& c : {Case{5, "Error: can not find rout:1 wd:5"},
                          Case{2, "can not find first or last station to ConPart"},  // 3 lies after 1
                          Case{3, "can not find first or last station to ConPart"},  // 1 lies before 2
                          Case{1, "Error: can not find station id: 9 "}}) {
        CWorkDevision wd;
        EXPECT_EQ(buildFailure(1, c.division, wd), c.expected) << "division " << c.division;
        EXPECT_EQ(data_loader::timetableState().routeId, before.routeId) << "division " << c.division;
        EXPECT_EQ(data_loader::timetableState().workDivisionId, before.workDivisionId);
        EXPECT_EQ(data_loader::timetableState().scheduleId, before.scheduleId);
    }
    CWorkDevision wd;
    // An unknown route gives the same message as an unknown division, with both numbers in it.
    EXPECT_EQ(buildFailure(2, 1, wd), "Error: can not find rout:2 wd:1");
}

TEST(PlaceholderRoute, AThousandKilometresWithASignalEveryTen) {
    CWorkDevision wd;
    data_loader::buildEmptyRoute(wd);
    ASSERT_EQ(wd.spoSvetofors().size(), 100u);
    // One hundred signals ten kilometres apart put the last one at 100 * 10000 = 1000000 m,
    // exactly the route's length.
    EXPECT_EQ(wd.spoSvetofors().back().beginCoord(), 1000000.0);
    ASSERT_EQ(wd.spoStations().size(), 1u);
    EXPECT_EQ(wd.spoStations()[0].getName(), "-");
    EXPECT_EQ(wd.spoStations()[0].getECP(), 9000);
    EXPECT_EQ(wd.getLength(), 1000000.0);
    EXPECT_EQ(wd.getRouteId().type(), storage::DatabaseId::Dummy);
    EXPECT_EQ(wd.getRouteName(), std::string("не выбран"_cp));
}

}  // namespace
