// The regulator driving a simple train: 2000 t, eight motors, 20 kN of resistance, a locomotive whose current
// follows the set-point at 25 A/s. The train must start, reach the target and hold it without passing it.
#include <algorithm>

#include <gtest/gtest.h>

#include "regulator_rig.h"

namespace condevs {
namespace {

using test::kmh;

struct Train {
    double mass = 2000000.0;      // kg
    double resistance = 20000.0;  // N
    double current = 0.0;         // A per motor, as measured
};

TEST(TractionClosedLoop, StartsReachesAndHoldsTheTargetSpeed) {
    test::FakeInputs in;
    trSettings().set(test::fileDefaults());
    TR_handle handle(in);
    Train train;
    in.mass = train.mass;
    const double target = kmh(40);
    constexpr double dt = 0.5;  // s, the traction device's pace while it regulates
    double top = 0, passedStartAt = -1;
    for (int i = 0; i < 2400; ++i) {
        in.force = [&](double, double v) { return v > 0 ? -train.resistance : 0.0; };
        const TR_out out = handle.regulate(-train.resistance, 400000, target, -1);
        const double aim = out.code >= 2 ? out.OUT : 0.0;
        train.current += std::clamp(aim - train.current, -25.0 * dt, 25.0 * dt);
        const double traction = 8 * handle.regulator().OUTtoF(int(train.current));
        double accel = (traction - (in.speed > 0 ? train.resistance : 0.0)) / train.mass;
        if (in.speed <= 0 && accel < 0) accel = 0;
        in.speed = std::max(0.0, in.speed + accel * dt);
        in.accel = accel;
        in.pos += in.speed * dt;
        in.iarm = train.current;
        in.t += dt;
        top = std::max(top, in.speed);
        if (passedStartAt < 0 && in.speed > kmh(2)) passedStartAt = i * dt;
    }
    EXPECT_GT(passedStartAt, 0);
    EXPECT_LT(passedStartAt, 120);
    EXPECT_LE(top * 3.6, 40.5);              // never past the target by more than half a km/h
    EXPECT_NEAR(in.speed * 3.6, 39.7, 0.7);  // inside the band counted as at the target
}

}  // namespace
}  // namespace condevs
