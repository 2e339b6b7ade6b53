#pragma once
/// The gradients of a route as an installed route database holds them, for the simulated locomotive's line: the parts
/// bound to the route, in their order, each with the profile set of its part file (metres from the part's start,
/// hundredths of a per mille), laid end to end by the parts' whole-metre lengths. Read with no code of the system's
/// storage, so that the rig climbs the hills the database describes whatever the system makes of them.
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "rig/train_physics.h"

namespace rig {

class RouteProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// @param dataDir  the installation's data directory (bind.dat and the part files cpN.dat)
/// @param route    the route's number in bind.dat
/// @return the gradients by rising route coordinate; throws RouteProfileError on a missing or malformed file
std::vector<Gradient> routeProfile(const std::filesystem::path& dataDir, int route);

}  // namespace rig
