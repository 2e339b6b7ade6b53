#pragma once
/// What the driver interface asks of the system process: the driver's start key and a restart of the system. Both
/// may be called from the user-interface task and return at once.
namespace KERNEL {
/// The driver's start key: switches automatic driving off when it is on, and otherwise runs the readiness check and
/// switches it on; nothing while braking to a stop is under way.
void PUSK();
}  // namespace KERNEL

namespace kernel {
/// Has the system process write the restart-recovery record and restart the system; returns before the restart.
void requestRestart();
}  // namespace kernel
