#include "rig/demo_line.h"

#include "rig/route_profile.h"

namespace rig {

LocomotiveSettings demoLine(const std::filesystem::path& dataDir) {
    LocomotiveSettings settings;
    settings.train.gradients = routeProfile(dataDir, kDemoRoute);
    settings.aspects = {{0.0, 4, 100}};
    settings.startX = kFirstStationX;
    settings.track.latitude = 56.10;
    settings.track.longitude = 47.30;
    // The second part of the line begins at 40000 m.
    settings.track.headings = {{0.0, 80.0}, {11400.0, 88.0}, {21800.0, 80.0}, {45400.0, 72.0}, {55000.0, 78.0}};
    return settings;
}

}  // namespace rig
