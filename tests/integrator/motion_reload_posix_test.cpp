// Routes change while other threads forecast and ask the curves (run under ThreadSanitizer and AddressSanitizer).
#include <atomic>

#include <gtest/gtest.h>

#include "integrator/motion/motion.h"
#include "motion_route.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace {

using namespace integrator;
using kelvo::test::kmh;
using kelvo::test::kRouteShift;

// Runs two forecasting threads and one that recomputes the curves while the main thread keeps
// replacing the route and at times destroys the integrator. The threads share a stop flag and a
// counter of answers, which also varies the place and the brake coefficient. A last load then
// checks that the model still works.
class MotionReload : public kelvo::test::MotionRouteFixture {};

TEST_F(MotionReload, ForecastsRunCleanWhileRoutesAreReplaced) {
    setTrain();
    loadRoute(10000, {{0, 0}}, {{0, 10000, kmh(80)}});
    std::atomic<bool> stop{false};
    std::atomic<long> answered{0};
    const auto forecast = [&] {
        while (!stop.load()) {
            const double x = kRouteShift + static_cast<double>(answered.load() % 8000);
            ProbegTask task(x, 15.0, probeg_forward);
            task.setDT(60.0);
            const ProbegResult r = probeg(task, ProbegForceSource(70000.0, 0.0, 100.0, true), probeg_lim_brake);
            const double sum =
                r.end.v + getVelLimBrake(x) + getVelLimVybeg(x) + getMinVel(x).v + trainAccelSum(x, 10, false);
            setCoefBrake(1.0 + (answered.load() % 10) * 0.01);
            // A NaN sum fails this comparison and is not counted as an answer.
            if (sum >= 0.0) ++answered;
        }
    };
    const auto recompute = [&] {
        while (!stop.load()) {
            restructVlims(kRouteShift, kRouteShift + 20000);
            platform::sleepMs(1);
        }
    };
    platform::Thread threads[3];
    threads[0].start(forecast, {.name = "forecast1"});
    threads[1].start(forecast, {.name = "forecast2"});
    threads[2].start(recompute, {.name = "curves"});
    // Makes at least 20 reloads and goes on, up to 200, until 100 answers have come.
    for (int i = 0; i < 20 || (answered.load() < 100 && i < 200); ++i) {
        loadRoute(10000 + (i % 3) * 1000, {{0, 100 * (i % 3)}}, {{0, 4000, kmh(80)}, {4000, 5000, kmh(40)}});
        if (i % 5 == 0) destroy();
    }
    stop = true;
    // The threads hold references to locals of this test, so they must end before it returns.
    for (auto& t : threads) EXPECT_TRUE(t.join(20000));
    EXPECT_GT(answered.load(), 0);
    loadRoute(10000, {{0, 0}}, {{0, 4000, kmh(80)}, {4000, 5000, kmh(40)}});
    EXPECT_TRUE(isConstructed());
    EXPECT_NEAR(getVelLimBrake(kRouteShift + 4000), kmh(40), 1e-9);
}

}  // namespace
