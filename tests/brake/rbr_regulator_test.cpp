// The regenerative-brake regulator of the regeneration service screen, over measurements that the test sets.
#include "brake/regulator/rbr_regulator.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brake/rbr_inputs.h"
#include "condevs/regulator/motor_tables.h"
#include "support/fixture.h"

namespace {

using brake::RBR_regulator;
using brake::RbrOut;
using brake::RbrSettings;
using brake::RbrState;
namespace Flags = brake::RbrFlags;

// The regulator takes speeds in m/s while the cases are given in km/h: 36 becomes 10.
double kmh(double value) {
    return value / 3.6;
}

using FakeInputs = kelvo::test::FakeRbrInputs;

// Nothing here runs by itself: a test sets the measurements in the fake inputs, moves the time
// forward and calls the regulator, which reads them at that moment.
class RbrRegulator : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        in.dir = directory().string();
    }
    /// A regulator whose first reset builds its tables with these settings.
    RBR_regulator& make(const RbrSettings& settings = {}) {
        // A new object each time, so set-points, speed history and timing of an earlier regulator
        // do not carry over; the inputs and their clock do. The settings must come before reset(),
        // which builds the tables from them.
        reg.emplace(in);
        reg->setSettings(settings);
        reg->reset();
        return *reg;
    }
    std::vector<std::string> fileLines(const char* name) const {
        std::ifstream file(directory() / name);
        std::vector<std::string> out;
        // A file that does not exist gives an empty list, because the first getline fails; callers
        // therefore check the size before they index.
        for (std::string line; std::getline(file, line);) out.push_back(line);
        return out;
    }
    /// One step half a second after the last.
    RbrOut step(double F, double Vt, double Fc, bool notDescent = false) {
        // 0.5 s is more than the 0.45 s the regulator demands between steps, so a call made
        // through this helper is not refused as too soon.
        in.t += 0.5;
        return reg->regulate(F, Vt, Fc, notDescent);
    }

    // Stands before the regulator so that it is destroyed after it; the regulator reads its
    // measurements from here.
    FakeInputs in;
    std::optional<RBR_regulator> reg;
};

TEST_F(RbrRegulator, DefaultsBuildNoTableAndSearchTheCurrents) {
    make();
    EXPECT_TRUE(reg->candidates().empty());
    EXPECT_FALSE(std::filesystem::exists(directory() / "seeF.txt"));
    EXPECT_FALSE(std::filesystem::exists(directory() / "listF.txt"));
    in.speed = kmh(51.0), in.iarm = 300, in.ifld = 400;
    const RbrOut out = step(20000.0, kmh(50.0), 8000.0);
    EXPECT_EQ(out.code, RbrOut::Regulated);
    // Packs both currents into one number, 300400 at the start. With currents below 1000 A a
    // change of either one changes it.
    EXPECT_NE(reg->setIa() * 1000 + reg->setIb(), 300 * 1000 + 400) << "the search moved a set-point";
}

TEST_F(RbrRegulator, FixedTableIsWrittenToListF) {
    make({.Flags = Flags::kFixedTable});
    const auto lines = fileLines("listF.txt");
    // 48 rows numbered 0 to 47, then the min and max lines.
    ASSERT_EQ(lines.size(), 50u);
    // dF is the gain over the row before: row 1 has 3471 − 2975 = 496. Row 0 has none before it
    // and shows its own force.
    EXPECT_EQ(lines[0], " 0 Ib=150 Ia=150 F= 2975 dF= 2975");
    EXPECT_EQ(lines[1], " 1 Ib=175 Ia=150 F= 3471 dF=  496");
    EXPECT_EQ(lines[47], "47 Ib=850 Ia=625 F=40157 dF=  273");
    EXPECT_EQ(lines[48], "min Ib=150 Ia=150 F= 2975");
    EXPECT_EQ(lines[49], "max Ib=850 Ia=625 F=40157");
    EXPECT_DOUBLE_EQ(reg->fmin(), 2975.0);
}

TEST_F(RbrRegulator, CandidateTableIsSortedWithinTheRatioAndTheForceLimit) {
    in.sections = 3;
    make({.Flags = 0});
    const auto& c = reg->candidates();
    ASSERT_GE(c.size(), 3u);
    // The table ends with a row of zeros as its end mark, which the loop below leaves out.
    const RBR_regulator::Row last = c.back();
    EXPECT_EQ(last.Ia, 0);
    EXPECT_EQ(last.Ib, 0);
    // The force limit per motor: three sections have 12 motors, so 500000 / 12 is about 41667 N.
    const double Fmax = 500000.0 / 12;
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        // The armature stays below one and a half times the field, in whole amperes: for Ib = 175
        // the half is 87, so Ia must be below 262.
        EXPECT_LT(c[i].Ia, c[i].Ib + c[i].Ib / 2) << i;
        EXPECT_LT(c[i].F, Fmax) << i;
        EXPECT_LE(c[i].Ia, 750) << "12 motors: armature up to 750 A";
        if (i > 0) {
            // Rows rise by force, and rows of equal force by field current.
            EXPECT_TRUE(c[i - 1].F < c[i].F || (c[i - 1].F == c[i].F && c[i - 1].Ib <= c[i].Ib)) << i;
        }
    }
    const auto lines = fileLines("seeF.txt");
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().starts_with("    Ib=150 Ia=150 F=")) << lines.front();
    EXPECT_TRUE(lines.back().starts_with("F_max=")) << lines.back();
}

TEST_F(RbrRegulator, StepsComeAtMostEveryFortyFiveHundredths) {
    make();
    in.speed = kmh(51.0), in.iarm = 300, in.ifld = 400;
    const RbrOut first = step(20000.0, kmh(50.0), 8000.0);
    in.t += 0.3;
    // A call that comes too soon returns the earlier set-points unchanged and does not restart the
    // wait. If it did, the next call, only 0.2 s later, would be refused too.
    const RbrOut early = reg->regulate(20000.0, kmh(50.0), 8000.0, false);
    EXPECT_EQ(early.code, RbrOut::TooSoon);
    EXPECT_EQ(early.setIa, first.setIa);
    EXPECT_EQ(early.setIb, first.setIb);
    in.t += 0.2;
    EXPECT_EQ(reg->regulate(20000.0, kmh(50.0), 8000.0, false).code, RbrOut::Regulated) << "0.5 s after the first";
}

TEST_F(RbrRegulator, RegulatedSpeedBelowTheTarget) {
    make();
    in.speed = kmh(5.0), in.iarm = 300, in.ifld = 400;
    // The regulator aims 1 km/h below the target. A target of 1 gives 0 and is refused, 0.5 gives
    // −0.5 and is raised to 0.5, and 111 gives 110, above the 109 km/h bound.
    EXPECT_EQ(step(20000.0, kmh(1.0), 0.0).code, RbrOut::NoRegulation) << "1 km/h less 1 km/h is no speed";
    EXPECT_EQ(step(20000.0, kmh(0.5), 0.0).code, RbrOut::Regulated) << "a negative speed becomes 0.5 km/h";
    EXPECT_EQ(step(20000.0, kmh(111.0), 0.0).code, RbrOut::NoRegulation) << "above 109 km/h";
    in.iarm = in.ifld = 0;
    EXPECT_EQ(step(100.0, kmh(50.0), 0.0).code, RbrOut::NoRegulation) << "limit below the smallest force";
}

TEST_F(RbrRegulator, CurrentLimitsBySpeedAndMotors) {
    const struct {
        int sections;
        double speed;  // km/h
        int IaLim, IbLim;
    } cases[] = {
        {3, 70.0, 655, 650},  // (70 − 63) × 75 / 17 + 625 = 655.9
        {3, 63.0, 625, 850}, {3, 80.0, 700, 650}, {3, 40.0, 625, 850}, {2, 100.0, 970, 850}, {4, 30.0, 500, 850},
    };
    for (const auto& c : cases) {
        in.sections = c.sections, in.speed = kmh(c.speed), in.iarm = 200, in.ifld = 300;
        make();
        // The limits depend on the measured speed, so they are read after a step has used it.
        step(20000.0, kmh(50.0), 0.0);
        EXPECT_EQ(reg->iaLimit(), c.IaLim) << c.sections << " sections at " << c.speed;
        EXPECT_EQ(reg->ibLimit(), c.IbLim) << c.sections << " sections at " << c.speed;
    }
}

TEST_F(RbrRegulator, ForceAboveTheLimitLowersTheArmatureInHalfSteps) {
    make();
    in.speed = kmh(50.0), in.iarm = 500, in.ifld = 600;
    // The force limit is put 1500 N below what the measured pair gives, so the step has to cut the
    // current before it can regulate.
    const double F0 = condevs::IabtoF(500, 600) - 1500.0;
    const RbrOut out = step(F0, kmh(40.0), 0.0);
    EXPECT_EQ(out.code, RbrOut::Off);
    EXPECT_TRUE(out.changed) << "the lowered pair must be sent";
    EXPECT_EQ(out.setIb, 600.0);
    const int Ia = static_cast<int>(out.setIa);
    // Half of 25 in whole numbers is 12, so the armature has come down by a multiple of 12 A.
    EXPECT_EQ((500 - Ia) % 12, 0) << "half steps of 25 A";
    EXPECT_LT(condevs::IabtoF(Ia, 600), F0);
    // One half step higher would still reach the limit: the lowering stops at the first pair that
    // fits, with the field left at 600 A.
    EXPECT_GE(condevs::IabtoF(Ia + 12, 600), F0);
}

TEST_F(RbrRegulator, SetPointStepsWithRemainder) {
    for (const int flags : {0, Flags::kTwoRaisingSteps}) {
        make({.Flags = Flags::kFieldFirst | flags});
        reg->setSetPoints(400, 500);
        // A limit this high keeps the force from cutting any of the steps, so only the step
        // arithmetic is tested.
        reg->setForceLimit(1e9);
        // From 400 to 470 A is 70 = 2 × 25 + 20. One step is made at once, giving 425 with one
        // pending, or both with the flag, giving 450 with none pending. The 20 A wait as the
        // remainder.
        EXPECT_EQ(reg->stI(470, 0, 82), 1);
        EXPECT_EQ(reg->pendingIa(), flags ? 0 : 1);
        EXPECT_EQ(reg->remainderIa(), 20);
        EXPECT_EQ(reg->setIa(), flags ? 450 : 425);
        if (!flags) {
            // Without a new target the call goes on with what is pending, here the second 25 A
            // step.
            EXPECT_EQ(reg->stI(0, 0, 7), 1);
            EXPECT_EQ(reg->setIa(), 450);
        }
        // With the whole steps done, this call adds the remainder: 450 + 20 = 470. The field stays
        // at 500 throughout, since no target was given for it.
        EXPECT_EQ(reg->stI(0, 0, 7), 1);
        EXPECT_EQ(reg->setIa(), 470);
        EXPECT_EQ(reg->setIb(), 500);
        EXPECT_EQ(reg->stI(0, 0, 7), 0) << "nothing left";
    }
}

TEST_F(RbrRegulator, PublishedArmatureCurrentKeepsTheDriversLimit) {
    in.iarmMax = 800.0;
    make();
    in.iarm = 875, in.ifld = 800;
    step(1e9, kmh(50.0), 0.0);
    reg->setSetPoints(875, 800);
    reg->setForceLimit(1e9);
    // Asks for 900 A from 875; the result is cut to the driver's 800 A, below even the current now
    // flowing.
    reg->stI(900, 0, 82);
    EXPECT_EQ(reg->setIa(), 800);
    // The electric-brake log line of the published pair; it begins with the time of day, two digits each.
    ASSERT_FALSE(in.debugLines.empty());
    const std::string& line = in.debugLines.back();
    // iarm is the published, limited current and iarmf the measured one. The time comes from the
    // fake's 3600 s of day, and v = 49.0 is the 50 km/h target less 1.
    EXPECT_TRUE(
        line.starts_with("01:00:00 FV_regulator::regulate               iarm =  800 imax =  800 iarmf =  875 "
                         "ifld = "))
        << line;
    EXPECT_TRUE(line.ends_with(" ifldf =  800 v = 49.0 vf =  0.0 af =  0.00")) << line;
}

TEST_F(RbrRegulator, SpeedErrorStatesAndBrakeForce) {
    const double Fc = 120000.0;  // N, the train's own force
    const double mass = in.mass;
    const int motors = 8;
    const struct {
        double above;  // km/h above V0
        RbrState state;
        double Frbr;  // N per motor
    } cases[] = {
        {0.4, RbrState::Hold, Fc / motors},
        {-3.0, RbrState::Slow, Fc / motors - mass * 0.2 / motors},
        {3.0, RbrState::Fast, Fc / motors + mass * 0.2 / motors},
        {1.5, RbrState::SlightlyFast, Fc / motors + mass * 0.1 / motors},
        {-1.5, RbrState::SlightlySlow, Fc / motors - mass * 0.1 / motors},
    };
    for (const auto& c : cases) {
        // A new regulator for each case, because a step that follows Hold can compute its force
        // differently, as the next test shows.
        make();
        in.iarm = 300, in.ifld = 400;
        const double V0 = 50.0 - 1.0;
        in.speed = kmh(V0 + c.above);
        EXPECT_EQ(step(40000.0, kmh(50.0), Fc).code, RbrOut::Regulated);
        EXPECT_EQ(reg->lastState(), c.state) << c.above;
        EXPECT_NEAR(reg->brakeForce(), c.Frbr, 1e-6) << c.above;
    }
}

TEST_F(RbrRegulator, FineIncreaseAfterHoldAddsTwiceTheMeasuredAcceleration) {
    make();
    in.iarm = 300, in.ifld = 400;
    const double Fc = 80000.0, V0 = kmh(49.0);
    const double a = 0.02;  // m/s², over 0.5 s steps
    double v = V0 + kmh(0.1);
    // The speed grows by 0.01 m/s a step and after seven steps is still only about 0.3 km/h above
    // the regulated speed, inside the Hold band.
    for (int i = 0; i < 7; ++i, v += a * 0.5) {
        in.speed = v;
        step(40000.0, kmh(50.0), Fc);
        ASSERT_EQ(reg->lastState(), RbrState::Hold) << i;
    }
    // The acceleration comes from the oldest of the four samples, so the jump of this step does not enter it.
    in.speed = V0 + kmh(1.5);
    step(40000.0, kmh(50.0), Fc);
    EXPECT_EQ(reg->lastState(), RbrState::SlightlyFast);
    // 80000 / 8 = 10000 N, plus 2000000 × 2 × 0.02 = 80000 N, makes 90000 N.
    EXPECT_NEAR(reg->brakeForce(), Fc / 8 + in.mass * 2 * a, 1e-3);
}

TEST_F(RbrRegulator, ForceBelowTheTableTakesItsFirstRow) {
    make({.Flags = Flags::kFixedTable});
    // 0.2 km/h above the regulated 49 is Hold, and with no outside force the demand is 0 N, below
    // the table's smallest 2975 N.
    in.speed = kmh(49.2), in.iarm = 300, in.ifld = 400;
    EXPECT_EQ(step(40000.0, kmh(50.0), 0.0).code, RbrOut::Regulated);
    EXPECT_EQ(reg->lastState(), RbrState::Hold);
    EXPECT_DOUBLE_EQ(reg->brakeForce(), 2975.0);
    EXPECT_EQ(reg->setIa(), 275) << "one step from 300 towards row 0's 150 A";
    EXPECT_EQ(reg->setIb(), 375) << "and one step of the field";
}

TEST_F(RbrRegulator, UnusableInputsChangeNothing) {
    in.sections = 0;
    make();
    in.speed = kmh(51.0), in.iarm = 300, in.ifld = 400;
    EXPECT_EQ(step(20000.0, kmh(50.0), 8000.0).code, RbrOut::Off) << "no motors";

    in.sections = 2;
    // A smallest step of zero is not accepted; the setting reads 25 afterwards.
    make({.dIa_min = 0});
    EXPECT_EQ(reg->settings().dIa_min, 25);
    const RbrOut first = step(20000.0, kmh(50.0), 8000.0);
    // Half a second has passed, so the time is not what stops this call: the NaN alone makes it
    // return the earlier set-points.
    const RbrOut nan = step(20000.0, kmh(50.0), std::nan(""));
    EXPECT_EQ(nan.code, RbrOut::TooSoon) << "a force sum without value leaves the step out";
    EXPECT_EQ(nan.setIa, first.setIa);
    EXPECT_EQ(step(INFINITY, kmh(50.0), 8000.0).code, RbrOut::NoRegulation);
    EXPECT_EQ(step(20000.0, NAN, 8000.0).code, RbrOut::NoRegulation);
}

// The service screen's pace on a descent: a 2000 t train at 60 km/h, pushed by 100 kN, brought to 50 km/h, with
// currents that follow their set-points at 50 A/s. Every call of the screen's 0.5 s pace is a regulating step, and
// every current search ends within a hundred trial pairs.
TEST_F(RbrRegulator, OnADescentEveryCallOfTheScreensPaceRegulatesAndEverySearchEndsSoon) {
    constexpr double kPace = 0.5;       // s between the screen's calls
    constexpr double kTick = 0.1;       // s of the train's dynamics
    constexpr double kFollowRate = 50;  // A/s
    constexpr double kPush = 100000.0;  // N, the descent's force on the train
    // The journal has to be detailed, because the loop below counts searches and trial pairs from
    // its lines.
    make({.Flags = Flags::kFieldFirst | Flags::kLogDetail | Flags::kLogEntry});
    in.speed = kmh(60.0), in.iarm = 150, in.ifld = 300;
    const auto follow = [](double& current, double set, double dt) {
        // At 50 A/s a current moves at most 5 A in a 0.1 s tick, so 25 A between two calls, and
        // the clamp lets it settle on the set-point without overshoot.
        current += std::clamp(set - current, -kFollowRate * dt, kFollowRate * dt);
    };
    int calls = 0, regulated = 0;
    std::vector<int> trials;  // of each search
    for (double waited = 0.0; waited < 300.0; waited += kPace) {
        // Marks where this step's lines begin, so that earlier searches are not counted again.
        const std::size_t seen = in.lines.size();
        ++calls;
        if (step(25000.0, kmh(50.0), kPush).code == RbrOut::Regulated) ++regulated;
        for (std::size_t i = seen; i < in.lines.size(); ++i) {
            if (in.lines[i].starts_with("RBR: see_target_FV(")) trials.push_back(0);
            // The character after "FV" separates the two kinds of line: a bracket opens a search,
            // an underscore is one trial pair within it. Trials before the first search are
            // skipped, as there is no counter for them yet.
            if (in.lines[i].starts_with("RBR: see_target_FV_") && !trials.empty()) ++trials.back();
        }
        // Five ticks of 0.1 s fill the 0.5 s up to the next call.
        for (int n = 0; n < 5; ++n) {
            follow(in.iarm, reg->setIa(), kTick);
            follow(in.ifld, reg->setIb(), kTick);
            // The table function gives the force of one motor, hence the factor. With no braking
            // the push alone would speed the train up by 100000 / 2000000 = 0.05 m/s².
            const double brake = condevs::IabtoF(in.iarm, in.ifld) * reg->motors();
            in.accel = (kPush - brake) / in.mass;
            in.speed = std::max(0.0, in.speed + in.accel * kTick);
        }
    }
    // Must hold before the maximum is taken, as an empty list has none. It also fails the test if
    // the journal wording changes and nothing is counted any more.
    ASSERT_FALSE(trials.empty());
    const int most = *std::max_element(trials.begin(), trials.end());
    std::cout << regulated << " of " << calls << " calls regulated; " << trials.size() << " current searches, at most "
              << most << " trial pairs in one; speed " << in.speed * 3.6 << " km/h\n";
    EXPECT_EQ(regulated, calls);
    EXPECT_LE(most, 100);
    EXPECT_NEAR(in.speed * 3.6, 49.0, 1.0) << "held at the regulated speed, 1 km/h below the target";
}

}  // namespace
