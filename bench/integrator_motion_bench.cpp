// The motion model on generated routes (a profile chunk every 100 m, a limit every 2 km alternating 60 and 80 km/h):
// a coasting forecast over 5, 10 and 20 km (aim: 20 km under 200 µs) and the rebuild of the speed curves over 25, 50
// and 100 km (aim: 100 km under 20 ms). Both should grow linearly with the distance.
#include <memory>

#include <benchmark/benchmark.h>

#include "facades/integrator.h"
#include "integrator/motion/motion.h"
#include "integrator/train/train.h"
#include "storage/current/route_db.h"

namespace {

using namespace storage;

constexpr double kShift = 3500.0;  // m: where the loaded route begins in the current one

void loadGeneratedRoute(int km) {
    static int loaded = 0;
    if (loaded == km) return;
    auto wd = std::make_unique<CWorkDevision>();
    const double length = km * 1000.0;
    wd->addContPartDescr(SContPartDescr(1, 0, 1, 1, length, km + 1, 1));
    // Gentle gradients, so that a coasting train neither stops nor reaches the limits.
    for (int i = 0; i * 100.0 < length; ++i) wd->chuProfiles_0().add(CProfilChunk(i * 100.0, (i * 37) % 60 - 40));
    wd->chuProfiles_0().add(CProfilChunk(length, 0));
    wd->chuPlans().add(CPlanChunk(0, 0));
    wd->chuPlans().add(CPlanChunk(length, 0));
    for (int i = 0; i * 2000.0 < length; ++i)
        wd->secAllPermanentVelLims().add(CVelLim(i * 2000.0, i * 2000.0 + 2000.0, (i % 2 ? 60 : 80) / 3.6, 0));
    integrator::train::single().ReInit(50, 60, 4000, 6, 0, 200, true);
    construct(std::move(wd));
    loaded = km;
}

void BM_CoastingForecast(benchmark::State& state) {
    loadGeneratedRoute(110);
    const double distance = static_cast<double>(state.range(0)) * 1000.0;
    for (auto _ : state) {
        const integrator::ProbegResult r =
            integrator::probeg(integrator::ProbegTask(kShift + 1000.0, 60 / 3.6, distance, integrator::probeg_forward),
                               integrator::probeg_lim_stop);
        benchmark::DoNotOptimize(r.end.x);
    }
    state.counters["km"] = static_cast<double>(state.range(0));
}

void BM_CurveRebuild(benchmark::State& state) {
    loadGeneratedRoute(110);
    const double distance = static_cast<double>(state.range(0)) * 1000.0;
    for (auto _ : state) benchmark::DoNotOptimize(integrator::restructVlims(kShift, kShift + distance));
    state.counters["km"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_CoastingForecast)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurveRebuild)->Arg(25)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
