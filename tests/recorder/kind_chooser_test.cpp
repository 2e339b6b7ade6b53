// The registrator's choice of record kinds over a minute of steps 1/6 s apart, against a small model of the system:
// the series are real, the requests plain flags.
#include "recorder/trip_records/kind_chooser.h"

#include <algorithm>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "recorder/trip_records/series_records.h"

namespace recorder {
namespace {

constexpr double kStart = 1000.0;  // s, program time of the first step
constexpr double kStep = 1.0 / 6;

class Railway final : public ChooserInputs {
public:
    bool precondition() override { return p; }
    bool isRtOff() override { return rtOff; }
    bool isVirtualCoupling() override { return false; }
    bool takeTailUnitRequest() override { return std::exchange(tailRequest, false); }
    bool isCouplingRequested() override { return couplingRequest; }
    void clearCouplingRequest() override { couplingRequest = false; }
    void restartCoachSeries() override { coaches.restart(coachCount); }
    void restartLimitSeries() override { limits.restart(0); }
    bool hasRecordsLeft(RegState kind) override {
        return kind == Coaches ? coaches.hasRecordsLeft() : kind == DynamicLimits && limits.hasRecordsLeft();
    }
    bool isRequested(RegState kind) override { return requests[kind]; }
    void clearRequest(RegState kind) override { requests[kind] = false; }
    bool hasUnrecordedObjects() override { return false; }

    /// What the builders would do to the series.
    void made(RegState kind) {
        RegRecord r{};
        if (kind == Coaches) buildCoaches(r, coaches, std::vector<CoachEntry>(coachCount));
        if (kind == DynamicLimits) buildLimits(r, limits, {});
        if (kind == Coaches) coachNumbers.push_back(r[28] & 0x1F);
    }

    bool p = true;
    bool rtOff = true;
    bool tailRequest = false;
    bool couplingRequest = false;
    int coachCount = 17;
    Series coaches = coachSeries();
    Series limits = limitSeries();
    std::map<RegState, bool> requests;
    std::vector<int> coachNumbers;
};

/// Runs `steps` steps from step `first`; every kind chosen, in order.
std::vector<RegState> run(KindChooser& chooser, Railway& railway, int first, int steps) {
    std::vector<RegState> kinds;
    for (int i = first; i < first + steps; ++i) {
        const RegState kind = chooser.next(kStart + i * kStep, railway);
        railway.made(kind);
        kinds.push_back(kind);
    }
    return kinds;
}

std::map<RegState, int> counted(const std::vector<RegState>& kinds) {
    std::map<RegState, int> counts;
    for (const RegState k : kinds) ++counts[k];
    return counts;
}

TEST(KindChooser, BeforeTheRouteOnlyTheKlubRecordComesOnceASecond) {
    KindChooser chooser;
    Railway railway;
    railway.p = false;
    const std::vector<RegState> kinds = run(chooser, railway, 0, 360);
    const auto counts = counted(kinds);
    EXPECT_EQ(counts.size(), 2u) << "kind 21 and no record";
    EXPECT_GE(counts.at(Klub), 51);
    EXPECT_LE(counts.at(Klub), 60);
    int last = -7;
    for (int i = 0; i < 360; ++i) {
        if (kinds[i] != Klub) continue;
        if (last >= 0) {
            EXPECT_TRUE(i - last == 6 || i - last == 7) << "step " << i;
        }
        last = i;
    }
}

TEST(KindChooser, AMinuteWithTheRouteLoaded) {
    KindChooser chooser;
    Railway railway;
    const std::vector<RegState> kinds = run(chooser, railway, 0, 360);
    ASSERT_GE(kinds.size(), 7u);
    EXPECT_EQ(kinds[0], Identity);
    EXPECT_EQ(kinds[1], Motion);
    EXPECT_EQ(kinds[2], Position);
    EXPECT_EQ(kinds[3], Klub);
    EXPECT_EQ((std::vector<RegState>(kinds.begin() + 4, kinds.begin() + 7)),
              (std::vector<RegState>{Coaches, DynamicLimits, GroundLink}));
    const auto routeName = std::find(kinds.begin(), kinds.end(), RouteName) - kinds.begin();
    const auto version = std::find(kinds.begin(), kinds.end(), Version) - kinds.begin();
    EXPECT_LE(routeName, 12) << "within 2 s";
    EXPECT_LE(version, 18) << "within 3 s";

    const auto counts = counted(kinds);
    EXPECT_EQ(counts.count(NoRecord), 0u) << "every step makes a record";
    for (const RegState once : {Identity, RouteName, Version, DynamicLimits})
        EXPECT_EQ(counts.at(once), 1) << "kind " << once;
    EXPECT_EQ(counts.at(Coaches), 3);
    EXPECT_EQ(railway.coachNumbers, (std::vector<int>{1, 2, 3}));
    for (const RegState everySecond : {Position, Klub}) {
        EXPECT_GE(counts.at(everySecond), 51) << "kind " << everySecond;
        EXPECT_LE(counts.at(everySecond), 60) << "kind " << everySecond;
    }
    for (const RegState often : {Motion, GroundLink}) {
        EXPECT_GE(counts.at(often), 116) << "kind " << often;
        EXPECT_LE(counts.at(often), 126) << "kind " << often;
    }
}

TEST(KindChooser, TheTailUnitWaitsASecondBetweenItsRecords) {
    KindChooser chooser;
    Railway railway;
    railway.tailRequest = true;
    std::vector<RegState> kinds = run(chooser, railway, 0, 2);
    EXPECT_EQ(kinds[1], TailUnit);
    railway.tailRequest = true;
    kinds = run(chooser, railway, 2, 3);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), TailUnit), 0) << "less than 1 s after the last";
    EXPECT_TRUE(railway.tailRequest) << "the request waits";
    kinds = run(chooser, railway, 5, 6);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), TailUnit), 1);
}

TEST(KindChooser, ACouplingRequestWaitsForTheRoute) {
    KindChooser chooser;
    Railway railway;
    railway.rtOff = false;
    railway.p = false;
    railway.couplingRequest = true;
    run(chooser, railway, 0, 12);
    EXPECT_TRUE(railway.couplingRequest);
    railway.p = true;
    const std::vector<RegState> kinds = run(chooser, railway, 12, 6);
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), CouplingRecord), kinds.end());
    EXPECT_FALSE(railway.couplingRequest);
    EXPECT_EQ(kinds[1], DistributedTraction) << "the distributed-traction state takes the tail unit's place";
}

TEST(KindChooser, AStationPassageIsFollowedByItsName) {
    KindChooser chooser;
    Railway railway;
    run(chooser, railway, 0, 60);
    railway.requests[StationPassage] = true;
    const std::vector<RegState> kinds = run(chooser, railway, 60, 30);
    const auto passage = std::find(kinds.begin(), kinds.end(), StationPassage);
    ASSERT_NE(passage, kinds.end());
    const auto name = std::find(passage, kinds.end(), StationName);
    ASSERT_NE(name, kinds.end());
    for (auto k = passage + 1; k != name; ++k) EXPECT_NE(*k, GroundLink) << "the name comes in the same pass";
    EXPECT_FALSE(railway.requests[StationPassage]);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), StationName), 1);
}

}  // namespace
}  // namespace recorder
