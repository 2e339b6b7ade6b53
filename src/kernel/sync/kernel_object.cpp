#include "kernel/sync/kernel_object.h"

#include "kernel/time/clock.h"

namespace os {

bool CKernelObject::waitFor(double seconds) {
    if (seconds < 0.0) return wait();
    return _waitUntil(waitDeadline(seconds));
}

}  // namespace os
