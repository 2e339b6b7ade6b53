// The motion model on generated routes (a profile chunk every 100 m on a steady descent, a limit every 2 km
// alternating 60 and 80 km/h): a coasting forecast over 5, 10 and 20 km (aim: 20 km under 200 µs) and the rebuild of
// the speed curves over 25, 50 and 100 km (aim: 100 km under 20 ms). Both should grow linearly with the distance. A
// forecast that ends short of its distance is reported as an error: its time would not be the time of that distance.
#include <memory>
#include <string>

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
    // A descent of 1.7 to 2.3 per mille: about what the running resistance of a coasting freight train takes, so
    // that it neither stands nor runs away over 20 km. Profile units are hundredths of a per mille, a climb positive.
    for (int i = 0; i * 100.0 < length; ++i) wd->chuProfiles_0().add(CProfilChunk(i * 100.0, (i * 37) % 60 - 230));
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
    const double start = kShift + 1000.0;
    integrator::ProbegResult r;
    for (auto _ : state) {
        r = integrator::probeg(integrator::ProbegTask(start, 60 / 3.6, distance, integrator::probeg_forward),
                               integrator::probeg_lim_stop);
        benchmark::DoNotOptimize(r);
    }
    state.counters["km"] = (r.end.x - start) / 1000.0;
    state.counters["end_kmh"] = r.end.v * 3.6;
    if (!r.ok() || r.end.x - start < distance - 1.0)
        state.SkipWithError(("the forecast ended with result " + std::to_string(r.result) + " after " +
                             std::to_string((r.end.x - start) / 1000.0) + " km")
                                .c_str());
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
