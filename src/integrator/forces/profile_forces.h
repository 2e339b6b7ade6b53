#pragma once
/// How the track under the train loads the couplings: the break of the gradient profile under the own train and its
/// leaning, and the permissible stretching force of a stretch; both are exported to the host. No state; the route
/// queries take their own locks.
#include "kelvo/api.h"

namespace pdinamic {

/// One piece of the profile under the train, or a run of pieces of one sign.
struct GradientMass {
    double product = 0.0;   ///< gradient × mass
    double gradient = 0.0;  ///< hundredths of a per mille, as the profile keeps it
    double mass = 0.0;      ///< kg
    int sign() const { return product >= 0.0 ? 1 : -1; }
};

/// The permissible stretching force, N, from x0 to x1, m, by the sharpest curve and the weight row (weight × 1e-4).
KELVO_API double maxStretchingForceOnStrip(double x0, double x1, double weight);

}  // namespace pdinamic
