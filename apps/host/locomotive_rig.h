#pragma once
/// The whole system in this process against the simulated locomotive on its two CAN gateways, in place of the stand's
/// train emulator: the home's "driver.ini" puts both CAN links on the gateways, the locomotive moves by its own
/// physics, and a cab reads its speed and the system's coordinate. For kelvo-sim's faulted trips; simulated time.
/// The rig's tasks run beside the system's; made before the system starts, gone after it stops.
#include <filesystem>
#include <optional>

#include "host/library_cab.h"
#include "rig/can_gateway.h"
#include "rig/locomotive.h"

namespace host {

/// Makes an installation's home drive the locomotive: no stand, both CAN links over TCP.
void installLocomotiveLinks(const std::filesystem::path& dataDir);

class LocomotiveRig {
public:
    /// The locomotive on the demo line, started, its gateways' ports given to the system.
    /// @param dataDir  the installation's data directory
    /// @param x        m, where it stands on its own coordinate; none: at the line's first station
    LocomotiveRig(const std::filesystem::path& dataDir, std::optional<double> x);

    rig::CanGateway bus;
    rig::CanGateway klubBus;
    rig::SimulatedLocomotive loco;
};

/// The cab of a run on the locomotive: the speed is the locomotive's, the coordinate the system's (the locomotive's
/// own differs from the route's), the traction force the locomotive's.
class LocomotiveCab final : public SimulatedCab {
public:
    explicit LocomotiveCab(const rig::SimulatedLocomotive& loco) : _loco(loco) {}
    double x() override;
    double v() override;
    double traction() override;

private:
    const rig::SimulatedLocomotive& _loco;
};

/// The train's state now, as `tripSample` gives it for the stand, from the locomotive and the system's coordinate.
TraceSample locomotiveSample(LocomotiveCab& cab, const rig::SimulatedLocomotive& loco);

}  // namespace host
