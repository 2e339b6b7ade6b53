#include "host/locomotive_rig.h"

#include <cmath>
#include <fstream>

#include "facades/drivers.h"
#include "facades/sensors.h"
#include "rig/demo_line.h"

namespace host {

void installLocomotiveLinks(const std::filesystem::path& dataDir) {
    std::filesystem::remove(dataDir / "stand.ini");
    std::ofstream(dataDir / "driver.ini")
        << "adapter TCP\nadapter_channel 0\nadapter_klub TCP\nadapter_klub_channel 1\n";
}

namespace {

rig::LocomotiveSettings settingsAt(const std::filesystem::path& dataDir, std::optional<double> x) {
    rig::LocomotiveSettings settings = rig::demoLine(dataDir);
    if (x) settings.startX = *x;
    return settings;
}

}  // namespace

LocomotiveRig::LocomotiveRig(const std::filesystem::path& dataDir, std::optional<double> x)
    : loco(bus, &klubBus, settingsAt(dataDir, x)) {
    driver::setCanTcpPort(0, bus.port());
    driver::setCanTcpPort(1, klubBus.port());
    loco.start();
}

double LocomotiveCab::x() {
    return sensors::dps::x();
}

double LocomotiveCab::v() {
    return _loco.v();
}

double LocomotiveCab::traction() {
    return _loco.physics().tractionForce();
}

TraceSample locomotiveSample(LocomotiveCab& cab, const rig::SimulatedLocomotive& loco) {
    TraceSample s;
    s.t = cab.time();
    s.x = sensors::dps::x();
    const rig::TrainPhysics physics = loco.physics();
    s.v = physics.v();
    s.traction = physics.tractionForce();
    s.brake = std::abs(physics.brakeForce());
    return onTheRoute(s);
}

}  // namespace host
