// The searches by coordinate that every query shares, on small sets built here.
#include "storage/queries/coord_search.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "storage/queries/profile_search.h"

namespace storage {
namespace {

CSpotSet<CSvetofor> signalsAt(std::initializer_list<double> xs) {
    CSpotSet<CSvetofor> set;
    for (double x : xs) set.add(CSvetofor(x, 0, 0, ""));
    return set;
}

double coord(const CSvetofor* s) {
    return s ? s->beginCoord() : -1.0;
}

TEST(CoordSearch, ForwardAndBackwardFollowTheRulesAtBothEnds) {
    const auto set = signalsAt({100, 200, 300});
    struct Case {
        double x, forward, backward;
    };
    // -1: nothing found.
    for (const Case& c :
         {Case{50, 100, -1}, {100, 100, -1}, {150, 200, 100}, {200, 300, 200}, {300, 300, 200}, {301, -1, 300}}) {
        EXPECT_EQ(coord(findNearestForward(set, c.x)), c.forward) << "forward at " << c.x;
        EXPECT_EQ(coord(findNearestBackword(set, c.x)), c.backward) << "backward at " << c.x;
    }
}

TEST(CoordSearch, OneRecordEmptySetsAndNotANumber) {
    const auto one = signalsAt({100});
    EXPECT_EQ(coord(findNearestForward(one, 100)), 100);
    EXPECT_EQ(coord(findNearestForward(one, 101)), -1);
    EXPECT_EQ(coord(findNearestBackword(one, 100)), -1);
    EXPECT_EQ(coord(findNearestBackword(one, 101)), 100);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(findCoordIndex(one.records(), nan), -1);
    EXPECT_EQ(findNearestBackword(one, nan), nullptr);
    const auto none = signalsAt({});
    EXPECT_EQ(findNearestForward(none, 0), nullptr);
    EXPECT_EQ(findNearestBackword(none, 0), nullptr);
}

TEST(CoordSearch, IndexIsTheFirstRecordStrictlyAheadWithTheEndRules) {
    const auto set = signalsAt({0, 1000, 2000, 3000});
    for (const auto& [x, expected] :
         {std::pair{-5.0, 0}, {0.0, 0}, {500.0, 1}, {1000.0, 2}, {2999.0, 3}, {3000.0, 3}, {3000.5, -1}})
        EXPECT_EQ(findCoordIndex(set.records(), x), expected) << "at " << x;
}

TEST(CoordSearch, SectorSearchesAreClosedAndRefuseUnmergedSets) {
    CSectorSet<CNeutralSec> set;
    set.add(CNeutralSec(100, 200));
    set.add(CNeutralSec(300, 400));
    const auto begin = [](const CNeutralSec* s) { return s ? s->beginCoord() : -1.0; };
    EXPECT_EQ(begin(findSec(set, 200)), 100);
    EXPECT_EQ(begin(findSec(set, 250)), -1);
    EXPECT_EQ(begin(findSec(set, 300)), 300);
    for (const auto& [x, expected] : {std::pair{150.0, 300.0}, {250.0, 300.0}, {350.0, -1.0}, {50.0, 100.0}})
        EXPECT_EQ(begin(findSecnts(set, x)), expected) << "findSecnts at " << x;
    EXPECT_EQ(findSeI(set, 250), 1);
    EXPECT_EQ(findSeI(set, 500), 0);
    set.merged = false;
    EXPECT_THROW(findSec(set, 0), kernel::Error);
    EXPECT_THROW(findSecnts(set, 0), kernel::Error);
    EXPECT_THROW(findSeI(set, 0), kernel::Error);
}

CChunkSet<CProfilChunk> profileOf(std::initializer_list<std::pair<double, int>> chunks) {
    CChunkSet<CProfilChunk> set;
    for (const auto& [x, u] : chunks) set.add(CProfilChunk(x, u));
    return set;
}

TEST(ProfileSearch, ChunkIndexElementAndLength) {
    const auto set = profileOf({{0, 5}, {1000, 3}, {2000, -1}});
    for (const auto& [x, expected] :
         {std::pair{-5.0, 0}, {0.0, 0}, {500.0, 0}, {1000.0, 1}, {1500.0, 1}, {2000.0, 1}, {2500.0, -1}})
        EXPECT_EQ(profile::profileIndex(set, x), expected) << "at " << x;
    const profile::elem at500 = profile::profileChunkAt(set, 500);
    EXPECT_EQ(at500.begin, 0);
    EXPECT_EQ(at500.end, 1000);
    EXPECT_EQ(at500.U, 5);
    EXPECT_EQ(profile::profileChunkAt(set, 0).end, 0);
    EXPECT_EQ(profile::profileChunkAt(set, 2500).end, 0);
    EXPECT_EQ(profile::profileElem(set, 2).end, 2000);
    EXPECT_THROW(profile::profileElem(set, 3), std::out_of_range);
}

TEST(ProfileSearch, StretchOfLikeGradient) {
    const auto set = profileOf({{0, 5}, {1000, 3}, {2000, -1}, {3000, 0}, {4000, 2}});
    struct Case {
        double x, begin, end;
        int kind;
    };
    for (const Case& c :
         {Case{1500, 1000, 2000, 0}, {2500, 2000, 4000, 1}, {4000, 2000, 4000, 1}, {500, 0, 0, 2}, {4500, 0, 0, 2}}) {
        const auto d = profile::profileCharacter(set, c.x);
        EXPECT_EQ(d.kind, c.kind) << "at " << c.x;
        EXPECT_EQ(d.begin, c.begin) << "at " << c.x;
        EXPECT_EQ(d.end, c.end) << "at " << c.x;
    }
}

}  // namespace
}  // namespace storage
