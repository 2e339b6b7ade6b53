/*
 * Storage faults are told before `_exit`, which runs no destructors or exit handlers and flushes
 * no stdio buffers.
 */
#include "host/faults/power_faults.h"

#include <unistd.h>

#include "platform/simulation.h"

namespace host::faults {

void PowerFaults::inject(const Fault& f, const TraceSample& /*s*/, double /*now*/) {
    _breakages.atThePowerCut();
    if (f.atFileWrite) {
        platform::sim::cutPowerAtNextFlush(kPowerCutStatus);
        return;
    }
    _storage.atThePowerCut();
    ::_exit(kPowerCutStatus);
}

}  // namespace host::faults
