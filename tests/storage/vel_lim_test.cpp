/*
 * Checks how a loose list of speed limits becomes a gapless row of segments from 0 to the route's
 * end. limits() makes the raw array, build() replaces its content in place using the route length
 * and the default speed, and expectSegments() compares the result with a table. The last case
 * covers the order of the limits themselves.
 */
#include "storage/records/vel_lim.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace storage {
namespace {

// Used both for the limits given and for the segments expected; each range is in metres.
struct Segment {
    double begin, end, vel;
    int type;
};

void expectSegments(const CVelLimArray& built, std::initializer_list<Segment> expected) {
    // A failed ASSERT leaves only this helper, not the calling test, but it does so before built
    // is indexed past its end.
    ASSERT_EQ(built.size(), expected.size());
    std::size_t i = 0;
    for (const Segment& e : expected) {
        // The index moves on here, so the messages below count segments from 1.
        const CVelLim& l = built[i++];
        EXPECT_EQ(l.getBegin(), e.begin) << "segment " << i;
        EXPECT_EQ(l.getEnd(), e.end) << "segment " << i;
        EXPECT_EQ(l.getVel(), e.vel) << "segment " << i;
        EXPECT_EQ(l.getType(), e.type) << "segment " << i;
    }
}

CVelLimArray limits(std::initializer_list<Segment> given) {
    CVelLimArray a;
    for (const Segment& s : given) a.add(CVelLim(s.begin, s.end, s.vel, s.type));
    // Marks the list as raw; build() sets the flag once the segments are made.
    a.merged = false;
    return a;
}

TEST(VelLimBuild, AnEmptyArrayIsTheDefaultSpeedEverywhere) {
    CVelLimArray a;
    a.build(5000, 25);
    expectSegments(a, {{0, 5000, 25, 0}});
    EXPECT_TRUE(a.merged);
}

TEST(VelLimBuild, TheLowestOverlappingLimitIsInForce) {
    auto a = limits({{100, 300, 10, 1}, {200, 400, 15, 2}});
    a.build(1000, 20);
    // Over 200 to 300 both limits apply and 10 wins; 15 takes over only where the first ends. The
    // type stays 1 from there on, also where the default speed returns.
    expectSegments(a, {{0, 100, 20, 0}, {100, 300, 10, 1}, {300, 400, 15, 1}, {400, 1000, 20, 1}});
}

TEST(VelLimBuild, EdgesMergeAndHigherLimitsVanish) {
    auto fromZero = limits({{0, 300, 10, 1}});
    fromZero.build(1000, 20);
    expectSegments(fromZero, {{0, 300, 10, 1}, {300, 1000, 20, 1}});

    // Neighbours of equal speed join into 100 to 300, and the limit of 30 disappears because the
    // default of 20 is already lower.
    auto touching = limits({{100, 200, 10, 0}, {200, 300, 10, 0}, {500, 600, 30, 0}});
    touching.build(1000, 20);
    expectSegments(touching, {{0, 100, 20, 0}, {100, 300, 10, 0}, {300, 1000, 20, 0}});

    auto inverted = limits({{300, 100, 10, 0}});
    inverted.build(1000, 20);
    expectSegments(inverted, {{0, 100, 20, 0}, {100, 300, 10, 0}, {300, 1000, 20, 0}});
}

TEST(VelLimBuild, LimitsReachingOutsideTheRouteAreCutToIt) {
    auto a = limits({{-100, 400, 10, 0}, {900, 1200, 5, 0}});
    a.build(1000, 20);
    expectSegments(a, {{0, 400, 10, 0}, {400, 900, 20, 0}, {900, 1000, 5, 0}});
}

TEST(VelLimBuild, LimitsEndingTogetherLeaveNoEmptySegment) {
    auto a = limits({{0, 5000, 10, 0}, {4800, 5000, 5, 0}});
    a.build(5000, 25);
    expectSegments(a, {{0, 4800, 10, 0}, {4800, 5000, 5, 0}});
}

TEST(VelLimBuild, LimitsWithoutANumberAreIgnored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A missing number in the speed or in a bound drops the whole limit; the third one shows that
    // the rest still count.
    auto a = limits({{100, 200, nan, 0}, {nan, 300, 5, 0}, {400, 500, 10, 0}});
    a.build(1000, 20);
    expectSegments(a, {{0, 400, 20, 0}, {400, 500, 10, 0}, {500, 1000, 20, 0}});
}

TEST(VelLimBuild, ADefaultSpeedWithoutANumberGivesWayToNoLimit) {
    // Only a speed above the limit's gives way to it: a default without a number is above none.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto a = limits({{100, 300, 10, 1}});
    a.build(1000, nan);
    // Checked field by field because a NaN is unequal even to itself, so expectSegments() could
    // not match the speed.
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].getBegin(), 0);
    EXPECT_EQ(a[0].getEnd(), 1000);
    EXPECT_TRUE(std::isnan(a[0].getVel()));
    EXPECT_EQ(a[0].getType(), 0);
}

TEST(VelLimBuild, TheOrderPutsTheLongerLimitFirst) {
    // All begin at 100, so the end decides first, then the lower speed, then the lower type.
    const CVelLim longer(100, 500, 10, 0), shorter(100, 300, 5, 0), slower(100, 500, 5, 0), general(100, 500, 10, 0),
        category(100, 500, 10, 1);
    EXPECT_LT(longer, shorter);
    EXPECT_LT(slower, longer);
    EXPECT_LT(general, category);
    // Equal limits must not precede each other, as sorting requires a strict order.
    EXPECT_FALSE(general < longer);
}

}  // namespace
}  // namespace storage
