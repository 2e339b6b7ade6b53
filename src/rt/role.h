#pragma once
/// The role flag of distributed traction, the route-check switch and the triggers of parameter synchronisation that
/// distributed traction and the screens above it call. The queries that lower subsystems use are declared in
/// facades/rt.h.
///
/// The flag is one 32-bit value read without a lock from every thread. Only the restoring of the mode writes it,
/// before the tasks of distributed traction start, so no reader needs to see a change in step with other data. The
/// switch is atomic: the service menu sets it while the route units read it.
#include "facades/rt.h"

namespace rt {

Role role();

/// Store the role. Only the restoring of the mode calls them; it then selects the communicator of the role.
void setMaster();
void setSlave();
void setOff();

/// Asks the partner for every synchronised parameter again (when the mode is restored).
void requestAllSync();
/// Marks the synchronised maximum speed limit as changed (the screen on which the driver sets the master's
/// parameters for the train).
void syncMaxVlim();

}  // namespace rt
