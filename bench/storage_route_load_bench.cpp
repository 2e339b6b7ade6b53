// Loading a route from its text and binary forms with the post-processing that follows every load, on generated routes
// of 100 and 1000 km with a profile chunk every 100 m; and the kilometre/picket lookup by coordinate.
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "storage/records/station_names.h"
#include "storage/route/work_devision.h"

namespace {

using namespace storage;

constexpr double kPartLength = 50000.0;  // m

/// A route of `km` kilometres in parts of 50 km: a profile chunk every 100 m, a curve every 500 m, a limit and a
/// signal every 2 km, a station every 20 km.
void generate(CWorkDevision& wd, int km) {
    const double length = km * 1000.0;
    for (double x = 0; x < length; x += kPartLength) {
        const int firstKm = static_cast<int>(x / 1000);
        const double end = std::min(x + kPartLength, length);
        wd.addContPartDescr(
            SContPartDescr(static_cast<int>(x / kPartLength) + 1, x, firstKm, 1, end, static_cast<int>(end / 1000), 1));
    }
    for (int i = 0; i * 100.0 < length; ++i) wd.chuProfiles_0().add(CProfilChunk(i * 100.0, (i * 37) % 1800 - 900));
    for (int i = 0; i * 500.0 < length; ++i) wd.chuPlans().add(CPlanChunk(i * 500.0, i % 3 == 0 ? 600.0 : 0.0));
    for (int i = 0; i * 2000.0 < length; ++i) {
        wd.secAllPermanentVelLims().add(CVelLim(i * 2000.0, i * 2000.0 + 2000.0, (i % 2 ? 60 : 80) / 3.6, i % 3 == 0));
        wd.spoSvetofors().add(CSvetofor(i * 2000.0 + 150.0, 0, 2, "Ч" + std::to_string(i)));
    }
    for (int i = 0; i * 20000.0 < length; ++i)
        wd.spoStations().add(
            CStation(i * 20000.0 + 500.0, "Станция " + std::to_string(i), i * 900.0, i * 900.0 + 60.0, i == 0,
                     getStationIdByName("Станция " + std::to_string(i), 100000 + i * 1000, true), 100000 + i * 1000));
    wd.CalcLength();
}

/// What every load does after reading: sort, post-process, make the working copy and merge its limits.
void postprocess(CWorkDevision& loaded) {
    loaded.sortDevision();
    loaded.CalcLength();
    loaded.chuProfiles() = loaded.chuProfiles_0();
    loaded.mergePlan2Profile();
    loaded.extendProfile(3500, 20000);
    CWorkDevision working;
    copyDevisionPart(&working, &loaded, 0, std::numeric_limits<double>::infinity(), 0, false);
    working.makePermanentVLims(1);
    std::vector<vlims::DinamicVelLimElem> none;
    working.mergeVLims(none, 700, 1, 25.0);
    benchmark::DoNotOptimize(working.secVelLimits().size());
}

void BM_LoadFromText(benchmark::State& state) {
    CWorkDevision source;
    generate(source, static_cast<int>(state.range(0)));
    std::ostringstream text;
    source.print(text);
    const std::string form = text.str();
    for (auto _ : state) {
        std::istringstream in(form);
        CWorkDevision loaded;
        loaded.scan(in);
        postprocess(loaded);
    }
    state.counters["bytes"] = static_cast<double>(form.size());
}
BENCHMARK(BM_LoadFromText)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LoadFromBinary(benchmark::State& state) {
    CWorkDevision source;
    generate(source, static_cast<int>(state.range(0)));
    std::vector<std::uint8_t> buffer(1 << 22);
    util::bitstream out;
    out.buffer = buffer.data();
    out.size = static_cast<std::uint32_t>(buffer.size());
    source.print(out);
    const std::uint32_t bytes = out.filledBytes();
    for (auto _ : state) {
        util::bitstream in;
        in.buffer = buffer.data();
        in.size = bytes;
        CWorkDevision loaded;
        loaded.scan(in);
        postprocess(loaded);
    }
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_LoadFromBinary)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_KmPiketByCoord(benchmark::State& state) {
    CWorkDevision route;
    generate(route, static_cast<int>(state.range(0)));
    const double length = route.getLength();
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(route.FindKmPiketByCoord(x));
        x += 7919.0;
        if (x >= length) x -= length;
    }
}
BENCHMARK(BM_KmPiketByCoord)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
