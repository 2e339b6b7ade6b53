// The regulator driving a simple train: 2000 t, eight motors, 20 kN of resistance, a locomotive whose current
// follows the set-point at 25 A/s. The train must start, reach the target and hold it without passing it.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/util/to_int.h"
#include "regulator_rig.h"

namespace condevs {
namespace {

using test::kmh;

struct Train {
    double mass = 2000000.0;      // kg
    double resistance = 20000.0;  // N
    double current = 0.0;         // A per motor, as measured
};

// Runs the regulator for a time against the train on a line whose external force depends on the coordinate.
struct Trip {
    double top = 0;             // m/s
    double passedStartAt = -1;  // s
    double last = 0;            // m/s
    std::vector<TR_out> outputs;
    std::vector<std::string> journal;
};

Trip drive(const std::function<double(double)>& lineForce, double target, double seconds, bool journalOn = true) {
    test::FakeInputs in;
    in.journalTakesLines = journalOn;
    trSettings().set(test::fileDefaults());
    TR_handle handle(in);
    Train train;
    in.mass = train.mass;
    in.force = [&](double x, double v) { return v > 0 ? lineForce(x) : 0.0; };
    constexpr double dt = 0.5;  // s, the traction device's pace while it regulates
    Trip run;
    for (int i = 0; i * dt < seconds; ++i) {
        const TR_out out = handle.regulate(lineForce(in.pos), 400000, target, -1);
        run.outputs.push_back(out);
        const double aim = out.code >= 2 ? out.OUT : 0.0;
        train.current += std::clamp(aim - train.current, -25.0 * dt, 25.0 * dt);
        const double traction = 8 * handle.regulator().OUTtoF(util::toInt<int>(train.current));
        double accel = (traction + (in.speed > 0 ? lineForce(in.pos) : 0.0)) / train.mass;
        if (in.speed <= 0 && accel < 0) accel = 0;
        in.speed = std::max(0.0, in.speed + accel * dt);
        in.accel = accel;
        in.pos += in.speed * dt;
        in.iarm = train.current;
        in.t += dt;
        run.top = std::max(run.top, in.speed);
        if (run.passedStartAt < 0 && in.speed > kmh(2)) run.passedStartAt = i * dt;
    }
    run.last = in.speed;
    run.journal = in.lines;
    return run;
}

TEST(TractionClosedLoop, StartsReachesAndHoldsTheTargetSpeed) {
    const Trip run = drive([](double) { return -20000.0; }, kmh(40), 1200);
    EXPECT_GT(run.passedStartAt, 0);
    EXPECT_LT(run.passedStartAt, 120);
    EXPECT_LE(run.top * 3.6, 40.5);          // never past the target by more than half a km/h
    EXPECT_NEAR(run.last * 3.6, 39.7, 0.7);  // inside the band counted as at the target
}

TEST(TractionClosedLoop, HoldsTheTargetWhenTheResistanceDrops) {
    // From 6 km on the line resists with a quarter of the force: the traction must come down in time.
    const Trip run = drive([](double x) { return x > 6000 ? -5000.0 : -20000.0; }, kmh(40), 1500);
    EXPECT_LE(run.top * 3.6, 41.0);
    EXPECT_NEAR(run.last * 3.6, 39.7, 0.7);
}

// A journal that takes no lines (switched off) gets none, not one formatted, and the regulation does not change.
TEST(TractionClosedLoop, AJournalThatTakesNoLinesGetsNoneAndTheRegulationIsTheSame) {
    const auto line = [](double x) { return x > 3000 ? -5000.0 : -20000.0; };
    const Trip on = drive(line, kmh(40), 600);
    const Trip off = drive(line, kmh(40), 600, false);
    EXPECT_EQ(on.outputs, off.outputs);
    EXPECT_GT(std::count_if(on.journal.begin(), on.journal.end(),
                            [](const std::string& l) { return l.starts_with("TR: curV="); }),
              100);
    EXPECT_TRUE(off.journal.empty());
}

}  // namespace
}  // namespace condevs
