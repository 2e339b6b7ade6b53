/*
 * Checks the figures a counter keeps, the list that counters join while they live, and the
 * measuring object that turns elapsed time into calls. The tests look at a counter through the
 * process-wide list: find takes a snapshot and picks the counter by name, so a name has to be
 * unique among the living counters. A snapshot is a copy, so it has to be taken again after every
 * change.
 */
#include "kernel/diagnostics/exec_time.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace {

// A missing name marks the test as failed but does not end it: the caller goes on with default
// values.
ExecTmCntr::Values find(const char* name) {
    std::vector<ExecTmCntr::Values> all;
    ExecTmCntrLst::instance().snapshot(all);
    for (const auto& v : all)
        if (v.name == name) return v;
    ADD_FAILURE() << "no counter " << name;
    return {};
}

TEST(ExecTimeCounter, KeepsLastCallsTotalMinimumAndMaximum) {
    ExecTmCntr counter("figures");
    const auto fresh = find("figures");
    EXPECT_EQ(fresh.calls, 0u);
    // Infinity lets the first measured time become the minimum without a special case.
    EXPECT_EQ(fresh.minimum, INFINITY);
    EXPECT_EQ(fresh.maximum, 0.0);
    for (double s : {0.2, 0.1, 0.3}) counter.add(s);
    const auto v = find("figures");
    EXPECT_EQ(v.last, 0.3);
    EXPECT_EQ(v.calls, 3u);
    // 0.2 + 0.1 + 0.3 is rounded in binary, so sum and average are compared with tolerance; the
    // other times are stored as given and compare exactly.
    EXPECT_DOUBLE_EQ(v.total, 0.6);
    EXPECT_DOUBLE_EQ(v.average(), 0.2);
    EXPECT_EQ(v.minimum, 0.1);
    EXPECT_EQ(v.maximum, 0.3);
}

TEST(ExecTimeCounter, TheListFollowsConstructionAndResetsEveryCounter) {
    std::vector<ExecTmCntr::Values> all;
    ExecTmCntrLst::instance().snapshot(all);
    // Counters made elsewhere may already be listed, so positions and sizes are taken relative to
    // this count.
    const std::size_t before = all.size();
    {
        ExecTmCntr a("a"), b;
        a.add(1.0);
        b.add(2.0);
        ExecTmCntrLst::instance().snapshot(all);
        ASSERT_EQ(all.size(), before + 2);
        EXPECT_EQ(all[before].name, "a");
        EXPECT_EQ(all[before + 1].name, "???");
        ExecTmCntrLst::instance().resetAll();
        const auto reset = find("a");
        EXPECT_EQ(reset.calls, 0u);
        EXPECT_EQ(reset.total, 0.0);
        EXPECT_EQ(reset.last, 0.0);
        EXPECT_EQ(reset.minimum, INFINITY);
        EXPECT_EQ(reset.maximum, 0.0);
    }
    // Both counters went out of scope at the brace above, and their destructors took them off the
    // list.
    ExecTmCntrLst::instance().snapshot(all);
    EXPECT_EQ(all.size(), before);
}

class ExecTimeMeasure : public kelvo::test::Fixture {};

// Measured on the machine's counter (here simulated): pieces between start and stop add up into one call.
TEST_F(ExecTimeMeasure, PiecesAddUpIntoOneMeasurement) {
    ExecTmCntr counter("pieces");
    {
        ExecTmMeasure m(counter);
        os::delay(0.1);
        m.stop();
        os::delay(5.0);  // not counted
        m.start();
        os::delay(0.2);
        m.finish();
    }
    const auto v = find("pieces");
    EXPECT_EQ(v.calls, 1u);
    EXPECT_NEAR(v.total, 0.3, 0.001);
    {
        // Created held, the measurement does not run during the delay, yet its end still counts as
        // a call, of zero length.
        ExecTmMeasure held(counter, true);
        os::delay(1.0);
    }
    EXPECT_EQ(find("pieces").calls, 2u);
    EXPECT_NEAR(find("pieces").last, 0.0, 1e-9);
}

}  // namespace
