// The corrector: its coefficient windows, and coasting measurements of a train that runs against more resistance
// than the model holds.
#include "integrator/corrector/corrector.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "integrator/motion/motion.h"
#include "kernel/util/cp1251.h"
#include "motion_route.h"

namespace {

using kelvo::test::kmh;
using kelvo::test::kRouteShift;

TEST(CoefWindow, RejectsSamplesOutsideItsFactorsOfTheMean) {
    struct Case {
        double sample;
        bool accepted;
    };
    for (const Case c :
         {Case{2.5, true}, Case{2.5000001, false}, Case{0.04, true}, Case{0.0399999, false}, Case{-0.1, false},
          Case{std::nan(""), false}, Case{std::numeric_limits<double>::infinity(), false}}) {
        Corrector::CoefWindow w;
        EXPECT_EQ(w.add(c.sample), c.accepted) << c.sample;
        EXPECT_DOUBLE_EQ(w.mean, c.accepted ? c.sample : 1.0) << c.sample;
    }
}

TEST(CoefWindow, MeanAndSpreadOfTheNonEmptyPlaces) {
    Corrector::CoefWindow w;
    ASSERT_TRUE(w.add(1.0));
    ASSERT_TRUE(w.add(1.2));
    EXPECT_DOUBLE_EQ(w.mean, 1.1);
    EXPECT_DOUBLE_EQ(w.spread, 1.0) << "fewer than three samples";
    ASSERT_TRUE(w.add(1.4));
    EXPECT_NEAR(w.mean, 1.2, 1e-12);
    // The root of the squares' sum, divided by n − 1.
    EXPECT_NEAR(w.spread, std::sqrt(0.04 + 0.0 + 0.04) / 2, 1e-12);
    EXPECT_DOUBLE_EQ(w.samples[0], 1.4) << "newest first";
    for (int i = 0; i < 40; ++i) w.add(1.0);
    EXPECT_DOUBLE_EQ(w.mean, 1.0) << "the window keeps the last 30";
}

TEST(CoefWindow, MeanReplacesTheCoefficientOutsideItsDeadBandOrWhenConsistent) {
    constexpr double k = 1.0;
    struct Case {
        double departure;
        bool written;
    };
    // Fewer than three samples: spread 1.0, so only the mean's departure counts.
    for (const Case c : {Case{-0.05, false}, Case{0.10, false}, Case{-0.07, true}, Case{0.13, true}}) {
        Corrector::CoefWindow w;
        ASSERT_TRUE(w.add(k + c.departure));
        EXPECT_EQ(Corrector::needsUpdate(w, k), c.written) << c.departure;
    }
    Corrector::CoefWindow consistent;
    for (double s : {1.00, 1.01, 1.02}) ASSERT_TRUE(consistent.add(s));
    ASSERT_LT(consistent.spread, 0.05);
    EXPECT_TRUE(Corrector::needsUpdate(consistent, consistent.mean)) << "a consistent window is always applied";
}

TEST(CorrectorFacade, AnswersWithoutACorrector) {
    EXPECT_EQ(corrector::statusText(), std::string("Корректор \nне запущен"_cp));
    EXPECT_DOUBLE_EQ(corrector::brakeCoefEstimate(), 0.0);
    EXPECT_FALSE(corrector::addBrakeSample(1.0));
    EXPECT_FALSE(corrector::isEnabled());
}

/// A train that coasts on level track against `excess` times the model's coasting resistance, one step a second.
class CorrectorRun : public kelvo::test::MotionRouteFixture {
protected:
    void SetUp() override {
        MotionRouteFixture::SetUp();
        setTrain();
        loadRoute(40000, {{0, 0}}, {{0, 40000, kmh(80)}});
        ASSERT_TRUE(integrator::isConstructed());
    }

    Corrector::Inputs coasting() const {
        Corrector::Inputs in;
        in.t = _t;
        in.x = _x;
        in.v = _v;
        in.pers = 500000.0;
        in.valve = 2;
        in.kv = integrator::getCoefVybeg();
        in.kt = integrator::getCoefTraction();
        in.kb = integrator::getCoefBrake();
        return in;
    }

    /// Runs `seconds` of coasting, a step each second, with the real motion integrated finely.
    void coast(Corrector& c, int seconds, double excess) {
        for (int s = 0; s < seconds; ++s) {
            for (int k = 0; k < 100; ++k) {
                const double a = excess * integrator::trainAccelSum(_x, _v, false) / integrator::getCoefVybeg();
                const double v2 = _v + a * 0.01;
                _x += (_v + v2) / 2 * 0.01;
                _v = v2;
            }
            _t += 1.0;
            c.step(coasting());
        }
    }

    /// A step that writes a run-log line: automatic driving above the run log's speed.
    void runStep(Corrector& c, const char* line) const {
        Corrector::Inputs in = coasting();
        in.runLogMode = true;
        in.automatic = true;
        in.v = kmh(50);
        in.runLine = line;
        c.step(in);
    }

    /// Ends the coasting: the traction device takes over.
    Corrector::Outcome pull(Corrector& c) {
        _t += 1.0;
        Corrector::Inputs in = coasting();
        in.tractionFree = false;
        return c.step(in);
    }

    double _t = 1000.0;
    double _x = kRouteShift + 2000;
    double _v = 20.0;
};

TEST_F(CorrectorRun, LongCoastAgainstMoreResistanceRaisesKv) {
    Corrector c;
    c.setLogging(true);
    coast(c, 16, 1.3);
    EXPECT_EQ(c.state(), Corrector::State::Settling) << "15 s of settling, not more";
    coast(c, 1, 1.3);
    EXPECT_EQ(c.state(), Corrector::State::Measuring);
    coast(c, 59, 1.3);
    const Corrector::Outcome out = pull(c);
    ASSERT_TRUE(out.sampleAccepted);
    // The estimate is about 1.3; the sample offered is its mean with the window's 1.0.
    EXPECT_NEAR(c.coastWindow().samples[0], 1.15, 0.02);
    EXPECT_TRUE(out.writeKv);
    EXPECT_TRUE(out.recalcCurves);
    EXPECT_NEAR(integrator::getCoefVybeg(), c.coastWindow().mean, 1e-12);
    EXPECT_EQ(c.state(), Corrector::State::Idle);
    const std::string log = contentOf("bin/correct.log");
    EXPECT_NE(log.find("Vr-Vc"), std::string::npos) << log;
    EXPECT_NE(log.find("\t1v60"), std::string::npos) << "a data line with the state of the measurement: " << log;
    // Switching the corrector off gives the model its own coefficients back.
    c.setEnabled(false);
    EXPECT_DOUBLE_EQ(integrator::getCoefVybeg(), 1.0);
    EXPECT_DOUBLE_EQ(integrator::getCoefBrake(), 1.0);
}

TEST_F(CorrectorRun, WindowWithinTheDeadBandKeepsKvButRecomputesTheCurves) {
    Corrector c;
    coast(c, 17, 1.16);
    coast(c, 59, 1.16);
    const Corrector::Outcome out = pull(c);
    ASSERT_TRUE(out.sampleAccepted);
    // The sample is about (1.16 + 1.0) / 2: more than 0.05 above Kv, less than 0.12.
    EXPECT_NEAR(c.coastWindow().mean, 1.08, 0.02);
    EXPECT_FALSE(out.writeKv);
    EXPECT_TRUE(out.recalcCurves);
    EXPECT_DOUBLE_EQ(integrator::getCoefVybeg(), 1.0);
}

TEST_F(CorrectorRun, MeasurementOfFiftySecondsOrLessGivesNoSample) {
    Corrector c;
    coast(c, 17, 1.3);
    coast(c, 49, 1.3);
    EXPECT_FALSE(pull(c).sampleAccepted);
    EXPECT_EQ(c.coastWindow().samples[0], 0.0);
    EXPECT_DOUBLE_EQ(integrator::getCoefVybeg(), 1.0);
}

TEST_F(CorrectorRun, SpeedJumpOrCoordinateChangeAbandonsTheMeasurement) {
    Corrector c;
    coast(c, 30, 1.0);
    ASSERT_EQ(c.state(), Corrector::State::Measuring);
    _v += kmh(3.0);
    coast(c, 1, 1.0);
    EXPECT_EQ(c.state(), Corrector::State::Idle);
    coast(c, 30, 1.0);
    ASSERT_EQ(c.state(), Corrector::State::Measuring);
    c.reset();
    EXPECT_EQ(c.state(), Corrector::State::Idle);
}

TEST_F(CorrectorRun, BrakingOrShuntingStopsTheMeasurement) {
    Corrector c;
    coast(c, 5, 1.0);
    ASSERT_EQ(c.state(), Corrector::State::Settling);
    Corrector::Inputs in = coasting();
    in.pcyl = 60000.0;
    c.step(in);
    EXPECT_EQ(c.state(), Corrector::State::Idle);
    coast(c, 3, 1.0);
    in = coasting();
    in.shunting = true;
    c.step(in);
    EXPECT_EQ(c.state(), Corrector::State::Idle);
}

TEST_F(CorrectorRun, SlaveWithLoggingMeasuresButNeverWritesKv) {
    Corrector c;
    c.setLogging(true);
    for (int s = 0; s < 76; ++s) {
        _t += 1.0;
        _x += _v;
        Corrector::Inputs in = coasting();
        in.rtSlave = true;
        c.step(in);
    }
    Corrector::Inputs in = coasting();
    in.rtSlave = true;
    in.tractionFree = false;
    in.t = _t + 1.0;
    const Corrector::Outcome out = c.step(in);
    EXPECT_TRUE(out.sampleAccepted);
    EXPECT_FALSE(out.writeKv);
    EXPECT_DOUBLE_EQ(integrator::getCoefVybeg(), 1.0);
}

TEST_F(CorrectorRun, RunLogHasLinesOnlyAboveItsSpeedUnderAutomaticDriving) {
    Corrector c;
    int n = 0;
    for (const double v : {kmh(50), kmh(45), kmh(39), kmh(39), kmh(50)}) {
        Corrector::Inputs in = coasting();
        in.runLogMode = true;
        in.automatic = true;
        in.v = v;
        in.runLine = "line" + std::to_string(++n) + "\n";
        c.step(in);
    }
    const std::string log = contentOf("bin/r_calc.log");
    const std::size_t header = log.find("a_real");
    ASSERT_NE(header, std::string::npos) << log;
    EXPECT_EQ(log.substr(log.find('\n', header) + 1), "line1\nline2\n\nline5\n") << "one empty line after the pause";
}

// The logs deleted from the service menu while the corrector writes them: each goes on in a file that begins as a new
// one does, under its date line and header, not with a bare data line.
TEST_F(CorrectorRun, LogsDeletedWhileWrittenBeginAnewUnderTheirHeaders) {
    Corrector c;
    runStep(c, "line1\n");
    const std::string run = contentOf("bin/r_calc.log");
    const std::string runHead = run.substr(0, run.find("line1"));
    ASSERT_NE(runHead.find("a_real"), std::string::npos) << run;
    c.setLogging(true);
    ASSERT_TRUE(c.addBrakeSample(1.2));
    const std::string correction = contentOf("bin/correct.log");
    const std::string correctionHead = correction.substr(0, correction.find("Kb") + 3);
    ASSERT_NE(correctionHead.find("Vr-Vc"), std::string::npos) << correction;

    for (const char* name : {"r_calc.log", "correct.log"}) ASSERT_TRUE(std::filesystem::remove(programDir() / name));
    runStep(c, "line2\n");
    EXPECT_EQ(contentOf("bin/r_calc.log"), runHead + "line2\n");
    ASSERT_TRUE(c.addBrakeSample(1.1));
    const std::string again = contentOf("bin/correct.log");
    EXPECT_EQ(again.substr(0, correctionHead.size()), correctionHead) << again;
    EXPECT_EQ(std::ranges::count(again, '\n'), 3) << "the date line, the header and one data line: " << again;
}

/// The corrector's logs as the table below writes them, and the events that write them.
class CorrectorLogs : public CorrectorRun {
protected:
    void removeLogs() const {
        for (const char* name : {"r_calc.log", "correct.log"}) std::filesystem::remove(programDir() / name);
    }

    /// One word for each line of the log `name`: "D" the date line, "H" a header, "_" an empty line, a run line or a
    /// line "old" as it stands, "c" any other line (a correction line).
    std::string words(const char* name) const {
        const std::string text = contentOf(std::filesystem::path("bin") / name);
        std::string out;
        std::size_t at = 0;
        for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = text.substr(at, end - at);
            const bool date = !line.empty() && line.find_first_not_of("0123456789.") == std::string::npos &&
                              std::ranges::count(line, '.') == 2;
            const bool header = line.find("a_real") != std::string::npos || line.find("Vr-Vc") != std::string::npos;
            const bool runLine = line.starts_with("R") || line == "old";
            out += std::string(out.empty() ? "" : " ") + (date           ? "D"
                                                          : header       ? "H"
                                                          : line.empty() ? "_"
                                                          : runLine      ? line
                                                                         : "c");
        }
        EXPECT_EQ(at, text.size()) << name << " ends in an open line: " << text;
        return out;
    }

    /// Plays `events` on `corrector`: R a step that writes a run line while the logging is on, M one that writes it for
    /// the user interface's mode with the logging off, S a step that cannot (the train stands), L and O the logging
    /// switched on and off, D the logs deleted. The run lines are numbered R1, R2, … as they come.
    void play(Corrector& corrector, std::string_view events) const {
        int lines = 0;
        for (const char e : events) {
            Corrector::Inputs in = coasting();
            in.automatic = true;
            switch (e) {
                case 'M':
                    in.runLogMode = true;
                    [[fallthrough]];
                case 'R':
                    in.v = kmh(50);
                    in.runLine = "R" + std::to_string(++lines) + "\n";
                    corrector.step(in);
                    break;
                case 'S':
                    in.v = 0.0;
                    corrector.step(in);
                    break;
                case 'L':
                    corrector.setLogging(true);
                    break;
                case 'O':
                    corrector.setLogging(false);
                    break;
                case 'D':
                    removeLogs();
                    break;
            }
        }
    }
};

// However it comes to begin a run log (a fresh start, the logs deleted, the logging switched on, the first run line,
// in any order), the log begins with its date line and one header. The events and the words of the logs' contents
// are those of `CorrectorLogs`; "old" is a file left by an earlier run.
TEST_F(CorrectorLogs, ALogBegunAnewOpensWithItsDateLineAndOneHeaderWhateverComesFirst) {
    struct Case {
        bool oldFiles;
        const char* events;
        const char* run;         // r_calc.log
        const char* correction;  // correct.log
    };
    const Case cases[] = {
        // A fresh start.
        {false, "M", "D H R1", ""},
        {true, "M", "old D H R1", "old"},
        {false, "LR", "D H R1", "D H c"},
        {true, "LR", "old D H R1", "old D H c"},
        {false, "LSR", "D H _ R1", "D H c"},
        // A switch-on in a log that goes on marks it with a header.
        {false, "LROLR", "D H R1 H R2", "D H c D H c"},
        // Deleted with the logging off, switched on later: the first run line comes in a log that the switch-on began.
        {false, "LRODLR", "D H R2", "D H c"},
        {false, "LRODLSSR", "D H _ R2", "D H c"},
        {false, "LRODRLR", "D H R3", "D H c"},
        // Deleted with the logging on.
        {false, "LRDR", "D H R2", ""},
        {false, "LRDSR", "D H _ R2", ""},
        {false, "LRDOLR", "D H R2", "D H c"},
        {false, "LDR", "D H R1", ""},
        {false, "LDLR", "D H R1", "D H c"},
    };
    for (const Case& c : cases) {
        removeLogs();
        if (c.oldFiles)
            for (const char* name : {"r_calc.log", "correct.log"}) put(std::filesystem::path("bin") / name, "old\n");
        Corrector corrector;
        play(corrector, c.events);
        EXPECT_EQ(words("r_calc.log"), c.run) << c.events << (c.oldFiles ? " on old files" : "");
        EXPECT_EQ(words("correct.log"), c.correction) << c.events << (c.oldFiles ? " on old files" : "");
    }
}

TEST_F(CorrectorRun, BrakeSamplesAreKeptAsTheyCome) {
    Corrector c;
    EXPECT_TRUE(c.addBrakeSample(1.2));
    EXPECT_FALSE(c.addBrakeSample(-1.0));
    EXPECT_DOUBLE_EQ(c.brakeCoefEstimate(), 1.2);
    const std::string status = c.statusText();
    EXPECT_NE(status.find("120"), std::string::npos) << status;
    EXPECT_EQ(status.back(), '\0');
}

}  // namespace
