#pragma once
/// Ends a unit's process at shut-down: the stop request ends a process between steps, the termination wakes one
/// that waits for its next grid point; the thread is joined before the unit that it uses is freed.
#include "kernel/process/process.h"

namespace driver {

inline void stopProcess(Process& process) {
    if (!process.isRunning()) return;
    process.stop();
    process.terminate();
    process.join(-1.0);
}

}  // namespace driver
