// One step of the main controller's driving logic on the demo line (in a fresh copy of the installed demo), on
// simulated time: the train runs at 60 km/h under a green light in the middle of the route with the speed curves
// built, so every strategy decides and the three coasting forecasts run (aim: under 1 ms of the 1 s period). The
// curve rebuilds, which a step starts only when too few curves lie ahead, are measured apart in the motion model's
// bench; "rebuilds" counts any that fell into the timed steps.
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

void BM_LogicStep(benchmark::State& state) {
    auto installation = host::Installation::freshDemoCopy();
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(installation.programDirectory());
    storage::preload();
    storage::loadRoute(storage::makeRouteListItem(storage::RouteListItem::Database, 1, 1), false);
    const double x = storage::dataBaselength() / 2.0;
    sensors::dps::setEmulation(true);
    sensors::dps::emuSet(x, 60.0 / 3.6, 0.0);
    sensors::alsn::setEmulation(true);
    sensors::alsn::emuSetLight(sensors::alsn::Green);

    CountingWorld world;
    controller::ControllerLogic logic(world);
    logic.step();  // the first step may rebuild the curves ahead
    world.rebuilds = 0;
    for (auto _ : state) logic.step();
    state.counters["rebuilds"] = world.rebuilds;
    state.counters["x_m"] = x;
    std::filesystem::current_path(previous);
}
BENCHMARK(BM_LogicStep)->Unit(benchmark::kMicrosecond);

}  // namespace
