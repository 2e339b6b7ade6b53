// The routes offered by the train's GPS position.
#include "storage/loading/auto_choice_route.h"

#include <gtest/gtest.h>

#include "small_database.h"

namespace {

using storage::AutoChoiceRoute;

constexpr double kMetresPerDegree = 12742.0 * 3.14 / 360.0 * 1000.0;  // of the flat-earth distance
constexpr double kUnitsPerDegree = 600000.0;

/// A GPS point `north` metres north of the equator at a longitude.
storage::CGPScorrection point(double x, double longitude, double north = 0.0) {
    return storage::CGPScorrection(x, north / kMetresPerDegree * kUnitsPerDegree, longitude * kUnitsPerDegree, 0, 0, 0);
}

struct AutoChoice : kelvo::test::SmallDatabase {
    /// A part of `length` m, its last station (when given) at `stationX`, GPS points as given.
    CContPart gpsPart(int id, double length, int station, double stationX,
                      std::vector<storage::CGPScorrection> points) {
        CContPart p = part(id, length, {});
        if (station != 0) {
            CStationTemp s;
            s.Id = station;
            s.setBeginCoord(stationX);
            p.m_spoStations.push_back(s);
        }
        for (const auto& g : points) p.m_spoGPSCorrections.add(g);
        return p;
    }

    void SetUp() override {
        SmallDatabase::SetUp();
        // Route 1: one part, its end station 14 km past the point. Route 2: 16 km past it.
        putPart(gpsPart(11, 40000, 3, 35000, {point(21000, 0.0)}));
        putPart(gpsPart(21, 40000, 3, 35000, {point(19000, 1.0)}));
        // Routes 3 and 4: the point 10 km before its part's end; the end station 4 km, and 6 km, into the next part.
        putPart(gpsPart(31, 30000, 0, 0, {point(20000, 2.0)}));
        putPart(gpsPart(32, 20000, 3, 4000, {}));
        putPart(gpsPart(41, 30000, 0, 0, {point(20000, 3.0)}));
        putPart(gpsPart(42, 20000, 3, 6000, {}));
        // Routes 6 and 7 pass 500 m and 1200 m north of longitude 4, far from their ends (ids need not run on).
        putPart(gpsPart(61, 60000, 3, 59000, {point(10000, 4.0, 500), point(12000, 4.0 + 0.01, 520)}));
        putPart(gpsPart(71, 60000, 3, 59000, {point(10000, 4.0, 1200)}));
        put("data/Routes.dat", "6\n1\t2\tR1\n2\t2\tR2\n3\t2\tR3\n4\t2\tR4\n6\t2\tR6\n7\t2\tR7\n");
        put("data/wd.dat", "1\n1\t1\t1\t3\n");
        put("data/Stations.dat", "3\n1\t101000\t1\tA\n2\t102000\t1\tB\n3\t103000\t1\tC\n");
        put("data/bind.dat",
            "9\n7\t71\t1\n1\t11\t1\n2\t21\t1\n3\t32\t2\n3\t31\t1\n4\t41\t1\n4\t42\t2\n6\t61\t1\n"
            "3\t99\t9\n");
        putPart(gpsPart(99, 1000, 0, 0, {}));
        put("data/cpdesrs.dat", "0\n");
        put("data/SchedBnd.dat", "1\n1\t10001\t1\t0\n");
        describeDatabase(2);
        data_loader::createTables();
        data_loader::loadDatabase();
        theIndex.init();
    }
    std::vector<std::uint32_t> near(float longitude, float northMetres = 0.0f) {
        std::vector<std::uint32_t> routes;
        for (const auto& [text, item] :
             theIndex.findNearComParts({longitude, static_cast<float>(northMetres / kMetresPerDegree)}))
            routes.push_back(item.first);
        return routes;
    }
    AutoChoiceRoute theIndex;
};

TEST_F(AutoChoice, AtTheEndStationOnlyPointsFifteenKilometresBeforeItCount) {
    EXPECT_TRUE(theIndex.isReady());
    EXPECT_EQ(near(0.0f), (std::vector<std::uint32_t>{}));   // 14 km before
    EXPECT_EQ(near(1.0f), (std::vector<std::uint32_t>{2}));  // 16 km before
}

TEST_F(AutoChoice, TheEndStationInTheNextPartCountsItsWayIntoThatPart) {
    EXPECT_EQ(near(2.0f), (std::vector<std::uint32_t>{}));   // 10 + 4 km
    EXPECT_EQ(near(3.0f), (std::vector<std::uint32_t>{4}));  // 10 + 6 km
}

TEST_F(AutoChoice, NearestRouteFirstEachOnceWithinThreeKilometres) {
    EXPECT_EQ(near(4.0f), (std::vector<std::uint32_t>{6, 7}));
    EXPECT_EQ(near(4.0f, 1200.0f - 2995.0f), (std::vector<std::uint32_t>{6, 7}));  // 2995 m from route 7's point
    EXPECT_EQ(near(4.0f, 1200.0f - 3005.0f), (std::vector<std::uint32_t>{6}));
}

TEST_F(AutoChoice, WithoutAValidFixNothingIsNear) {
    EXPECT_TRUE(theIndex.getNearRouteList().empty());
}

TEST(AutoChoiceDistance, FlatEarthMetres) {
    EXPECT_NEAR(AutoChoiceRoute::distance({0.0f, 0.0f}, {0.0f, 0.01f}), 0.01 * kMetresPerDegree, 0.05);
    // East-west shrinks with the cosine of the first position's latitude.
    EXPECT_NEAR(AutoChoiceRoute::distance({0.0f, 60.0f}, {0.01f, 60.0f}),
                0.01 * kMetresPerDegree * std::cos(60.0 * 3.14 / 180.0), 0.05);
}

}  // namespace
