#pragma once
/// What the communicators ask of the units of distributed traction that run beside them: the master's queue of
/// control commands, the master side of remote pneumatic braking and the route-database transfer. Each unit guards
/// its own state; any thread may call. Without the units nothing is queued, no brake command is in work and a
/// received route database goes nowhere.
#include <cstdint>

namespace rt {

/// The control-command queue holds a new command that is still fresh (a command being repeated within its repeat
/// window left out).
bool hasFreshNewControlCommand();
/// The control-command queue holds a command that is still fresh.
bool hasFreshControlCommand();

/// The master side of remote pneumatic braking has a brake command in work.
bool isPneumoMasterBusy();
/// The master side of remote pneumatic braking sent a brake command within its hold time and waits for the release.
bool isPneumoMasterWaitingForRelease();

/// A route database received from the partner, for the route-database transfer.
void onRouteDatabaseBlock(const std::uint8_t* data, std::uint32_t size);

}  // namespace rt
