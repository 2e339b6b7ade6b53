#pragma once
/// The traction commands and the traction process's functions are declared in facades/condevs.h, for the controller
/// and distributed traction; this adds what only the traction side's own diagnostics read.
#include "facades/condevs.h"

namespace tractor {
/// The process's number of steps since its last start or stop.
int getIterationCount();
}  // namespace tractor
