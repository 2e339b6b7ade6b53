#include "kernel/sync/kernel_object.h"

#include "kernel/time/clock.h"
#include "kernel/time/scale_hearing.h"

namespace os {

bool CKernelObject::waitFor(double seconds) {
    if (seconds < 0.0) return wait();
    // Heard before the wait reads the scale: a change after that reading wakes it.
    const ScaleHearing hearing(this);
    for (ScaledWait w = scaledWait(seconds);; w = rescaled(w)) {
        switch (_waitOrRescale(w.deadline, w.scaleChanges)) {
            case WaitEnd::Obtained:
                return true;
            case WaitEnd::TimedOut:
                return false;
            case WaitEnd::ScaleChanged:
                break;
        }
    }
}

CKernelObject::WaitEnd CKernelObject::_waitOrRescale(platform::Deadline deadline, std::uint64_t) {
    return _waitUntil(deadline) ? WaitEnd::Obtained : WaitEnd::TimedOut;
}

}  // namespace os
