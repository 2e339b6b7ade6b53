#include "kernel/util/interpolation.h"

#include <cmath>

#include <gtest/gtest.h>

#include "kernel/error.h"

namespace {

util::CLinearTable tent() {
    util::CLinearTable t;
    t.add(20, 0);
    t.add(0, 0);
    t.add(10, 10);
    t.sort();
    t.prepare();
    return t;
}

TEST(LinearTable, InterpolatesAndContinuesTheEndSegments) {
    const auto t = tent();
    for (const auto& [x, expected] :
         {std::pair{5.0, 5.0}, {15.0, 5.0}, {25.0, -5.0}, {-5.0, -5.0}, {10.0, 10.0}, {0.0, 0.0}, {20.0, 0.0}})
        EXPECT_DOUBLE_EQ(t.value(x), expected) << "at " << x;
}

TEST(LinearTable, SamplesMatchValuesAndStopShortOfTheEnd) {
    const auto t = tent();
    const auto samples = t.sample(8, -5, 35);  // step 5
    ASSERT_EQ(samples.size(), 8u);
    for (std::uint32_t j = 0; j < 8; ++j) EXPECT_DOUBLE_EQ(samples[j], t.value(-5 + 5.0 * j)) << j;
    EXPECT_TRUE(t.sample(0, 0, 1).empty());
}

TEST(LinearTable, DegenerateTablesGiveFiniteValues) {
    util::CLinearTable empty;
    empty.prepare();
    EXPECT_EQ(empty.value(3), 0.0);
    EXPECT_EQ(empty.sample(2, 0, 1), (std::vector<double>{0, 0}));

    util::CLinearTable one;
    one.add(4, 7);
    one.sort();
    one.prepare();
    for (double x : {-10.0, 4.0, 10.0}) EXPECT_EQ(one.value(x), 7.0);
    EXPECT_EQ(one.sample(2, 0, 10), (std::vector<double>{7, 7}));

    util::CLinearTable step;  // a vertical step: two points at x = 5
    for (auto [x, y] : {std::pair{0.0, 1.0}, {5.0, 1.0}, {5.0, 3.0}, {10.0, 3.0}}) step.add(x, y);
    step.sort();
    step.prepare();
    for (double x : {-1.0, 2.0, 5.0, 7.0, 12.0}) EXPECT_TRUE(std::isfinite(step.value(x))) << x;
    EXPECT_DOUBLE_EQ(step.value(2), 1.0);
    EXPECT_DOUBLE_EQ(step.value(7), 3.0);
}

TEST(PointTable, CapacityGrowthAndStatistics) {
    util::CLinearTable t;
    t.reset(10);
    EXPECT_EQ(t.count(), 0u);
    EXPECT_EQ(t.capacity(), 15u);
    for (int i = 0; i < 10; ++i) t.add(i, i);
    EXPECT_EQ(t.capacity(), 15u);

    util::CLinearTable batch;
    batch.reset(1);  // capacity 2
    ASSERT_EQ(batch.capacity(), 2u);
    const double xs[] = {1, 0, 2}, ys[] = {2, 1, 3};
    batch.add(xs, ys, 2);
    EXPECT_EQ(batch.capacity(), 4u);
    batch.add(xs[2], ys[2]);
    batch.sort();
    EXPECT_DOUBLE_EQ(batch.meanY(), 2.0);
    EXPECT_EQ(batch.minX(), 0.0);
    EXPECT_EQ(batch.maxX(), 2.0);
    EXPECT_EQ(batch.minY(), 1.0);
    EXPECT_EQ(batch.maxY(), 3.0);
    batch.remove(7);
    EXPECT_EQ(batch.count(), 3u);
    batch.remove(0);
    EXPECT_EQ(batch.count(), 2u);
    EXPECT_EQ(batch.x(0), 1.0);

    const util::CLinearTable copy(batch);
    EXPECT_EQ(copy.count(), 2u);
    EXPECT_EQ(copy.capacity(), batch.capacity());
    EXPECT_EQ(copy.y(1), 3.0);
}

TEST(PointTable, AttachedTableUsesTheOthersPoints) {
    const auto source = tent();
    util::CLinearTable view;
    view.attach(source);
    EXPECT_DOUBLE_EQ(view.value(15), 5.0);
    view.attachX(source);  // y = x
    EXPECT_DOUBLE_EQ(view.value(15), 15.0);
    view.add(30, 0);  // changing an attached table copies first
    EXPECT_EQ(source.count(), 3u);
    EXPECT_EQ(view.count(), 4u);
}

TEST(SplineTable, ReproducesALineAndRefusesPointsOutside) {
    const double xs[] = {0, 1, 3, 4, 7}, ys[] = {1, 3, 7, 9, 15};  // y = 2x + 1
    util::CSplineTable s(xs, ys, 5);
    s.prepare();
    for (double x : {0.0, 0.5, 2.0, 3.0, 6.9, 7.0}) {
        EXPECT_NEAR(s.value(x), 2 * x + 1, 1e-12) << x;
        EXPECT_NEAR(s.derivative(x), 2.0, 1e-12) << x;
        EXPECT_NEAR(s.secondDerivative(x), 0.0, 1e-12) << x;
    }
    for (double v : s.sampleThirdDerivative(4, 0, 7)) EXPECT_NEAR(v, 0.0, 1e-12);
    for (auto outside : {-0.1, 7.1}) {
        try {
            s.value(outside);
            FAIL() << outside;
        } catch (const kernel::Error& e) {
            EXPECT_STREQ(e.what(), "Out of range");
        }
    }
    EXPECT_THROW(s.sample(3, 7.0, 8.0), kernel::Error);
}

TEST(SplineTable, NaturalSplineThroughACurve) {
    // Through (0,0), (1,1), (2,0) the natural spline is 1.5 t - 0.5 t³ on the first segment.
    const double xs[] = {0, 1, 2}, ys[] = {0, 1, 0};
    util::CSplineTable s(xs, ys, 3);
    s.prepare();
    EXPECT_DOUBLE_EQ(s.value(0.5), 0.75 - 0.0625);
    EXPECT_DOUBLE_EQ(s.value(1.5), 0.75 - 0.0625);
    EXPECT_DOUBLE_EQ(s.derivative(0), 1.5);
    EXPECT_DOUBLE_EQ(s.secondDerivative(0), 0.0);
    EXPECT_DOUBLE_EQ(s.secondDerivative(2), 0.0);
    const auto samples = s.sample(3, 0, 2);  // step 0.5: the samples at 0, 0.5, 1
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_DOUBLE_EQ(samples[1], s.value(0.5));
    EXPECT_DOUBLE_EQ(samples[2], 1.0);
    EXPECT_EQ(s.sampleDerivative(3, 0, 2)[0], 1.5);
    EXPECT_EQ(s.sampleSecondDerivative(3, 0, 2)[1], s.secondDerivative(0.5));
}

}  // namespace
