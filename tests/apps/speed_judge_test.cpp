// The fault campaign's judge of the speed: never more than 2.5 km/h over the limit in force while automatic driving
// is on and the speed sensor is sound; what a lost sensor or the driver's jump of the coordinate leaves is not the
// system's.
#include "host/speed_judge.h"

#include <vector>

#include <gtest/gtest.h>

namespace host::faults {
namespace {

constexpr double kmh(double v) {
    return v / 3.6;
}

using State = SpeedJudge::State;

/// A train in automatic driving under a 40 km/h limit, at `v` km/h, at program second `t`.
State at(double t, double v) {
    return State{t, kmh(v), kmh(40.0), true, false, false, false};
}

TEST(SpeedJudge, MoreThanTheAllowanceOverTheLimitBreaksOnlyWhereItIsTheSystems) {
    struct Case {
        State state;
        bool breaks;
        const char* what;
    };
    const auto with = [](State s, auto change) {
        change(s);
        return s;
    };
    const std::vector<Case> cases = {
        {at(0, 42.4), false, "within the allowance"},
        {at(0, 42.6), true, "over the allowance"},
        {with(at(0, 60.0), [](State& s) { s.automatic = false; }), false, "automatic driving off"},
        {with(at(0, 60.0), [](State& s) { s.limit.reset(); }), false, "no limit known"},
        {with(at(0, 60.0), [](State& s) { s.sensorLost = true; }), false, "the speed sensor lost"},
        {with(at(0, 60.0), [](State& s) { s.keyPending = true; }), false, "the driver's jump not yet shown"},
        {with(at(0, 60.0), [](State& s) { s.movedByDriver = true; }), false, "the coordinate moved by the driver"},
    };
    for (const auto& c : cases) {
        SpeedJudge judge;
        EXPECT_EQ(judge.breaks(c.state), c.breaks) << c.what;
    }
}

/// The speed sensor lost at program second `t`.
State lostAt(double t) {
    State s = at(t, 40.0);
    s.sensorLost = true;
    return s;
}

// Seed 5311: the control system fell silent at 75.6 km/h under an 80 km/h limit, the train ran on as last commanded,
// and when the sensor came back it was at 82.6 km/h before the system could cut the traction.
TEST(SpeedJudge, WhatALostSensorLeftIsJudgedOnceTheTrainIsBackUnderTheLimit) {
    SpeedJudge judge;
    EXPECT_FALSE(judge.breaks(lostAt(0)));
    EXPECT_FALSE(judge.breaks(at(1, 42.4)));
    EXPECT_FALSE(judge.breaks(at(2, 42.6))) << "the system has had no time to take the train in hand";
    EXPECT_FALSE(judge.breaks(at(10, 40.0)));
    EXPECT_TRUE(judge.breaks(at(11, 42.6))) << "back under the limit, an excess is the system's again";
}

TEST(SpeedJudge, WhatALostSensorLeftIsTheSystemsOnceItHasHadTimeToTakeTheTrainInHand) {
    SpeedJudge judge;
    EXPECT_FALSE(judge.breaks(lostAt(0)));
    EXPECT_FALSE(judge.breaks(at(1, 45.0)));
    EXPECT_FALSE(judge.breaks(at(SpeedJudge::kTakeInHand, 45.0)));
    EXPECT_TRUE(judge.breaks(at(1 + SpeedJudge::kTakeInHand, 45.0)));
    // A second loss excuses again, from its own end.
    EXPECT_FALSE(judge.breaks(lostAt(2 + SpeedJudge::kTakeInHand)));
    EXPECT_FALSE(judge.breaks(at(3 + SpeedJudge::kTakeInHand, 45.0)));
}

}  // namespace
}  // namespace host::faults
