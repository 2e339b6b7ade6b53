// The trace's rows (one each program second, "C" number forms, empty unknown fields) and the trip summary.
#include "host/trace.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "apps/line_with_limits.h"

namespace host {
namespace {

TraceSample at(double t, double x, double vKmh, std::optional<double> limitKmh = std::nullopt) {
    TraceSample s;
    s.t = t;
    s.x = x;
    s.v = vKmh / 3.6;
    if (limitKmh) s.limit = *limitKmh / 3.6;
    return s;
}

TEST(Trace, OneRowForEachProgramSecond) {
    std::ostringstream out;
    TraceWriter trace(out);
    for (int i = 0; i <= 25; ++i) trace.add(at(100.0 + 0.1 * i + 1e-5, i, 0.0));  // steps of 0.1 s
    trace.add(at(105.7, 30, 0.0));                                                // three seconds skipped
    trace.add(at(105.9, 31, 0.0));
    trace.add(at(106.0, 32, 0.0));

    std::istringstream rows(out.str());
    std::string line;
    std::vector<std::string> times;
    std::getline(rows, line);
    EXPECT_EQ(line, "t_s,x_m,v_kmh,limit_kmh,grade_permille,traction_kN,brake_kN,auto");
    while (std::getline(rows, line)) times.push_back(line.substr(0, line.find(',')));
    EXPECT_EQ(times, (std::vector<std::string>{"100.0", "101.0", "102.0", "105.7", "106.0"}));
}

TEST(Trace, FieldsInTheirUnitsAndUnknownOnesEmpty) {
    std::ostringstream out;
    TraceWriter trace(out);
    TraceSample s = at(12.04, 1234.56, 45.678, 60.0);
    s.gradePermille = -8.5;
    s.traction = 123456.0;
    s.brake = 7890.0;
    s.automatic = true;
    trace.add(s);
    TraceSample unknown = at(13.0, 1250.0, 46.0);
    trace.add(unknown);
    EXPECT_EQ(out.str(),
              "t_s,x_m,v_kmh,limit_kmh,grade_permille,traction_kN,brake_kN,auto\n"
              "12.0,1234.6,45.68,60.0,-8.5,123.5,7.9,1\n"
              "13.0,1250.0,46.00,,,0.0,0.0,0\n");
}

/// A summarizer on a line whose limits never change where the train has been.
TripSummarizer onFixedLimits() {
    return TripSummarizer([](double) { return std::nullopt; }, [](double, double, double) { return 0.0; });
}

TEST(TripSummary, DistanceAsTheSpeedCoversItTimeAndWorstExcessWithItsPlace) {
    TripSummarizer trip = onFixedLimits();
    trip.add(at(10.0, 1000.0, 0.0, 40.0));
    trip.add(at(20.0, 4500.0, 0.0, 40.0));     // the coordinate is set while standing: no travel
    trip.add(at(80.0, 4800.0, 36.0, 40.0));    // 0 to 10 m/s in 60 s: 300 m
    trip.add(at(140.0, 5450.0, 42.0, 40.0));   // 2 km/h over; 650 m
    trip.add(at(200.0, 4800.0, 36.0));         // backwards, limit unknown; 650 m
    trip.add(at(3800.0, 9999.0, 61.5, 60.0));  // 1.5 km/h over; 10 to 17.083 m/s in 3600 s: 48750 m
    const auto& s = trip.summary();
    EXPECT_DOUBLE_EQ(s.time, 3790.0);
    EXPECT_NEAR(s.distance, 300.0 + 650.0 + 650.0 + 48750.0, 1e-6);
    ASSERT_TRUE(s.worstExcess);
    EXPECT_NEAR(*s.worstExcess * 3.6, 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(s.worstExcessAt, 5450.0);

    std::ostringstream out;
    printSummary(out, s);
    EXPECT_EQ(out.str(), "distance 50.350 km, time 1:03:10, worst excess over the limit +2.0 km/h at 5.450 km\n");
}

TEST(TripSummary, BelowEveryLimitIsANegativeExcessAndNoLimitIsSaid) {
    TripSummarizer below = onFixedLimits();
    below.add(at(0.0, 0.0, 30.0, 40.0));
    below.add(at(1.0, 8.0, 35.0, 40.0));
    ASSERT_TRUE(below.summary().worstExcess);
    EXPECT_NEAR(*below.summary().worstExcess * 3.6, -5.0, 1e-9);
    std::ostringstream under;
    printSummary(under, below.summary());
    EXPECT_EQ(under.str(), "distance 0.009 km, time 0:00:01, closest to the limit: 5.0 km/h under, at 0.008 km\n");

    TripSummarizer none = onFixedLimits();
    none.add(at(0.0, 0.0, 30.0));
    std::ostringstream out;
    printSummary(out, none.summary());
    EXPECT_EQ(out.str(), "distance 0.000 km, time 0:00:00, worst excess over the limit unknown (no limit was known)\n");
}

/// A train at 72 km/h (20 m/s) on the line, one sample a second.
struct LineRun : LineWithLimits {
    double t = 0.0;
    double x = 0.0;
    double v = 20.0;  ///< m/s
    TripSummarizer trip{[this](double at) { return limitAt(at); }, brakingDistance};

    LineRun() = default;
    LineRun(const LineRun&) = delete;

    /// One second: the sample, then the speed changed by `dv` m/s and the train moved on.
    void step(double dv = 0.0) {
        TraceSample s = at(t, x, v * 3.6);
        s.limit = limitAt(x);
        trip.add(s);
        v = std::max(0.0, v + dv);
        x += v;
        t += 1.0;
    }
    void runTo(double until) {
        while (x < until) step();
    }
    std::string printed() const {
        std::ostringstream out;
        printSummary(out, trip.summary());
        return out.str();
    }
};

// The distance by hand: (20² − (40 / 3.6)²) / (2 × 0.25) = 553.09 m.
TEST(TripSummary, ALimitSetUnderTheMovingTrainCountsOnceTheBrakingToItHadItsDistance) {
    {
        // The train brakes 3 s after the limit comes, at 0.3 m/s²: at 40 km/h some 520 m later.
        LineRun braked;
        braked.runTo(1000.0);
        braked.operating = 40.0;
        for (int i = 0; i < 3; ++i) braked.step();
        while (braked.v > 40.0 / 3.6) braked.step(-0.3);
        braked.runTo(3000.0);
        const auto& s = braked.trip.summary();
        ASSERT_EQ(s.limitsUnderTheTrain.size(), 1u);
        const auto& b = s.limitsUnderTheTrain.front();
        EXPECT_EQ(b.end, LimitUnderTheTrain::End::Reached);
        EXPECT_LT(b.after, 553.09);
        EXPECT_NEAR(b.needed, 553.09, 0.01);
        ASSERT_TRUE(s.worstExcess);
        EXPECT_LE(*s.worstExcess, 0.0) << *s.worstExcess * 3.6 << " km/h at " << s.worstExcessAt;
        const std::string printed = braked.printed();
        EXPECT_NE(printed.find("closest to the limit"), std::string::npos) << printed;
        EXPECT_NE(printed.find("\nbraked from 72.0 to 40 km/h in "), std::string::npos) << printed;
        EXPECT_NE(printed.find(" m after a limit of 40 km/h came into force at 1.000 km (the braking needs 553 m)\n"),
                  std::string::npos)
            << printed;
    }
    {
        // The limit ignored: the train runs on at 72 km/h. It counts from the first sample 553 m on, 28 s later.
        LineRun ignored;
        ignored.runTo(1000.0);
        ignored.operating = 40.0;
        ignored.runTo(3000.0);
        const auto& s = ignored.trip.summary();
        ASSERT_TRUE(s.worstExcess);
        EXPECT_NEAR(*s.worstExcess * 3.6, 72.0 - 40.0, 1e-9);
        EXPECT_DOUBLE_EQ(s.worstExcessAt, 1560.0);
        const std::string printed = ignored.printed();
        EXPECT_NE(printed.find("worst excess over the limit +32.0 km/h at 1.560 km\n"
                               "did not brake from 72.0 to 40 km/h: 72.0 km/h 560 m after a limit of 40 km/h came "
                               "into force at 1.000 km (the braking needs 553 m)\n"),
                  std::string::npos)
            << printed;
    }
}

TEST(TripSummary, ALimitOfTheRouteCountsFromItsFirstMetre) {
    LineRun run;
    run.runTo(6000.0);
    const auto& s = run.trip.summary();
    ASSERT_TRUE(s.worstExcess);
    EXPECT_NEAR(*s.worstExcess * 3.6, 32.0, 1e-9);
    EXPECT_DOUBLE_EQ(s.worstExcessAt, LineRun::kRouteLimitFalls);
    EXPECT_TRUE(s.limitsUnderTheTrain.empty());
}

TEST(TripSummary, ALimitOfTheRouteCountsFromItsFirstMetreAlsoWhileABrakingToAnotherGoesOn) {
    // The train runs on at 72 km/h into the route's 40 km/h at 5000 m while brakings to operating limits set under it
    // are still within their distances: the route's limit is an excess from its first metre all the same.
    const struct {
        const char* name;
        std::vector<std::pair<double, double>> set;  ///< where (m) the driver sets which operating limit (km/h)
    } cases[]{
        {"one braking, to 60 km/h set at 4900 m (244 m needed)", {{4900.0, 60.0}}},
        {"two brakings, to 60 km/h set at 4900 m and to 50 km/h at 4960 m", {{4900.0, 60.0}, {4960.0, 50.0}}},
        {"40 km/h set at 4860 m and raised to 60 km/h at 4900 m: the braking to 60 from 4860 m needs 244 m",
         {{4860.0, 40.0}, {4900.0, 60.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineRun run;
        for (const auto& [where, kmh] : c.set) {
            run.runTo(where);
            run.operating = kmh;
        }
        run.runTo(5200.0);
        const auto& s = run.trip.summary();
        ASSERT_TRUE(s.worstExcess);
        EXPECT_NEAR(*s.worstExcess * 3.6, 72.0 - 40.0, 1e-9);
        EXPECT_DOUBLE_EQ(s.worstExcessAt, LineRun::kRouteLimitFalls) << run.printed();
    }
}

TEST(TripSummary, WhileTheTrainBrakesToALimitSetUnderItTheLimitBeforeItHolds) {
    // The train speeds up to 85 km/h under the 80 that held, then brakes hard to the new 40 within its distance.
    LineRun run;
    run.runTo(1000.0);
    run.operating = 40.0;
    run.step(85.0 / 3.6 - 20.0);
    run.step();
    while (run.v > 40.0 / 3.6) run.step(-1.0);
    run.runTo(3000.0);
    const auto& s = run.trip.summary();
    ASSERT_TRUE(s.worstExcess);
    EXPECT_NEAR(*s.worstExcess * 3.6, 5.0, 1e-9);
    ASSERT_EQ(s.limitsUnderTheTrain.size(), 1u);
    EXPECT_EQ(s.limitsUnderTheTrain.front().end, LimitUnderTheTrain::End::Reached);
}

/// A run on the line with operating limits set and lifted under the moving train, and what its summary must say.
struct BrakingCase {
    const char* name;
    std::function<void(LineRun&)> drive;
    bool excess;                        ///< the worst excess is over the limit
    std::vector<std::string> lines;     ///< printed, each a whole line
    std::vector<std::string> notFound;  ///< found in no line
};

/// Brakes at `rate` m/s² until the speed is at or under `kmh`.
void brakeTo(LineRun& run, double kmh, double rate) {
    while (run.v > kmh / 3.6) run.step(-rate);
}

/// 40 km/h set at 1000 m, then after 5 s of braking at 0.3 m/s² (66.6 km/h, 96 m on) `raised` or the line's 80.
void liftedDuringTheBraking(LineRun& run, std::optional<double> raised) {
    run.runTo(1000.0);
    run.operating = 40.0;
    for (int i = 0; i < 5; ++i) run.step(-0.3);
    run.operating = raised;
    if (raised) brakeTo(run, *raised, 0.3);
    run.runTo(3000.0);
}

/// 60 km/h set at 1000 m (244 m needed from 72 km/h), 40 km/h at 1200 m, braking at `rate` m/s² until 1200 m and
/// at 0.3 m/s² from there.
void twoFallsInTurn(LineRun& run, double rate) {
    run.runTo(1000.0);
    run.operating = 60.0;
    while (run.x < 1200.0) run.step(-rate);
    run.operating = 40.0;
    brakeTo(run, 40.0, 0.3);
    run.runTo(3000.0);
}

const std::string kForty = "after a limit of 40 km/h came into force at 1.000 km (the braking needs 553 m)";

const BrakingCase kBrakingCases[]{
    {"a limit that rises during the braking is the new target, counted from where the braking began",
     [](LineRun& run) { liftedDuringTheBraking(run, 60.0); },
     false,
     {"the limit rose to 60 km/h during the braking from 72.0 to 40 km/h: 66.6 km/h 96 m " + kForty,
      "braked from 72.0 to 60 km/h in 217 m after the limit rose to 60 km/h at 1.095 km (the braking from 1.000 km "
      "needs 244 m)"},
     {"did not brake", "excess"}},
    {"a limit lifted above the one held ends the braking",
     [](LineRun& run) { liftedDuringTheBraking(run, std::nullopt); },
     false,
     {"the limit rose to 80 km/h during the braking from 72.0 to 40 km/h: 66.6 km/h 96 m " + kForty},
     {"did not brake", "braked from", "excess"}},
    {"of two limits falling in turn, the first is reached within its distance",
     [](LineRun& run) { twoFallsInTurn(run, 0.3); },
     false,
     {"braked from 72.0 to 60 km/h in 217 m after a limit of 60 km/h came into force at 1.000 km (the braking needs "
      "244 m)",
      "braked from 60.1 to 40 km/h in 260 m after a limit of 40 km/h came into force at 1.200 km (the braking needs "
      "311 m)"},
     {"did not brake", "excess"}},
    {"of two limits falling in turn, the first ignored past its distance",
     [](LineRun& run) { twoFallsInTurn(run, 0.0); },
     true,
     {"did not brake from 72.0 to 60 km/h: 68.8 km/h 258 m after a limit of 60 km/h came into force at 1.000 km (the "
      "braking needs 244 m)"},
     {}},
    {"a braking too soft for the distance",
     [](LineRun& run) {
         run.runTo(1000.0);
         run.operating = 40.0;
         brakeTo(run, 40.0, 0.2);
         run.runTo(3000.0);
     },
     true,
     {"did not brake from 72.0 to 40 km/h: 47.5 km/h 561 m " + kForty},
     {}},
    {"a trip that ends during the braking",
     [](LineRun& run) {
         run.runTo(1000.0);
         run.operating = 40.0;
         for (int i = 0; i < 10; ++i) run.step(-0.3);
     },
     false,
     {"the trip ended during the braking from 72.0 to 40 km/h: 62.3 km/h 166 m " + kForty},
     {"did not brake", "excess"}},
};

TEST(TripSummary, EachBrakingToALimitSetUnderTheTrainIsJudgedOnItsOwn) {
    for (const auto& c : kBrakingCases) {
        SCOPED_TRACE(c.name);
        LineRun run;
        c.drive(run);
        const std::string printed = run.printed();
        const auto& excess = run.trip.summary().worstExcess;
        ASSERT_TRUE(excess);
        EXPECT_EQ(*excess > 0.0, c.excess) << printed;
        std::vector<std::string> lines;
        std::istringstream in(printed);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        for (const auto& line : c.lines)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << printed;
        for (const auto& text : c.notFound) EXPECT_EQ(printed.find(text), std::string::npos) << text << "\n" << printed;
    }
}

TEST(TripSummary, ASlavesTrainTakenFromTheMasterIsNotNamedAfterTheFileItReplaced) {
    // The slave at the tail of a 6000 t train: the master's own part holds every coach, so the slave's part that the
    // master sends leaves it its locomotive alone.
    TrainSummary slave{288000.0, 0, 53, TrainSummary::Source::Master, std::nullopt};
    std::ostringstream out;
    printTrain(out, slave, "6000t.dat");
    EXPECT_EQ(out.str(),
              "train: no coaches of its own, its locomotive alone, 288 t, 53 m (taken from the master, whose own part "
              "holds every coach of the train)\n");
    std::ostringstream share;
    printTrain(share, {4288000.0, 70, 1033, TrainSummary::Source::Master, std::nullopt}, "6000t.dat");
    EXPECT_EQ(share.str(), "train 4288 t, 70 coaches, 1033 m (taken from the master)\n");
    std::ostringstream own;
    printTrain(own, {6288000.0, 75, 1103, TrainSummary::Source::File, std::nullopt}, "6000t.dat");
    EXPECT_EQ(own.str(), "train 6000t.dat: 6288 t, 75 coaches, 1103 m\n");
}

TEST(TripSummary, ARefusedTrainFileIsToldFromAMissingOneWithItsCauseAndLine) {
    using Source = TrainSummary::Source;
    const TrainSummary::Refusal cut{"coach count 75 but 26 coach lines", 31};
    const struct {
        TrainSummary train;
        std::optional<std::string> file;
        std::string printed;
    } cases[] = {
        {{4288000.0, 70, 1033, Source::Defaults, std::nullopt},
         std::nullopt,
         "train 4288 t, 70 coaches, 1033 m (the system's default train)\n"},
        {{4288000.0, 70, 1033, Source::Defaults, cut},
         std::nullopt,
         "train: the train file Train.dat is refused at line 31: coach count 75 but 26 coach lines; the system took "
         "its default train of 4288 t (70 coaches)\n"},
        {{4288000.0, 70, 1033, Source::Defaults, cut},
         "trips/trains/cut.dat",
         "train: the train file cut.dat is refused at line 31: coach count 75 but 26 coach lines; the system took its "
         "default train of 4288 t (70 coaches)\n"},
        {{4288000.0, 70, 1033, Source::Defaults, std::nullopt},
         "cut.dat",
         "train: the file could not be read, the system took its default train of 4288 t (70 coaches)\n"},
        // A train the driver entered since stands in for the refused file: its figures are the train's.
        {{1788000.0, 30, 473, Source::Other, cut}, std::nullopt, "train 1788 t, 30 coaches, 473 m\n"},
        // A start that stopped before the system took its train (its language table missing, say) names none.
        {{0.0, 0, 35, Source::NotTaken, std::nullopt},
         std::nullopt,
         "train: none, the system had not taken its train\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        printTrain(out, c.train, c.file);
        EXPECT_EQ(out.str(), c.printed);
    }
}

}  // namespace
}  // namespace host
