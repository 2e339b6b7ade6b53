#pragma once
/// The simulated locomotive on the demo installation's line (demo/route_line.txt): at its first station, Озёрная,
/// on the line's ground track, climbing and descending as the installed route database's profile has it, under green
/// lights all the way.
#include <filesystem>

#include "rig/locomotive.h"

namespace rig {

constexpr int kDemoRoute = 1;              ///< Озёрная - Гремячий, the demo's one route
constexpr double kFirstStationX = 1000.0;  ///< m, Озёрная on the locomotive's own coordinate

/// @param dataDir  the installation's data directory; throws RouteProfileError when its route database is unreadable
LocomotiveSettings demoLine(const std::filesystem::path& dataDir);

}  // namespace rig
