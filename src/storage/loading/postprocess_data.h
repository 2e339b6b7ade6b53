#pragma once
/// Prepares a built route for use, before it becomes the current route: its length, the working profile with the
/// curves folded in (not for routes of type 2, whose profile already holds them), and the stretches kept before the
/// route start and after its end. Exported to the host.
#include "kelvo/api.h"

namespace storage {
class CWorkDevision;
}

namespace data_loader {

KELVO_API void postprocessData(storage::CWorkDevision* route);

}  // namespace data_loader
