// Queries by coordinate of the current route on generated routes of 100 and 1000 km (a profile chunk every 100 m, a
// limit and a signal every 2 km, a station every 20 km): each should grow with the logarithm of the route's size.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "storage/current/route_db.h"
#include "storage/limits/vlims.h"
#include "storage/queries/route_queries.h"

namespace {

using namespace storage;

std::unique_ptr<CWorkDevision> generatedRoute(int km) {
    auto wd = std::make_unique<CWorkDevision>();
    const double length = km * 1000.0;
    wd->addContPartDescr(SContPartDescr(1, 0, 1, 1, length, km + 1, 1));
    for (int i = 0; i * 100.0 < length; ++i) wd->chuProfiles_0().add(CProfilChunk(i * 100.0, (i * 37) % 1800 - 900));
    wd->chuProfiles_0().add(CProfilChunk(length, 0));
    wd->chuPlans().add(CPlanChunk(0, 0));
    wd->chuPlans().add(CPlanChunk(length, 0));
    for (int i = 0; i * 2000.0 < length; ++i) {
        wd->secAllPermanentVelLims().add(CVelLim(i * 2000.0, i * 2000.0 + 2000.0, (i % 2 ? 60 : 80) / 3.6, 0));
        wd->spoSvetofors().add(CSvetofor(i * 2000.0 + 150.0, 0, 0, ""));
    }
    for (int i = 0; i * 20000.0 < length; ++i)
        wd->spoStations().add(CStation(i * 20000.0 + 500.0, "S" + std::to_string(i), 0, 0, i == 0, i + 1, 1000 * i));
    return wd;
}

/// x walks the route in steps that are not a multiple of any spacing above.
template <class Query>
void run(benchmark::State& state, Query query) {
    construct(generatedRoute(static_cast<int>(state.range(0))));
    const double length = dataBaselength();
    double x = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(query(x));
        x += 7919.3;
        if (x > length) x -= length;
    }
}

void BM_SignalAhead(benchmark::State& state) {
    run(state, [](double x) { return svetofor::findNearestForward(x); });
}
void BM_ProfileAt(benchmark::State& state) {
    run(state, [](double x) { return profile::findElem(x).U; });
}
void BM_LimitAt(benchmark::State& state) {
    run(state, [](double x) { return vlims::findElem(x).vel; });
}
void BM_StationAhead(benchmark::State& state) {
    run(state, [](double x) { return stations::findNearestForward(x).x; });
}

BENCHMARK(BM_SignalAhead)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ProfileAt)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_LimitAt)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_StationAhead)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
