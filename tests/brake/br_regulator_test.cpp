// The brake force regulator's settings, resets, data of a step, hold-off timers and answer, over measurements that
// the test sets.
#include "brake/regulator/br_regulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "condevs/regulator/motor_tables.h"
#include "condevs/regulator/traction_regulator_settings.h"
#include "kernel/settings/ini_file.h"

namespace {

using brake::BR_out;
using brake::BR_regulator2ZI5D;

// Turns km/h into the m/s that the regulator reads and keeps: 60 km/h goes in as 16.67, and the
// tests multiply by 3.6 to get back.
double kmh(double value) {
    return value / 3.6;
}

// The regulator's whole surroundings as plain fields. Nothing moves on its own: a test advances
// `t` and changes the measurements between calls, and the regulator reads the new values at its
// next call.
struct FakeInputs final : brake::BrInputs {
    // Seconds, m/s, amperes and kilograms: the default train is 3000 t. The clock stands still
    // until a test adds to `t`, so two calls without that fall within one regulating period.
    double t = 600.0, speed = 0.0, iarm = 0.0, ifld = 0.0, mass = 3000000.0;
    int sections = 2;
    bool spin = false;
    double forceSum = 0.0;
    bool journalTakesLines = true;
    std::vector<std::string> lines;

    double a() override { return 0.0; }
    double x() override { return 1000.0; }
    bool isWheelspin() override { return spin; }
    // Ignores both arguments, so the force on the train is the same at every place and speed a
    // forecast asks about.
    double trainForceSum(double, double) override { return forceSum; }
    bool isCheckWheelspin() override { return true; }
    std::array<int, 4> exchangeStatus() override { return {}; }

    double now() override { return t; }
    double v() override { return speed; }
    double armatureMean() override { return iarm; }
    double field() override { return ifld; }
    double trainMass() override { return mass; }
    double locoWeight() override { return sections * 96000.0; }
    int locoSections() override { return sections; }
    bool journalOn() override { return journalTakesLines; }
    void journal(std::string_view line) override { lines.emplace_back(line); }

    // Matches only the start of a line, so a test can leave out the numbers that follow the fixed
    // words.
    long count(std::string_view prefix) const {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
    }
};

class BrRegulator : public ::testing::Test {
protected:
    // The traction settings are shared by the whole process, and one test below stores its own
    // mass correction in them. Reading an empty file before each test starts it from the file
    // defaults.
    void SetUp() override {
        CIniFile empty("test.ini");
        empty.parse("");
        condevs::trSettings().read(empty, {25, 25, 25, 200, 0}, 2);
    }
    // Declared before `reg`, which is built on it: members are constructed in order of declaration
    // and destroyed in reverse, so the inputs outlive the regulator.
    FakeInputs in;
    BR_regulator2ZI5D reg{in};
};

TEST_F(BrRegulator, CurrentLimitsBySectionsAndSpeed) {
    // With three sections the armature limit climbs from 625 A at 63 km/h to 700 A at 80 km/h, 75
    // A over 17 km/h, and the fraction is dropped. The rows at 63 and 80 pin the ends of that
    // slope; 63 itself still has the higher field limit. With two sections the limits are the same
    // at 30 and 120 km/h.
    const struct {
        int sections;
        double speed;  // km/h
        int maxIa, maxIb;
    } cases[] = {
        {3, 70.0, 655, 650},  // 625 + 7 × 75 / 17 = 655.9
        {3, 63.0, 625, 850}, {3, 80.0, 700, 650},  {3, 90.0, 700, 650},
        {2, 30.0, 970, 850}, {2, 120.0, 970, 850}, {4, 70.0, 500, 850},
    };
    for (const auto& c : cases) {
        in.sections = c.sections, in.speed = kmh(c.speed), in.iarm = 300, in.ifld = 400;
        reg.reset();
        reg.get_data();
        EXPECT_EQ(reg.maxIa, c.maxIa) << c.sections << " sections at " << c.speed << " km/h";
        EXPECT_EQ(reg.maxIb, c.maxIb) << c.sections << " sections at " << c.speed << " km/h";
        // The force limit is per motor: 500 kN shared out, less 200 N. Two sections have 8 motors,
        // which gives 62500 - 200 = 62300 N. The next check keeps it within what the two current
        // limits can produce.
        EXPECT_LE(reg.maxF, static_cast<int>(500000.0 / reg.nMover) - 200);
        EXPECT_LE(reg.maxF, reg.forceOf(c.maxIa, c.maxIb));
    }
}

TEST_F(BrRegulator, FirstStepRunsTheFullResetAndStartsFromTheMeasuredCurrents) {
    // A negative `FminRR` marks a regulator that has not been reset. The first `get_data()` finds
    // it, writes one journal line and does the reset itself instead of failing.
    EXPECT_LT(reg.FminRR, 0) << "no full reset before the first step";
    in.iarm = 100, in.ifld = 400, in.speed = kmh(60.0);
    EXPECT_TRUE(reg.get_data());
    EXPECT_EQ(in.count("BR: get_data NO reset ERROR"), 1);
    EXPECT_EQ(reg.FminRR, reg.forceOf(150, 150));
    EXPECT_EQ(reg.curIa, 100);
    EXPECT_EQ(reg.Ia, 150) << "raised to the lowest armature current";
    EXPECT_EQ(reg.Ib, 400);
    EXPECT_EQ(reg.setF, reg.forceOf(150, 400));
    // The gain in force from one 25 A armature step at the present pair. It is taken from the
    // set-points, 150 and 400 A, and not from the measured 100 A.
    EXPECT_EQ(reg.ldF, reg.forceOf(175, 400) - reg.forceOf(150, 400));
    EXPECT_EQ(reg.ndF, reg.ldF * 5 * 2);

    // `curV` averages the last two readings, so a jump from 60 to 64 km/h shows as 62. A test that
    // needs an exact `curV` has to set it after `get_data()`.
    in.speed = kmh(64.0);
    reg.get_data();
    EXPECT_DOUBLE_EQ(reg.curV, kmh(62.0)) << "the mean of two speeds";
}

TEST_F(BrRegulator, ForceOfANonZeroPairIsAtLeastOne) {
    // The precondition of the case: the table's force for this pair is below 1 N and would become
    // 0 as an integer. `forceOf` lifts it to 1, so that 0 is left for a pair with a zero current.
    ASSERT_LT(condevs::IabtoF(1, 1), 1.0);
    EXPECT_EQ(reg.forceOf(1, 1), 1);
    EXPECT_EQ(reg.forceOf(0, 300), 0);
    EXPECT_EQ(reg.forceOf(400, 500), static_cast<int>(condevs::IabtoF(400, 500)));
}

TEST_F(BrRegulator, MassCorrectionAtOrAboveTheTrainMassIsIgnored) {
    auto tr = condevs::trSettings().get();
    // The correction is in tonnes, the train's mass in kilograms. Taking 999 t from a 500 t train
    // would leave a negative mass, so it is dropped; from 3000 t it leaves 2001 t, or 250125 kg
    // for each of 8 motors.
    tr.M_corr = 999;  // t
    // `tr` is a copy, so the change counts only once it is stored back.
    condevs::trSettings().set(tr);
    in.mass = 500000.0, in.sections = 2;
    reg.reset();
    EXPECT_DOUBLE_EQ(reg.MperMover, 500000.0 / 8);
    in.mass = 3000000.0;
    reg.reset();
    EXPECT_DOUBLE_EQ(reg.MperMover, (3000000.0 - 999000.0) / 8);
}

TEST_F(BrRegulator, PeriodsOfAForecastHoldOff) {
    reg.reset();
    // A time is rounded up to whole periods of 0.5 s, so 0.51 s takes two. 10 s is still accepted
    // as 20 periods; anything longer, as 10.01 s, is reported in the journal and replaced by 4.
    const std::pair<double, int> cases[] = {{0.5, 1}, {0.51, 2}, {3.0, 6}, {10.0, 20}, {10.01, 4}};
    for (const auto& [t, periods] : cases) EXPECT_EQ(reg.get_time_count(t), periods) << t << " s";
    EXPECT_EQ(in.count("BR: get_time_count ERR t=10.01 AperS=50.00 SET count=4"), 1);
}

TEST_F(BrRegulator, HoldOffAfterACurrentChangeAndBetweenSteps) {
    reg.reset();
    EXPECT_EQ(reg.checkStopTimes(), 0) << "the first step is not held off";
    in.t += 0.3;
    EXPECT_EQ(reg.checkStopTimes(), 2) << "within the 0.5 s period";
    EXPECT_EQ(reg.code, BR_out::HeldOff);
    in.t += 0.2;
    EXPECT_EQ(reg.checkStopTimes(), 0) << "a full period after the last step";

    // At 0.3 s both the period and the hold-off of the current change are still running; the
    // answer 3 shows that the current change is reported first.
    reg.SWS(25);  // 25 A at 50 A/s
    in.t += 0.3;
    EXPECT_EQ(reg.checkStopTimes(), 3);
    in.t += 0.2;
    EXPECT_EQ(reg.checkStopTimes(), 0);
    // A 50 A change alone would hold off for 1 s. The step allowed after only 0.5 s therefore
    // proves that `SWS(0)` cleared it.
    reg.SWS(50);
    reg.SWS(0);
    in.t += 0.5;
    EXPECT_EQ(reg.checkStopTimes(), 0) << "SWS(0) clears the hold-off";
    reg.SWS(-5);
    EXPECT_EQ(in.count("BR: SWS dI < 0 ERR"), 1);
    EXPECT_EQ(reg.stopT_1, 0.0);
}

TEST_F(BrRegulator, StepsPacedAtHalfASecondAreNeverHeldOff) {
    reg.reset();
    // The pause equals the period exactly, and 600 and 0.5 have no rounding error in binary, so
    // the comparison has to let an equal time through. A strict one would hold off every second
    // call.
    for (int k = 0; k < 40; ++k, in.t += 0.5) EXPECT_EQ(reg.checkStopTimes(), 0) << "step " << k;
}

TEST_F(BrRegulator, ResultCarriesTheSetPointsAndRefusesWithoutMotors) {
    in.iarm = 300, in.ifld = 400;
    reg.reset();
    reg.get_data();
    EXPECT_EQ(reg.result(), (BR_out{300.0, 400.0, BR_out::Regulated}));
    // While held off, the answer still carries the last set-points; only the code tells the caller
    // that no step was made.
    reg.code = BR_out::HeldOff;
    EXPECT_EQ(reg.result(), (BR_out{300.0, 400.0, BR_out::HeldOff}));

    in.sections = 0;
    reg.reset();
    for (int k = 0; k < 15; ++k) EXPECT_EQ(reg.result().code, BR_out::Off);
    EXPECT_EQ(in.count("BR: nMover = 0 ERR"), 10) << "written at most ten times";
}

TEST_F(BrRegulator, SettingsOrderOfTheEditorAndOfTheFile) {
    CIniFile ini("test.ini");
    ini.parse("[reg_breaking]\r\nF_corrP = 7\r\nF_corrM = 2\r\nT_corrP = 3\r\nT_corrM = 9\r\nmax_A = 0.2\r\n");
    reg.readSettings(ini);
    EXPECT_EQ(in.count("BR RD: corrFp=7 corrFm=2 corrTp=3 corrTm=9 max_A=0.20"), 1);
    int values[4];
    double maxA = 0.0;
    // The array has the T pair first, the file's journal line the F pair. Four different values
    // make a swapped pair visible: F 7, 2 and T 3, 9 come out as 3, 9, 7, 2.
    BR_regulator2ZI5D::getParams(values, maxA);
    EXPECT_EQ(std::vector<int>(values, values + 4), (std::vector<int>{3, 9, 7, 2}));
    EXPECT_DOUBLE_EQ(maxA, 0.2);

    const int edited[4] = {1, 4, 10, 5};
    // The parameters belong to the class and not to one regulator: `reg` writes out what was set
    // here without being named.
    BR_regulator2ZI5D::setParams(edited, 0.12);
    CIniFile out("out.ini");
    reg.writeSettings(out);
    EXPECT_EQ(in.count("BR WR: corrFp=10 corrFm=5 corrTp=1 corrTm=4 max_A=0.12"), 1);
    EXPECT_EQ(out.getInt("reg_breaking", "T_corrM", 0), 4);
    EXPECT_EQ(out.getInt("reg_breaking", "F_corrP", 0), 10);
    reg.reset();
    reg.get_data();
    EXPECT_EQ(reg.corF, 5000);
}

/// The regulator after a first step from the measured pair.
void startFrom(FakeInputs& in, BR_regulator2ZI5D& reg, int Ia, int Ib) {
    // The measured pair becomes the set-points, and `setF` their force. `get_data()` also
    // overwrites limits and speeds, so a test that sets those by hand must do it after this call.
    in.iarm = Ia, in.ifld = Ib, in.speed = kmh(60.0);
    reg.reset();
    reg.get_data();
}

TEST_F(BrRegulator, OneStepOfOneCurrent) {
    startFrom(in, reg, 400, 300);
    reg.count = 5;
    // A target of -1 means no target: one coarse step is made and its own force counts as reached.
    EXPECT_EQ(reg.incF(0, -1), BR_regulator2ZI5D::Reached) << "a step without a target reaches its own force";
    EXPECT_EQ(reg.Ia, 425) << "425 < 300 + 150: the armature moves";
    EXPECT_EQ(reg.Ib, 300);
    EXPECT_DOUBLE_EQ(reg.stopT_1, 0.5) << "25 A at 50 A/s";

    startFrom(in, reg, 450, 300);
    EXPECT_EQ(reg.incF(0, -1), BR_regulator2ZI5D::Reached);
    EXPECT_EQ(reg.Ia, 450) << "475 is not below 300 + 150";
    EXPECT_EQ(reg.Ib, 350) << "a field step of 50 A";
    EXPECT_DOUBLE_EQ(reg.stopT_1, 1.0);

    startFrom(in, reg, 400, 300);
    // `delta` is the size of a lowering step: 400 - 40 = 360 A.
    reg.delta = 40;
    EXPECT_EQ(reg.decF(0, -1), BR_regulator2ZI5D::Reached);
    EXPECT_EQ(reg.dir, 0) << "a release";
    EXPECT_EQ(reg.Ia, 360) << "a full step at once";
}

TEST_F(BrRegulator, RaiseThatOvershootsEndsInOneAmpereSteps) {
    startFrom(in, reg, 400, 400);
    // A target just above one field step of 12 A: 50 and 25 A overshoot, then 1 A steps of the field.
    const int target = reg.forceOf(400, 410) + 1;
    // Guards the case against a change of the motor tables: the target lies 1 N above the force at
    // 410 A and below that at 411 A, so 410 is the only right end for a raise that may not
    // overshoot.
    ASSERT_LT(target, reg.forceOf(400, 411));
    EXPECT_EQ(reg.incF(0, target), BR_regulator2ZI5D::FineStepping);
    EXPECT_EQ(reg.Ia, 400) << "425 A overshoots as well? then the armature would move";
    EXPECT_EQ(reg.Ib, 410);
    EXPECT_LE(reg.setF, target);
}

TEST_F(BrRegulator, FineLoweringGoesOnWithTheFieldOnceTheArmatureIsAtItsMinimum) {
    startFrom(in, reg, 152, 600);
    // A target that 2 A less armature current does not reach, but that 25 A less field current passes: the coarse
    // field steps fail, the armature comes down 1 A at a time to 150 A, then the field 1 A at a time.
    const int target = reg.forceOf(150, 597);
    // The three conditions force the path: a coarse 25 A field step goes too low, the armature at
    // its minimum of 150 A is still too high, and one ampere of field below 597 A is too low
    // again.
    ASSERT_LT(reg.forceOf(152, 575), target);
    ASSERT_GT(reg.forceOf(150, 600), target);
    ASSERT_LT(reg.forceOf(150, 596), target);
    EXPECT_EQ(reg.decF(0, target), BR_regulator2ZI5D::FineStepping);
    EXPECT_EQ(reg.Ia, 150);
    EXPECT_EQ(reg.Ib, 597);
    EXPECT_EQ(reg.setF, target);
    // The two currents change at the same time, so the hold-off is the larger change and not the
    // sum: 2 A of armature and 3 A of field give 0.06 s.
    EXPECT_DOUBLE_EQ(reg.stopT_1, 3 / 50.0) << "the larger count, 3 A of field, at 50 A/s";
}

TEST_F(BrRegulator, AtSixtyThreeKmhTheForceMovesBetweenTheCurrents) {
    // Falling below 63 km/h the armature limit drops to 625 A: the armature goes there and the field makes up the
    // force. Rising above it the field limit drops to 650 A and the armature makes up the force.
    const struct {
        double from, to;   // km/h
        int Ia, Ib;        // A, before
        int maxIa, maxIb;  // A, the new limits
        bool field;        // the field current makes up the force
    } cases[] = {{64.0, 62.0, 650, 500, 625, 850, true}, {63.5, 64.0, 500, 700, 629, 650, false}};
    in.sections = 3;
    for (const auto& c : cases) {
        startFrom(in, reg, c.Ia, c.Ib);
        reg.maxF = 1000000;  // no force limit in the way
        // Stands in for a crossing of 63 km/h between two readings, with the limits that belong to
        // the new speed. It has to follow `startFrom`, which would overwrite all four.
        reg.prevV = kmh(c.from), reg.curV = kmh(c.to), reg.maxIa = c.maxIa, reg.maxIb = c.maxIb;
        const int T = reg.setF;
        // The smallest current above the one before at which the pair's force reaches T.
        int n = (c.field ? c.Ib : c.Ia) + 1;
        while ((c.field ? reg.forceOf(c.maxIa, n) : reg.forceOf(n, c.maxIb)) < T) ++n;
        // If the rising current met its own limit first, the force could not be made up and the
        // expected `n` would mean nothing.
        ASSERT_LE(n, c.field ? c.maxIb : c.maxIa);
        EXPECT_EQ(reg.see_exchangeIaIb(), 1) << c.from << " to " << c.to << " km/h";
        EXPECT_EQ(reg.Ia, c.field ? c.maxIa : n);
        EXPECT_EQ(reg.Ib, c.field ? n : c.maxIb);
        EXPECT_GE(reg.setF, T);
        const int dropped = c.field ? c.Ia - c.maxIa : c.Ib - c.maxIb;
        const int raised = n - (c.field ? c.Ib : c.Ia);
        EXPECT_DOUBLE_EQ(reg.stopT_1, std::max(dropped, raised) / 100.0) << "the larger change at 100 A/s";
    }

    in.sections = 2;
    startFrom(in, reg, 650, 500);
    // The same crossing and the same lowered limit as in the first row, so only the number of
    // sections can be what stops the exchange.
    reg.prevV = kmh(64.0), reg.curV = kmh(62.0), reg.maxIa = 625;
    EXPECT_EQ(reg.see_exchangeIaIb(), 0) << "only a three-section locomotive";
    EXPECT_EQ(reg.Ia, 650);
}

TEST_F(BrRegulator, FittingToTheForceLimitLowersTheArmatureFirst) {
    // From the highest pair (970, 850) A: the armature comes down first, beyond 50 A the field.
    const struct {
        int Ia, Ib;  // A, the pair whose force is the limit
        int hold;    // A, the larger change
    } cases[] = {{940, 850, 30}, {920, 845, 50}};
    for (const auto& c : cases) {
        startFrom(in, reg, 400, 400);
        reg.maxIa = 970, reg.maxIb = 850;
        // The limit is the force of the expected pair itself, so the end of the search is known
        // beforehand.
        reg.maxF = reg.forceOf(c.Ia, c.Ib);
        // The pair one ampere before the expected one on the way down must still be over the
        // limit, or the search would stop early. For (920, 845) that is (920, 846), for (940, 850)
        // it is (941, 850).
        ASSERT_GT(c.Ib < 850 ? reg.forceOf(c.Ia, c.Ib + 1) : reg.forceOf(c.Ia + 1, c.Ib), reg.maxF);
        reg.MaxIforMaxF();
        EXPECT_EQ(reg.Ia, c.Ia);
        EXPECT_EQ(reg.Ib, c.Ib);
        EXPECT_DOUBLE_EQ(reg.stopT_1, c.hold / 50.0);
    }
}

TEST_F(BrRegulator, ForceModeConvergesOnTheTargetWithCurrentsThatFollow) {
    in.speed = kmh(60.0);
    const int total = 200000;  // N, the whole locomotive: 25 kN per motor
    BR_out out;
    for (int k = 0; k < 400; ++k) {
        out = reg.forceMode(0, total);
        in.iarm = out.Ia, in.ifld = out.Ib;  // the currents follow at once
        // One full period per call, or the regulator would answer that it is held off. The 400
        // calls make 200 s.
        in.t += 0.5;
        ASSERT_LE(reg.setF, reg.maxF) << "call " << k;
    }
    EXPECT_EQ(out.code, BR_out::Regulated);
    const int perMotor = total / 8;
    EXPECT_LE(reg.setF, perMotor);
    // The two neighbouring forces must add up to at least 50000 N, so at least one of them reaches
    // the 25000 N of a motor.
    EXPECT_GT(reg.forceOf(out.Ia + 1, out.Ib) + reg.forceOf(out.Ia, out.Ib + 1), 2 * perMotor - 1)
        << "one more ampere in either current reaches the target";
    // A negative `calcV0` tells that the force did not come from a search over speeds: -4 after
    // the force mode, -2 after a velocity call without a target speed.
    EXPECT_EQ(reg.calcV0, -4.0);
}

TEST_F(BrRegulator, WheelSlideHoldsASlideForceThenCountsDown) {
    in.speed = kmh(60.0), in.iarm = 500, in.ifld = 500;
    reg.forceMode(0, 400000);
    in.t += 0.5;
    // The slide force is 0.92 of what the measured currents give, whatever the set-points were at
    // that moment.
    const int slideFrom = reg.forceOf(500, 500);  // the measured currents
    const int setBefore = reg.setF;
    in.spin = true;
    reg.forceMode(0, 400000);
    EXPECT_EQ(reg.needF, static_cast<int>(slideFrom * 0.92)) << "uz_K of the file defaults";
    EXPECT_LT(reg.setF, setBefore);
    in.spin = false;
    int steps = 0;
    do {
        in.t += 1.0;
        reg.forceMode(0, 400000);
        ++steps;
    } while (reg.boksF != -100 && steps < 20);
    EXPECT_EQ(reg.boksF, -100);
    EXPECT_EQ(steps, 10) << "18000 / 2000 + 1 regulating steps";
}

TEST_F(BrRegulator, ForecastOfAForceChangeRestoresTheRegulatorAndIsCached) {
    startFrom(in, reg, 300, 300);
    // The forecast starts from `simIa` and `simIb`, not from the set-points. The pairs differ, 400
    // against 300 A, so that a forecast leaving its own currents in `Ia` would be seen.
    reg.simIa = 400, reg.simIb = 400;
    const int from = reg.forceOf(400, 400), to = reg.forceOf(500, 400);
    // Four armature steps of 25 A (below 1.5 × 400 A), each held off 0.5 s: four periods.
    EXPECT_DOUBLE_EQ(reg.see_time_Fp(from, to, reg.maxF, 0), 2.0);
    EXPECT_EQ(reg.simIa, 500);
    EXPECT_EQ(reg.simIb, 400);
    EXPECT_EQ(reg.Freach, to);
    EXPECT_EQ(reg.Ia, 300) << "the set-points are restored";
    EXPECT_EQ(reg.setF, reg.forceOf(300, 300));
    EXPECT_EQ(reg.stopT_1, 0.0);

    // Only the starting current is put back. A second run would move it to 500 A again, so finding
    // it at 400 A shows that the time came from the cache.
    reg.simIa = 400;
    EXPECT_DOUBLE_EQ(reg.see_time_Fp(from, to, reg.maxF, 0), 2.0);
    EXPECT_EQ(reg.simIa, 400) << "the cached answer steps nothing";

    reg.simIa = 500, reg.simIb = 400;
    EXPECT_DOUBLE_EQ(reg.see_time_Fm(to, from, 0), 2.0);
    EXPECT_EQ(reg.simIa, 400);
}

TEST_F(BrRegulator, ForceSearchShortcuts) {
    startFrom(in, reg, 400, 400);
    reg.mFa = 20000.4, reg.in_V0 = kmh(50.0);
    // A value planted by the test: a search would replace it, so finding it unchanged shows that
    // the shortcut was taken.
    reg.calcV0 = -1.0;
    EXPECT_EQ(reg.get_need_F(4 + 2 + 1), 20000) << "equal band: the holding force";
    EXPECT_EQ(reg.calcV0, -1.0) << "no search";
    reg.mFa = reg.minF - 100.0;
    EXPECT_EQ(reg.get_need_F(8), reg.minF) << "below the target with the holding force under the floor";
    EXPECT_EQ(reg.calcV0, -1.0);
}

TEST_F(BrRegulator, VelocityModeTargetsAndZeroTarget) {
    in.speed = kmh(40.0), in.iarm = 400, in.ifld = 400;
    reg.velocityMode(80000, kmh(10.0), 400000, 0);
    EXPECT_NEAR(reg.in_V0 * 3.6, 9.7, 1e-9) << "0.3 km/h below the target";
    in.t += 0.5;
    // Lowered by 0.3 km/h this target would be negative, -0.1 km/h, so it is used as it is.
    reg.velocityMode(80000, kmh(0.2), 400000, 0);
    EXPECT_NEAR(reg.in_V0 * 3.6, 0.2, 1e-9) << "a target of 0.3 km/h or less is not lowered";

    in.t += 0.5;
    reg.velocityMode(80000, 0.0, 0, 0);
    EXPECT_EQ(reg.needF, reg.curF) << "no target but a force sum: the present force is held";
    EXPECT_EQ(reg.calcV0, -2.0);

    in.t += 0.5;
    // An ordinary call between the two zero targets raises the set force from the held one, so
    // that the last call has something to lower.
    reg.velocityMode(0, kmh(20.0), 400000, 0);
    in.t += 0.5;
    const int setBefore = reg.setF;
    reg.velocityMode(0, 0.0, 0, 0);
    EXPECT_EQ(reg.needF, reg.minF) << "zero target: down to the least force";
    // `needF` is the goal and `setF` follows it in steps, so after one call it only has to be
    // lower, not yet at the least force.
    EXPECT_LT(reg.setF, setBefore);
}

TEST_F(BrRegulator, VelocityModeBringsADescendingTrainToItsTargetSpeed) {
    // A train of 2000 t pushed downhill by 160 kN; the locomotive's currents follow the set-points at once.
    const double mass = 2000000.0, push = 160000.0;
    in.mass = mass, in.forceSum = push;
    in.speed = kmh(60.0), in.iarm = 150, in.ifld = 150;
    double v = in.speed, x = 0.0;
    double maxV = 0.0;
    for (int k = 0; k < 1200; ++k) {  // 10 min in 0.5 s calls
        const BR_out out = reg.velocityMode(static_cast<int>(push), kmh(50.0), 400000, 0);
        in.iarm = out.Ia, in.ifld = out.Ib;
        const double brake = 8.0 * reg.forceOf(static_cast<int>(out.Ia), static_cast<int>(out.Ib));
        // Unbraked, the train gains 160000 / 2000000 = 0.08 m/s². It keeps its speed when each of
        // the 8 motors brakes with 20000 N, which the last check expects within 500 N.
        const double a = (push - brake) / mass;
        v += a * 0.5, x += v * 0.5;
        in.speed = v, in.t += 0.5;
        // The first five minutes are left out, because the train starts at 60 km/h, above the
        // target, and has to be slowed first.
        if (k > 600) maxV = std::max(maxV, v);
    }
    EXPECT_NEAR(v * 3.6, 50.0 - 0.3, 1.5) << "settles near the target less 0.3 km/h";
    EXPECT_LT(maxV * 3.6, 51.5) << "and stays there";
    EXPECT_NEAR(8.0 * reg.setF, push, 8.0 * 500) << "holding the train's own force";
}

// A journal that takes no lines (switched off) gets none, not one formatted, and the regulation does not change.
TEST_F(BrRegulator, AJournalThatTakesNoLinesGetsNoneAndTheRegulationIsTheSame) {
    // Each run has its own inputs and regulator. The currents and the speed feed back into the
    // next call, so a difference in one step would spread through the rest of the 240 answers.
    const auto drive = [](bool journalOn) {
        FakeInputs inputs;
        inputs.journalTakesLines = journalOn;
        BR_regulator2ZI5D regulator{inputs};
        inputs.mass = 2000000.0, inputs.forceSum = 160000.0;
        inputs.speed = kmh(60.0), inputs.iarm = 150, inputs.ifld = 150;
        std::vector<BR_out> outputs;
        for (int k = 0; k < 240; ++k) {  // 2 min in 0.5 s calls, the target lowered after one
            const BR_out out = regulator.velocityMode(160000, kmh(k < 120 ? 50.0 : 40.0), 400000, 0);
            outputs.push_back(out);
            inputs.iarm = out.Ia, inputs.ifld = out.Ib;
            const double brake = 8.0 * regulator.forceOf(static_cast<int>(out.Ia), static_cast<int>(out.Ib));
            inputs.speed += (160000.0 - brake) / inputs.mass * 0.5;
            inputs.t += 0.5;
        }
        return std::pair{outputs, inputs};
    };
    const auto [withJournal, on] = drive(true);
    const auto [withoutJournal, off] = drive(false);
    EXPECT_EQ(withJournal, withoutJournal);
    // Without these two counts the comparison would also pass if neither run wrote anything.
    EXPECT_GT(on.count("BR: new_params"), 1);
    EXPECT_GT(on.count("BR: FST"), 100);
    EXPECT_TRUE(off.lines.empty());
}

}  // namespace
