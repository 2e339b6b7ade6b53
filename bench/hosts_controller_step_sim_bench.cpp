// One step of the main controller's driving logic on the demo line (in a fresh copy of the installed demo), on
// simulated time: the train runs at four fifths of the braking curve under a green light on the first open stretch
// past 10 km, with the speed curves built, so every strategy decides and the three coasting forecasts run (aim: under
// 1 ms of the 1 s period). The curve rebuilds, which a step starts only when too few curves lie ahead, are measured
// apart in the motion model's bench; "rebuilds" counts any that fell into the timed steps.
#include <filesystem>

#include <benchmark/benchmark.h>

#include "controller/logic/controller_logic.h"
#include "host/installation.h"
#include "sensors/sensors.h"
#include "storage/current/route_db.h"
#include "storage/loading/route_list.h"
#include "storage/names/route_names.h"

namespace {

class CountingWorld final : public controller::Neighbours {
public:
    int rebuilds = 0;
    void recalcCurves() override {
        ++rebuilds;
        Neighbours::recalcCurves();
    }
};

void place(double x, double v) {
    sensors::dps::emuSet(x, v, 0.0);
    sensors::dps::setX(x, false);
}

void BM_LogicStep(benchmark::State& state) {
    auto installation = host::Installation::freshDemoCopy();
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(installation.programDirectory());
    storage::preload();
    storage::loadRoute(storage::makeRouteListItem(storage::RouteListItem::Database, 1, 1), false);
    CountingWorld world;
    // The first place past the first 10 km where the curves let the train run: over 60 km/h braking, 40 coasting.
    double x = 10000.0;
    while (x < storage::dataBaselength() && !(world.velLimBrake(x) > 60.0 / 3.6 && world.velLimVybeg(x) > 40.0 / 3.6))
        x += 1000.0;
    sensors::dps::setEmulation(true);
    place(x, 0.0);
    sensors::alsn::setEmulation(true);
    sensors::alsn::emuSetLight(sensors::alsn::Green);

    controller::ControllerLogic logic(world);
    // The first steps rebuild the curves around the train, until the rebuilt ones are in place.
    for (int i = 0; i < 100; ++i) {
        const int before = world.rebuilds;
        logic.step();
        if (world.rebuilds == before) break;
    }
    const double v = world.velLimBrake(x) * 0.8;
    place(x, v);
    logic.step();
    world.rebuilds = 0;
    // The train is put back before each step: the clock moves a little with every reading, and with it the train.
    for (auto _ : state) {
        place(x, v);
        logic.step();
    }
    state.counters["rebuilds"] = world.rebuilds;
    state.counters["x_m"] = x;
    state.counters["v_kmh"] = v * 3.6;
    state.counters["brake_kmh"] = world.velLimBrake(x) * 3.6;
    state.counters["mode"] = logic.snapshot().speedTargetMode;
    std::filesystem::current_path(previous);
}
BENCHMARK(BM_LogicStep)->Unit(benchmark::kMicrosecond);

}  // namespace
