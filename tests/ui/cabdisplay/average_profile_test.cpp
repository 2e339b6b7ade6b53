// The averaged profile of the display picture over hand-made profiles.
#include "ui/cabdisplay/average_profile.h"

#include <vector>

#include <gtest/gtest.h>

namespace ui {
namespace {

class ListProfile final : public IProfileSource {
public:
    /// Spans of `length` m from `start` with the given gradients.
    ListProfile(double start, double length, const std::vector<int>& gradients) {
        for (int g : gradients) {
            spans.push_back({start, start + length, g});
            start += length;
        }
    }
    int size() override { return static_cast<int>(spans.size()); }
    int findIndex(double x) override {
        for (std::size_t i = 0; i < spans.size(); ++i)
            if (x >= spans[i].start && x < spans[i].end) return static_cast<int>(i);
        return -1;
    }
    ProfileSpan byIndex(int i) override { return spans.at(static_cast<std::size_t>(i)); }

    std::vector<ProfileSpan> spans;
};

struct Record {
    int start, end, gradient;
    bool operator==(const Record&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Record& r) {
    return out << "{" << r.start << ", " << r.end << ", " << r.gradient << "}";
}

std::vector<Record> figure(AverageProfile& avg, double from, double to, double x) {
    std::uint8_t out[AverageProfile::kBufferSize]{};
    const int length = avg.update(from, to, x, out);
    const auto i16 = [&](int k) { return static_cast<std::int16_t>(out[k] | (out[k + 1] << 8)); };
    EXPECT_EQ(i16(0), length - 2);
    std::vector<Record> records;
    for (int k = 2; k < length; k += 6) records.push_back({i16(k), i16(k + 2), i16(k + 4)});
    return records;
}

TEST(AverageProfile, ScoreAndMeanOfARunAsWorkedByHand) {
    const ProfileSpan run[] = {{0, 1000, 0}, {1000, 2000, 200}};
    // Mean 100.5 truncated; base 100.01 - 0.4; penalties -2.5 and -1.0 per metre, each over half the run.
    EXPECT_EQ(summarizeSpan(run, 2).gradient, 100);
    EXPECT_DOUBLE_EQ(spanScore(run, 2), 2000 * (99.61 - 1.75));
    EXPECT_DOUBLE_EQ(spanScore(run, 1), 1000 * 98.305);
    const ProfileSpan falling[] = {{0, 500, -500}, {500, 1000, -500}};
    EXPECT_EQ(summarizeSpan(falling, 2).gradient, -499);

    const ProfileSpan empty[] = {{300, 300, -70}};
    EXPECT_EQ(spanScore(empty, 1), 0.0);
    EXPECT_EQ(summarizeSpan(empty, 1).gradient, -70);
}

TEST(AverageProfile, AUniformGradientBecomesOneSegmentClippedToTheWindow) {
    ListProfile profile(0, 100, std::vector<int>(300, 500));
    AverageProfile avg(profile);
    // Window 5000..13000 around x = 8000: the segment starts before the window and ends beyond it.
    EXPECT_EQ(figure(avg, 5000, 13000, 8000), (std::vector<Record>{{-3000, 5000, 50}}));
}

TEST(AverageProfile, NeighboursTooDifferentToMergeStaySeparate) {
    // Two 1000 m spans of 0 and 2 per mille score 196610 apart and 195720 merged.
    ListProfile profile(0, 1000, {0, 200});
    AverageProfile avg(profile);
    EXPECT_EQ(figure(avg, 0, 2000, 0), (std::vector<Record>{{0, 1000, 0}, {1000, 2000, 20}}));
}

TEST(AverageProfile, TenthsOfAPerMilleAreTruncatedTowardZero) {
    ListProfile profile(0, 1000, {-25, -25, -25});
    AverageProfile avg(profile);
    EXPECT_EQ(figure(avg, 0, 3000, 1000), (std::vector<Record>{{-1000, 2000, -2}}));
}

TEST(AverageProfile, ARestartPointOutsideTheProfileIsTriedAgainOnLaterSteps) {
    // The profile begins at 5000 m: a window at the route start has its restart point before it.
    ListProfile profile(5000, 100, std::vector<int>(200, 300));
    AverageProfile avg(profile);
    EXPECT_TRUE(figure(avg, 0, 5000, 0).empty());
    EXPECT_TRUE(avg.rawSpans().empty());
    const auto records = figure(avg, 7000, 15000, 10000);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], (Record{-3000, 5000, 30}));
}

TEST(AverageProfile, MovingOnDropsSpansBehindAndMovingBackRebuilds) {
    ListProfile profile(0, 100, std::vector<int>(400, 100));
    AverageProfile avg(profile);
    figure(avg, 10000, 18000, 13000);
    // Kept from 2000 m behind the window start (8000 m) to 10 km beyond its end.
    EXPECT_EQ(avg.rawSpans().front().start, 8900.0);
    EXPECT_EQ(avg.rawSpans().back().start, 27900.0);
    EXPECT_EQ(avg.paths().size(), avg.rawSpans().size() + 1);

    figure(avg, 12000, 20000, 15000);
    EXPECT_EQ(avg.rawSpans().front().start, 9900.0);
    EXPECT_EQ(avg.paths().size(), avg.rawSpans().size() + 1);
    // However the kept paths split it, the segments cover the window without a gap, all at 1 per mille.
    const auto records = figure(avg, 12500, 20500, 15500);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().start, -3000);
    EXPECT_EQ(records.back().end, 5000);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].gradient, 10);
        if (i > 0) {
            EXPECT_EQ(records[i].start, records[i - 1].end);
        }
    }

    // Back so far that 100 m before the window start lies before the first kept span: rebuilt from 1100 m before it.
    figure(avg, 5000, 13000, 8000);
    EXPECT_EQ(avg.rawSpans().front().start, 3900.0);
}

}  // namespace
}  // namespace ui
