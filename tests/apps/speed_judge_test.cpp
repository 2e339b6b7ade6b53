// The fault campaign's judge of the speed: never more than 2.5 km/h over the limit in force while automatic driving
// is on and the speed sensor is sound; a lower limit set under the moving train counts once the braking to it had its
// distance; what a lost sensor or the driver's jump of the coordinate leaves is not the system's.
#include "host/speed_judge.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "apps/line_with_limits.h"

namespace host::faults {
namespace {

constexpr double kmh(double v) {
    return v / 3.6;
}

using State = SpeedJudge::State;

/// A judge on a line whose limits never change where the train has been.
SpeedJudge onFixedLimits() {
    return SpeedJudge([](double) { return std::nullopt; }, [](double, double, double) { return 0.0; });
}

/// A train in automatic driving under a 40 km/h limit, at `v` km/h, at program second `t`.
TraceSample at(double t, double v) {
    TraceSample s;
    s.t = t;
    s.x = 1000.0;
    s.v = kmh(v);
    s.limit = kmh(40.0);
    s.automatic = true;
    return s;
}

/// The judge follows the sample and judges it.
bool breaks(SpeedJudge& judge, const TraceSample& s, State excuses = {}) {
    judge.follow(s);
    return judge.breaks(excuses);
}

TEST(SpeedJudge, MoreThanTheAllowanceOverTheLimitBreaksOnlyWhereItIsTheSystems) {
    struct Case {
        TraceSample sample;
        State excuses;
        bool breaks;
        const char* what;
    };
    const auto with = [](TraceSample s, auto change) {
        change(s);
        return s;
    };
    const std::vector<Case> cases = {
        {at(0, 42.4), {}, false, "within the allowance"},
        {at(0, 42.6), {}, true, "over the allowance"},
        {with(at(0, 60.0), [](TraceSample& s) { s.automatic = false; }), {}, false, "automatic driving off"},
        {with(at(0, 60.0), [](TraceSample& s) { s.limit.reset(); }), {}, false, "no limit known"},
        {at(0, 60.0), {.sensorLost = true}, false, "the speed sensor lost"},
        {at(0, 60.0), {.keyPending = true}, false, "the driver's jump not yet shown"},
        {at(0, 60.0), {.movedByDriver = true}, false, "the coordinate moved by the driver"},
    };
    for (const auto& c : cases) {
        SpeedJudge judge = onFixedLimits();
        EXPECT_EQ(breaks(judge, c.sample, c.excuses), c.breaks) << c.what;
    }
}

/// The speed sensor lost at program second `t`.
bool lostAt(SpeedJudge& judge, double t) {
    return breaks(judge, at(t, 40.0), {.sensorLost = true});
}

// Seed 5311: the control system fell silent at 75.6 km/h under an 80 km/h limit, the train ran on as last commanded,
// and when the sensor came back it was at 82.6 km/h before the system could cut the traction.
TEST(SpeedJudge, WhatALostSensorLeftIsJudgedOnceTheTrainIsBackUnderTheLimit) {
    SpeedJudge judge = onFixedLimits();
    EXPECT_FALSE(lostAt(judge, 0));
    EXPECT_FALSE(breaks(judge, at(1, 42.4)));
    EXPECT_FALSE(breaks(judge, at(2, 42.6))) << "the system has had no time to take the train in hand";
    EXPECT_FALSE(breaks(judge, at(10, 40.0)));
    EXPECT_TRUE(breaks(judge, at(11, 42.6))) << "back under the limit, an excess is the system's again";
}

TEST(SpeedJudge, WhatALostSensorLeftIsTheSystemsOnceItHasHadTimeToTakeTheTrainInHand) {
    SpeedJudge judge = onFixedLimits();
    EXPECT_FALSE(lostAt(judge, 0));
    EXPECT_FALSE(breaks(judge, at(1, 45.0)));
    EXPECT_FALSE(breaks(judge, at(SpeedJudge::kTakeInHand, 45.0)));
    EXPECT_TRUE(breaks(judge, at(1 + SpeedJudge::kTakeInHand, 45.0)));
    // A second loss excuses again, from its own end.
    EXPECT_FALSE(lostAt(judge, 2 + SpeedJudge::kTakeInHand));
    EXPECT_FALSE(breaks(judge, at(3 + SpeedJudge::kTakeInHand, 45.0)));
}

/// A train in automatic driving at 77 km/h on the line, one step a second, judged at each.
struct LineRun : LineWithLimits {
    double t = 0.0;
    double x = 0.0;
    double v = kmh(77.0);
    SpeedJudge judge{[this](double at) { return limitAt(at); }, brakingDistance};
    std::optional<double> brokenAt;  ///< m, where the judge first broke the rule

    LineRun() = default;
    LineRun(const LineRun&) = delete;

    /// One second: the sample judged, then the speed changed by `dv` m/s and the train moved on.
    void step(double dv = 0.0) {
        TraceSample s;
        s.t = t;
        s.x = x;
        s.v = v;
        s.limit = limitAt(x);
        s.automatic = true;
        if (breaks(judge, s) && !brokenAt) brokenAt = x;
        v = std::max(0.0, v + dv);
        x += v;
        t += 1.0;
    }
    void runTo(double until, double dv = 0.0) {
        while (x < until) step(dv);
    }
};

// Seed 73382: two stray keys set an operating limit of 25 km/h under the train at 77 km/h; the system braked at once
// and came down to it within the distance the braking needs, which the trip's summary found right and this judge,
// taking the new limit from its first second, broke in the same second. By hand: the train runs 21.389 m a second,
// the limit comes at the 47th second, at 1005.28 m, and the braking needs ((77 / 3.6)² − (25 / 3.6)²) / (2 × 0.25) =
// 818.52 m from there: to 1823.80 m. Ignored, the first sample beyond lies 39 s on, at 1005.28 + 39 × 21.389 =
// 1839.44 m; braked at 0.15 m/s², 46 s on, at 1005.28 + 46 × 21.389 − 0.075 × 46 × 47 = 1827.02 m.
TEST(SpeedJudge, ALimitSetUnderTheMovingTrainBreaksOnlyOnceTheBrakingToItHadItsDistance) {
    constexpr double kNeeded = 818.52;  // m from where the limit came
    constexpr double kSetAt = 1000.0;   // m: the limit comes at the first sample past it
    const struct {
        const char* name;
        double braking;                  ///< m/s² from the moment the limit comes
        std::optional<double> brokenAt;  ///< m, the first sample that breaks it; none: never
    } cases[]{
        {"braked to it within its distance", 0.3, std::nullopt},
        {"ignored: it counts from the first sample past its distance", 0.0, 1839.44},
        {"braked too softly for its distance", 0.15, 1827.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineRun run;
        run.runTo(kSetAt);
        const double setAt = run.x;
        run.operating = 25.0;
        while (run.v > kmh(25.0) && run.x < setAt + 2.0 * kNeeded) run.step(-c.braking);
        run.runTo(setAt + 2.0 * kNeeded);
        if (!c.brokenAt) {
            EXPECT_EQ(run.brokenAt, std::nullopt);
            continue;
        }
        ASSERT_TRUE(run.brokenAt);
        EXPECT_GE(*run.brokenAt, setAt + kNeeded);
        EXPECT_NEAR(*run.brokenAt, *c.brokenAt, 0.01);
    }
}

TEST(SpeedJudge, ALimitOfTheRouteBreaksFromItsFirstMetre) {
    LineRun run;
    run.runTo(LineRun::kRouteLimitFalls + 100.0);
    ASSERT_TRUE(run.brokenAt);
    EXPECT_GE(*run.brokenAt, LineRun::kRouteLimitFalls);
    EXPECT_LT(*run.brokenAt, LineRun::kRouteLimitFalls + kmh(77.0));
}

}  // namespace
}  // namespace host::faults
