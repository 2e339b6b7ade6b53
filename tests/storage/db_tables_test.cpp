#include "storage/records/db_tables.h"

#include <sstream>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "bit_fields.h"
#include "kernel/error.h"
#include "storage/records/station_names.h"
#include "storage/route/cont_part.h"
#include "storage/route/loaded_route_id.h"

namespace storage {
namespace {

TEST(DbTables, TimetableRowsShowHoursAndMinutes) {
    CSched row;
    row.SchedId = 4;
    row.StatId = 9;
    row.Arriv = 30660;
    row.Departure = 31020;
    std::ostringstream dump;
    row._print(dump, 0);
    EXPECT_EQ(dump.str(), "[CSched] SchedId=4 StatId=9 Arriv=8:31 Departure=8:37\n");
    CSchedBnd bound;
    bound.Departure = 3605;
    std::ostringstream boundDump;
    bound._print(boundDump, 1);
    EXPECT_EQ(boundDump.str(), "\t[CSchedBnd] SchedId=0 RaceId=0 RouteId=0 Departure=1:0\n");
}

TEST(DbTables, AnyMarkButADashMakesAControlPoint) {
    for (const auto& [text, control] :
         {std::pair{"\t1\t2\t0\t60\tx", true}, {"1 2 0 60 X", true}, {"1 2 0 60 +", true}, {"1 2 0 60 -", false}}) {
        std::istringstream in(text);
        CSched row;
        in >> row;
        ASSERT_TRUE(in) << text;
        EXPECT_EQ(row.controlPoint, control) << text;
    }
    CSched written;
    written.controlPoint = true;
    std::ostringstream out;
    out << written;
    EXPECT_EQ(out.str(), "\t0\t0\t0\t0\tx\n");
}

TEST(DbTables, NamesLoseTheirOuterBlanksOnly) {
    const std::string written = "  Новая  Ветка  ";
    std::istringstream in("3\t" + std::to_string(written.size()) + "\t" + written);
    CRoute route;
    in >> route;
    EXPECT_EQ(route.m_RouteId, 3);
    EXPECT_EQ(route.m_RouteName, "Новая  Ветка");
}

TEST(DbTables, AnEmptyRouteSetReadsBackEmpty) {
    CRouteSet routes;
    std::stringstream text;
    text << routes;
    EXPECT_EQ(text.str(), "0\n");
    CRouteSet back;
    text >> back;
    EXPECT_TRUE(back.m_routes.empty());
    std::ostringstream dump;
    back._print(dump, 0);
    EXPECT_EQ(dump.str(), "[CRouteSet] Empty\n");
}

// A host's row class that gives its own text form is written and read by it: the stream operators call the slots.
KELVO_SLOTS_WITHOUT_DESTRUCTOR_BEGIN
TEST(DbTables, RowsWriteAndReadThroughTheirSlots) {
    struct OwnRoute : CRoute {
        void print(std::ostream& os) const override { os << "own route"; }
        void scan(std::istream& is) override {
            std::string word;
            is >> word;
            m_RouteId = static_cast<std::int32_t>(word.size());
        }
    };
    struct OwnBinding : CBindRoute2Cp {
        void print(std::ostream& os) const override { os << "own binding"; }
    };
    OwnRoute route;
    OwnBinding binding;
    std::stringstream text;
    text << static_cast<const CRoute&>(route) << ' ' << static_cast<const CBindRoute2Cp&>(binding);
    EXPECT_EQ(text.str(), "own route own binding");
    std::istringstream in("abcd");
    in >> static_cast<CRoute&>(route);
    EXPECT_EQ(route.m_RouteId, 4);
}
KELVO_SLOTS_WITHOUT_DESTRUCTOR_END

// Hosts declare the rows and the database's record of a continuous part outside the route database's namespace: the
// type information of the library's own is the one of those names.
TEST(DbTables, RowsCarryTheNamesHostsDeclare) {
    EXPECT_STREQ(typeid(CRoute).name(), "6CRoute");
    EXPECT_STREQ(typeid(CRouteSet).name(), "9CRouteSet");
    EXPECT_STREQ(typeid(CStationName).name(), "12CStationName");
    EXPECT_STREQ(typeid(CStationTemp).name(), "12CStationTemp");
    EXPECT_STREQ(typeid(CStationRow).name(), "11CStationRow");
    EXPECT_STREQ(typeid(CBindRoute2Cp).name(), "13CBindRoute2Cp");
    EXPECT_STREQ(typeid(CSched).name(), "6CSched");
    EXPECT_STREQ(typeid(CSchedBnd).name(), "9CSchedBnd");
    EXPECT_STREQ(typeid(CContPart).name(), "9CContPart");
}

TEST(DbTables, RowsFollowEachOtherInText) {
    CStationRow a, b;
    a.Id = 1;
    a.RouteId = 2;
    a.St1id = 3;
    a.St2id = 4;
    b.Id = 5;
    std::stringstream text;
    text << a << b;
    CStationRow ra, rb;
    text >> ra >> rb;
    EXPECT_EQ(ra.St2id, 4);
    EXPECT_EQ(rb.Id, 5);
    CBindRoute2Cp bind;
    std::istringstream bindText("7 30 2");
    bindText >> bind;
    EXPECT_EQ(bind.SeqN, 2);
}

TEST(StationNames, UnknownStationsGetDynamicIds) {
    setStationNames({CStationName(5, "Озёрная", 111000)});
    EXPECT_EQ(getStationIdByName("Озёрная", 111000, true), 5);
    EXPECT_EQ(getStationIdByName("Озёрная", 111001, false), 0);
    EXPECT_EQ(getStationIdByName("Озёрная", 111001, true), kFirstDynamicStationId);
    EXPECT_EQ(getStationIdByName("Лесная", 1, true), kFirstDynamicStationId + 1);
    EXPECT_EQ(stationNames().size(), 3u);
}

TEST(LoadedRouteIds, BitFormsTakeTheirTypesWidths) {
    struct Case {
        LoadedRouteId id;
        unsigned bits;
    };
    for (const Case& c : {Case{LoadedRouteId(), 3},
                          {LoadedRouteId::fromDatabase(DatabaseId(DatabaseId::Dummy)), 3},
                          {LoadedRouteId::fromDataRoute(DatabaseId(DatabaseId::Data), 12, 3), 33},
                          {LoadedRouteId::fromDatabase(DatabaseId(DatabaseId::MpsuId)), 63}}) {
        test::BitBuffer b;
        c.id.print(b.stream);
        EXPECT_EQ(b.stream.position, c.bits);
        auto r = b.reader();
        LoadedRouteId back;
        back.scan(r);
        EXPECT_EQ(back, c.id);
    }
}

TEST(LoadedRouteIds, WordsBeyondTheirWidthReadBackTruncated) {
    DatabaseId db(DatabaseId::Data);
    db.words[1] = 40;
    test::BitBuffer b;
    db.print(b.stream);
    auto r = b.reader();
    DatabaseId back;
    back.scan(r);
    EXPECT_EQ(back.words[1], 8u);
    EXPECT_FALSE(back == db);
    EXPECT_THROW((void)(DatabaseId(7) == DatabaseId(7)), kernel::Error);
}

TEST(LoadedRouteIds, TextFormNamesTheTypeAndItsNumbers) {
    DatabaseId db(DatabaseId::Data);
    db.words = {1, 23, 4, 21, 0, 0};
    const LoadedRouteId id = LoadedRouteId::fromDataRoute(db, 12, 3);
    std::stringstream text;
    text << id;
    EXPECT_EQ(text.str(), "data\t23\t4\t21\t12\t3");
    LoadedRouteId back;
    text >> back;
    EXPECT_EQ(back, id);
    std::istringstream wrong("other 1 2");
    EXPECT_THROW(wrong >> back, kernel::Error);
}

}  // namespace
}  // namespace storage
