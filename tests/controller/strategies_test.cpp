// The strategies of the driving logic: the speed strategy, the schedule strategy, the brake-test place strategy and
// the neutral-section planner, each on a route whose curves and forecasts the test sets.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "controller/logic/css_brktest.h"
#include "controller/logic/css_vlim.h"
#include "controller/logic/cst_notrack.h"
#include "controller/logic/nsec_planner.h"
#include "controller/settings/brake_settings.h"
#include "controller/settings/controller_settings.h"
#include "fake_logic_world.h"
#include "kernel/settings/ini_file.h"
#include "kernel/settings/kernel_values.h"
#include "kernel/time/clock.h"
#include "support/fixture.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Schedule);
KELVO_TEST_IN_OWN_PROCESS(Timetable);
KELVO_TEST_IN_OWN_PROCESS(Planner);
KELVO_TEST_IN_OWN_PROCESS(BrakeTest);

namespace {

using controller::kmh;
using integrator::ProbegResult;
using kelvo::test::FakeLogicWorld;

class Strategies : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        kernel::mainSettings().parse("");
        controller::readSettings();
        controller::readBrakeSettings();
        world.coordinate = 10000.0;
    }
    FakeLogicWorld world;
};

// Speed strategy.

TEST_F(Strategies, StandingFarBelowTheBrakingCurveDecidesNothingAndKeepsTheTarget) {
    controller::css_vlim s(world);
    world.speed = 0.0;
    const action::Action a = s.getAction();
    EXPECT_EQ(s.getMode(), controller::css_vlim::None);
    EXPECT_EQ(a.kind, action::Kind::tolerance);
    EXPECT_TRUE(world.forecastTasks.empty()) << "no forecast at a standing start";
}

TEST_F(Strategies, AboveTheBrakingCurveTheSpeedStrategyBrakesToTheEndOfItsDescent) {
    controller::css_vlim s(world);
    world.speed = 26.0;  // above the braking curve of 25 m/s
    world.brakeCurve = [](double x) { return x < 13000.0 ? 25.0 : 15.0; };
    world.brakeEnd = [](double, double) { return 13000.0; };
    const action::Action a = s.getAction();
    EXPECT_EQ(s.getMode(), controller::css_vlim::OverSpeed);
    ASSERT_EQ(a.kind, action::Kind::brake);
    EXPECT_EQ(a.brakeCommand.kind, brake::command::Service);
    EXPECT_DOUBLE_EQ(a.brakeCommand.x, 13000.0);
    EXPECT_DOUBLE_EQ(a.brakeCommand.v, 15.0);
    EXPECT_EQ(s.getStateText().substr(0, 2), std::string("т:"_cp));
    // Three coasting forecasts of 720 s, from u, u + d and u - d.
    ASSERT_GE(world.forecastTasks.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(world.forecastTasks[i].endValue, 720.0);
    EXPECT_GT(world.forecastTasks[1].v, world.forecastTasks[0].v);
    EXPECT_LT(world.forecastTasks[2].v, world.forecastTasks[0].v);
}

TEST_F(Strategies, ALimitAheadIsMetByBrakingToIt) {
    controller::css_vlim s(world);
    world.speed = 20.0;
    world.coastCurve = [](double) { return 19.0; };
    // The coasting forecast from the present speed meets the braking curve at 14 km.
    world.forecast = [](const integrator::ProbegTask& t, const integrator::ProbegForceSource&,
                        const integrator::ProbegLimitations&) {
        ProbegResult r;
        r.begin = r.minVel = {t.x, t.v};
        r.maxVel = {t.x + 100.0, t.v};
        r.end = {14000.0, t.v};
        r.result = ProbegResult::probeg_res_upper;
        return r;
    };
    world.brakeEnd = [](double x, double) { return x < 13500.0 ? 12000.0 : 15000.0; };
    world.brakeCurve = [](double x) { return x < 14500.0 ? 25.0 : kmh(60.0); };
    s.getAction();
    EXPECT_EQ(s.getMode(), controller::css_vlim::Limit);
    EXPECT_DOUBLE_EQ(s.targetX(), 15000.0);
    EXPECT_DOUBLE_EQ(s.targetV(), kmh(60.0));
    EXPECT_EQ(s.getCause(), std::string("огран: "_cp) + "60" + std::string("на"_cp) + "12.3");
}

// In brake-test mode a place whose end (its coordinate + 300 m) comes before the target leaves the train to the
// brake-test strategy, unless a 30 s coast would end above the braking curve; no place leaves it to this strategy.
TEST_F(Strategies, InBrakeTestModeABrakeTestPlaceBeforeTheTargetDefersTheSpeedStrategy) {
    world.speed = 26.0;  // above the braking curve of 25 m/s: over-speed towards 13000 m
    world.brakeEnd = [](double, double) { return 13000.0; };
    world.brkTestActive = true;
    // The 30 s coasting forecast of the brake-test check ends at 20 m/s: below the braking curve.
    world.forecast = [](const integrator::ProbegTask& t, const integrator::ProbegForceSource&,
                        const integrator::ProbegLimitations&) {
        ProbegResult r;
        r.begin = r.minVel = r.maxVel = {t.x, t.v};
        r.end = {t.x + 700.0, 20.0};
        return r;
    };
    const struct {
        bool found;
        double place;
        int mode;
    } cases[] = {
        {true, 12000.0, controller::css_vlim::None},  // 12300 m is before the target
        {true, 12800.0, controller::css_vlim::OverSpeed},
        {false, 0.0, controller::css_vlim::OverSpeed},
    };
    for (const auto& c : cases) {
        world.place = {};
        world.place.found = c.found;
        world.place.begin = c.place;
        controller::css_vlim s(world);
        EXPECT_EQ(s.isActive(), c.mode != controller::css_vlim::None) << c.place;
        EXPECT_EQ(s.getMode(), c.mode) << c.place;
    }
    // A coast that would cross the braking curve keeps the strategy in charge.
    world.forecast = nullptr;
    world.place.found = true;
    world.place.begin = 12000.0;
    controller::css_vlim s(world);
    EXPECT_EQ(s.getMode(), controller::css_vlim::None);
    s.isActive();
    EXPECT_EQ(s.getMode(), controller::css_vlim::OverSpeed);
}

TEST_F(Strategies, TheSpeedTargetMovesOnlyBeyondItsHysteresis) {
    controller::css_vlim s(world);
    world.speed = 26.0;
    world.brakeCurve = [](double) { return 25.0; };
    const struct {
        double end;
        double expected;
    } cases[] = {
        {14000.0, 14000.0},  // first target
        {13100.0, 14000.0},  // 900 m before it, same speed: kept
        {12999.0, 12999.0},  // 1001 m before it: replaced
        {13500.0, 13500.0},  // beyond it: replaced
    };
    for (const auto& c : cases) {
        world.brakeEnd = [&c](double, double) { return c.end; };
        s.isActive();
        EXPECT_DOUBLE_EQ(s.targetX(), c.expected) << "candidate " << c.end;
    }
}

TEST_F(Strategies, TheTrainRollsToACoastingPointButNeverUnderAYellowLight) {
    world.speed = 21.0;
    world.coastCurve = [](double) { return 21.5; };
    world.brakeCurve = [](double x) { return x < 14800.0 ? 25.0 : 24.0; };
    world.vybegEnd = 14000.0;
    const auto decide = [&](sensors::alsn::Light light) {
        world.signal = light;
        controller::css_vlim s(world);
        s.getAction();
        return s;
    };
    const controller::css_vlim green = decide(sensors::alsn::Green);
    EXPECT_EQ(green.getMode(), controller::css_vlim::Roll);
    EXPECT_DOUBLE_EQ(green.targetX(), 14000.0);
    EXPECT_DOUBLE_EQ(green.targetV(), 21.5);
    EXPECT_NE(decide(sensors::alsn::Yellow).getMode(), controller::css_vlim::Roll);
}

// Schedule strategy.

class Schedule : public Strategies {
protected:
    void SetUp() override {
        Strategies::SetUp();
        world.speed = 20.0;
        world.lowestBrake = {0.0, 30.0};
        world.coastCurve = [](double) { return 10.0; };
    }
};

TEST_F(Schedule, ADipOfTheBrakingCurveAheadCapsTheTarget) {
    controller::setVLimCoef(1.0);
    for (const auto& [climb, expected] : {std::pair{true, 58.5}, {false, 59.0}}) {
        world.lowestBrake = {12000.0, kmh(60.0)};
        world.notClimb = climb;
        controller::cst_notrack s(world);
        EXPECT_NEAR(s.getTargetSpeed(world.coordinate) * 3.6, expected, 1e-9) << (climb ? "level" : "climbing");
    }
}

// Under a flat 80 km/h limit with the route's maximum at 90 km/h and the default intensity 0.95: the limit less
// 2.5 km/h (77.5) is below both 90 x 0.95 = 85.5 and the 1.5 km/h margins of the caps (78.5).
TEST_F(Schedule, UnderAFlatLimitTheTargetIsTheLimitLessTwoAndAHalf) {
    world.brakeCurve = [](double) { return kmh(80.0); };
    world.lowestBrake = {world.coordinate + 1000.0, kmh(80.0)};
    controller::cst_notrack s(world);
    EXPECT_NEAR(s.getTargetSpeed(world.coordinate) * 3.6, 77.5, 1e-9);
    int kind = 0;
    EXPECT_NEAR(s.getAverageTarget(&kind) * 3.6, 77.5, 1e-9);
    EXPECT_EQ(kind, controller::cst_notrack::ByLimit);
}

TEST_F(Schedule, AFollowerKeepsItsDistanceByClassAndNeverCrawlsBelow19) {
    world.follower = true;
    world.forwardInfo = true;
    world.speed = 10.0;
    world.forwardSpeed = 0.0;
    const struct {
        double distance;
        int cls;
    } cases[] = {
        {4801.0, controller::cst_notrack::VRT_far},
        {4800.0, controller::cst_notrack::VRT_far_near},  // exactly (gap + 480) x v
        {100.0, controller::cst_notrack::VRT_tight},
    };
    for (const auto& c : cases) {
        controller::cst_notrack s(world);
        world.forwardDist = c.distance;
        const double t = s.getTargetSpeed(world.coordinate);
        EXPECT_EQ(s.vrtClass(), c.cls) << c.distance << " m";
        if (c.cls == controller::cst_notrack::VRT_tight) {
            EXPECT_NEAR(t, kmh(19.0), 1e-9);
        }
    }
    // Entering a nearer class shifts the thresholds by 15 s: at 4900 m (above 480 x 10) it stays far-near.
    controller::cst_notrack s(world);
    world.forwardDist = 4500.0;
    s.getTargetSpeed(world.coordinate);
    EXPECT_EQ(s.vrtClass(), controller::cst_notrack::VRT_far_near);
    world.forwardDist = 4900.0;
    s.getTargetSpeed(world.coordinate);
    EXPECT_EQ(s.vrtClass(), controller::cst_notrack::VRT_far_near);
    world.forwardDist = 4951.0;
    s.getTargetSpeed(world.coordinate);
    EXPECT_EQ(s.vrtClass(), controller::cst_notrack::VRT_far);
}

class Timetable : public Schedule {
protected:
    void SetUp() override {
        Schedule::SetUp();
        controller::setScheduleEnabled(true);
        controller::setScheduleNullification(false);
        os::setDayTime(8.0 * 3600.0);
        world.departure = 7.0 * 3600.0;
        world.stop.found = true;
        world.stop.x = 30000.0;
        world.stop.timeArrival = 3600.0 + 3000.0;  // 08:50
        world.stop.timeDeparture = 3600.0 + 3120.0;
    }
};

TEST_F(Timetable, AnArrivalMoreThanAnHourAwaySwitchesTheTimetableOff) {
    for (const auto& [minutes, kept] : {std::pair{59.0, true}, {61.0, false}}) {
        controller::setScheduleEnabled(true);
        world.popups.clear();
        world.stop.timeArrival = 3600.0 + minutes * 60.0;
        world.stop.timeDeparture = world.stop.timeArrival + 120.0;
        controller::cst_notrack s(world);
        s.getTargetSpeed(world.coordinate);
        EXPECT_EQ(controller::isScheduleEnabled(), kept) << minutes << " min";
        if (!kept) {
            ASSERT_EQ(world.popups.size(), 1u);
            EXPECT_EQ(world.popups[0].text, std::string("Некоррект. время"_cp));
            EXPECT_FALSE(kernel::mainSettings().getBool("controller", "Schedule", true));
            std::int32_t code = 0;
            EXPECT_FALSE(controller::isScheduleFit(code));
            EXPECT_EQ(code, 2);
        }
    }
}

TEST_F(Timetable, TheScheduledSpeedCoversTheDistanceInTheTimeLeft) {
    // Coasting would not arrive early: the forecast reaches the limit on the way.
    world.forecast = [](const integrator::ProbegTask& t, const integrator::ProbegForceSource&,
                        const integrator::ProbegLimitations&) {
        ProbegResult r;
        r.begin = r.minVel = r.maxVel = r.end = {t.x, t.v};
        r.vlimsInProbegRelation = integrator::probeg_vlim_reach;
        return r;
    };
    controller::cst_notrack s(world);
    // 20 km in 50 min, less 0.2 s: 6.67 m/s, then the 40 km/h floor.
    int published = 0;
    s.getTargetSpeed(world.coordinate);
    const double v = s.getAverageTarget(&published);
    EXPECT_EQ(published, controller::cst_notrack::ByTimetable);
    EXPECT_NEAR(v, kmh(40.0), 1e-9);
    EXPECT_EQ(s.status(), controller::cst_notrack::OnTime);
}

// A train already due: no time left would give an infinite or negative speed; it drives at the braking curve.
TEST_F(Timetable, ATrainWithNoTimeLeftDrivesAtTheBrakingCurve) {
    world.stop.timeArrival = 3600.0 - 0.1;  // due 0.1 s ago: R - c is below 0
    world.stop.timeDeparture = world.stop.timeArrival + 120.0;
    // The rules forecast still finds the stop in reach, so the scheduled speed is what counts.
    world.rules = [](double, double, double target) { return integrator::ProbegAutoResult{true, 10.0, target, 20.0}; };
    // Also below the 40 km/h floor of the scheduled speed.
    for (const double curve : {25.0, kmh(30.0)}) {
        world.brakeCurve = [curve](double) { return curve; };
        controller::cst_notrack s(world);
        int kind = 0;
        s.getTargetSpeed(world.coordinate);
        const double v = s.getAverageTarget(&kind);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_DOUBLE_EQ(v, curve) << "the braking curve";
    }
}

// A timetable comes from the ground: a huge time is brought below one day by whole days at once, and a time that
// is not a number refuses the stop, so timetable driving goes off with the driver told.
TEST_F(Timetable, AStationTimeFarBeyondOneDayOrNotANumberEndsItsReduction) {
    const double days = 86400.0 * 1e12;  // 10^12 days: stepping by one day would never end
    struct Case {
        double arrival;
        bool kept;
    };
    for (const auto& [arrival, kept] : {Case{days + 3600.0 + 3120.0, true},
                                        {std::numeric_limits<double>::infinity(), false},
                                        {-std::numeric_limits<double>::infinity(), false},
                                        {std::numeric_limits<double>::quiet_NaN(), false}}) {
        controller::setScheduleEnabled(true);
        world.popups.clear();
        world.stop.timeArrival = arrival;  // 08:52 on the far day: 52 min left
        world.stop.timeDeparture = arrival + 120.0;
        controller::cst_notrack s(world);
        int kind = 0;
        s.getTargetSpeed(world.coordinate);
        const double v = s.getAverageTarget(&kind);
        EXPECT_TRUE(std::isfinite(v)) << arrival;
        EXPECT_EQ(controller::isScheduleEnabled(), kept) << arrival;
        if (kept) {
            EXPECT_EQ(kind, controller::cst_notrack::ByTimetable);
            EXPECT_TRUE(world.popups.empty());
        } else {
            ASSERT_EQ(world.popups.size(), 1u) << arrival;
            EXPECT_EQ(world.popups[0].text, std::string("Некоррект. Станции"_cp));
        }
    }
}

// A station's times play no part in handling its pass: one the ground gave a time that is not a number is handled too.
TEST_F(Timetable, APassedStationIsHandledOnce) {
    for (const double arrival :
         {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(arrival);
        world.passedStations.clear();
        world.records = 0;
        world.groundEvents.clear();
        world.coordinate = 10000.0;
        world.stationBehind.found = true;
        world.stationBehind.x = world.coordinate - 50.0;
        world.stationBehind.name = "Ст";
        world.stationBehind.timeArrival = arrival;
        world.stationBehind.timeDeparture = arrival;
        controller::cst_notrack s(world);
        s.getTargetSpeed(world.coordinate);
        world.coordinate += 30.0;
        s.getTargetSpeed(world.coordinate);
        EXPECT_EQ(world.passedStations.size(), 1u);
        EXPECT_EQ(world.records, 1);
        EXPECT_EQ(std::count(world.groundEvents.begin(), world.groundEvents.end(), 32), 1);
    }
}

// Brake-test place strategy.

class BrakeTest : public Strategies {
protected:
    void SetUp() override {
        Strategies::SetUp();
        world.place.found = true;
        world.place.begin = 20000.0;
        world.place.startVel = kmh(60.0);
        controller::setEnabledBrkChk(true);
    }
};

TEST_F(BrakeTest, TheZoneRunsFrom4000mBeforeThePlaceTo500mAfterIt) {
    controller::css_brktest s(world);
    for (const auto& [x, inside] : {std::pair{15999.0, false}, {16001.0, true}, {20499.0, true}, {20501.0, false}}) {
        world.coordinate = x;
        EXPECT_EQ(s.isActive(), inside) << x << " m";
    }
}

// The cause goes to the driving screen's speed-target row as it stands, so it is in the display's code page.
TEST_F(BrakeTest, TheCauseIsWrittenInTheDisplaysCodePage) {
    controller::css_brktest s(world);
    EXPECT_EQ(s.getCause(), std::string("пробат"_cp));
}

// Without a place the record is empty: its coordinate 0 must not hold a train near the start of the route.
TEST_F(BrakeTest, WithoutAPlaceNothingIsHeld) {
    world.place = {};
    world.coordinate = 100.0;
    controller::css_brktest s(world);
    EXPECT_FALSE(s.isActive());
    EXPECT_EQ(s.getAction().kind, action::Kind::tolerance);
    EXPECT_FALSE(s.isEngaged());
}

TEST_F(BrakeTest, NearThePlaceTheElectricBrakeIsHeldOffAndComesBackAfterwards) {
    controller::set_enabled_electro(true);
    controller::css_brktest s(world);
    world.coordinate = 19801.0;
    s.getAction();
    EXPECT_FALSE(controller::isEnabledElectro());
    world.coordinate = 20600.0;
    s.getAction();
    EXPECT_TRUE(controller::isEnabledElectro());
}

// The driver's choice, made while the brake is held off, is what is stored and what comes back.
TEST_F(BrakeTest, TheDriversChoiceSurvivesTheHold) {
    controller::set_enabled_electro(true);
    controller::css_brktest s(world);
    world.coordinate = 19900.0;
    s.getAction();
    controller::writeBrakeSettings();
    EXPECT_TRUE(kernel::mainSettings().getBool("ControllerBrake", "enabled_electro", false))
        << "the hold is not stored";
    controller::set_enabled_electro(false);
    world.coordinate = 20600.0;
    s.getAction();
    EXPECT_FALSE(controller::isEnabledElectro()) << "leaving the zone does not undo the driver's off";
}

TEST_F(BrakeTest, PastThePlaceTheTestBrakesTenBelowTheLowerSpeedThenAwaitsTheRelease) {
    controller::css_brktest s(world);
    world.coordinate = 19000.0;
    world.speed = kmh(63.0);  // the coasting forecast keeps the speed: coast down
    EXPECT_EQ(s.getAction().command.kind, tractor::sbros);
    EXPECT_EQ(s.state(), controller::css_brktest::CoastDown);
    world.coordinate = 20010.0;
    const action::Action test = s.getAction();
    EXPECT_EQ(s.state(), controller::css_brktest::TestBraking);
    ASSERT_EQ(test.kind, action::Kind::brake);
    EXPECT_EQ(test.brakeCommand.kind, brake::command::TestShallow);
    EXPECT_DOUBLE_EQ(test.brakeCommand.vStart, kmh(60.0));
    EXPECT_NEAR(test.brakeCommand.vEnd, kmh(50.0), 1e-9);
    world.pbState = 2;
    s.getAction();
    EXPECT_EQ(s.state(), controller::css_brktest::WaitRelease);
    world.pbState = 0;
    s.getAction();
    EXPECT_EQ(s.state(), controller::css_brktest::Idle);
}

TEST_F(BrakeTest, BelowTheTestSpeedItHoldsJustAboveIt) {
    controller::css_brktest s(world);
    world.coordinate = 17000.0;
    world.speed = kmh(40.0);
    const action::Action a = s.getAction();
    EXPECT_EQ(s.state(), controller::css_brktest::Hold);
    EXPECT_EQ(a.command.kind, tractor::stabilisate);
    EXPECT_NEAR(a.command.speed, kmh(61.0), 1e-9);
}

// Neutral-section planner.

class Planner : public Strategies {
protected:
    void SetUp() override {
        Strategies::SetUp();
        world.neutral.found = true;
        world.neutral.begin = 20000.0;
        world.neutral.end = 20050.0;
    }
};

TEST_F(Planner, TheZoneOpensTwoLookAheadTimesOr400mBeforeTheSection) {
    const struct {
        double v, before;
        bool active;
    } cases[] = {{30.0, 1100.0, true}, {30.0, 1300.0, false}, {0.0, 399.0, true}, {0.0, 401.0, false}};
    for (const auto& c : cases) {
        controller::NSecPlanner p(world);
        world.speed = c.v;
        world.coordinate = world.neutral.begin - c.before;
        EXPECT_EQ(p.isActive(), c.active) << c.v << " m/s, " << c.before << " m before";
    }
}

TEST_F(Planner, TheCauseTextGivesMetresNearTheSectionAndThePicketOtherwise) {
    controller::NSecPlanner p(world);
    const struct {
        double x;
        std::string tail;
    } cases[] = {
        {19000.0, "12.3"},  // 1000 m before
        {19001.0, "999" + std::string("м"_cp)},
        {20010.0, "0" + std::string("м"_cp)},
        {20159.0, "-109" + std::string("м"_cp)},
        {20160.0, "12.3"},  // 110 m behind the end
    };
    for (const auto& c : cases) {
        world.coordinate = c.x;
        p.isActive();
        const std::string text = p.getCause();
        EXPECT_EQ(text.substr(text.size() - c.tail.size()), c.tail) << c.x << " m";
    }
}

TEST_F(Planner, RunningIntoTheSectionHoldsTheElectricBrakeOffUntilTheZoneIsLeft) {
    controller::set_enabled_electro(true);
    controller::NSecPlanner p(world);
    world.speed = 20.0;
    world.coordinate = 19700.0;
    p.getAction();  // a 20 s forecast at 20 m/s reaches 20100 m: into the section
    EXPECT_EQ(p.stage(), 1);
    EXPECT_FALSE(controller::isEnabledElectro());
    world.coordinate = 21000.0;
    p.getAction();
    EXPECT_EQ(p.stage(), 0);
    EXPECT_TRUE(controller::isEnabledElectro());
}

TEST_F(Planner, WithTheRecuperationSchemeOnTheForecastCoversAtLeast40s) {
    world.recupOn = true;
    controller::NSecPlanner p(world);
    world.speed = 10.0;
    world.coordinate = 19700.0;
    p.getAction();
    ASSERT_FALSE(world.forecastTasks.empty());
    EXPECT_DOUBLE_EQ(world.forecastTasks.back().endValue, 20.0 + 40.0);
    p.getAction();
    EXPECT_DOUBLE_EQ(world.forecastTasks.back().endValue, 5 * 20.0 + 40.0) << "once the stage is set";
}

}  // namespace
