#include "kernel/sync/mutex.h"

namespace os {

bool CMutex::wait() {
    _mutex.lock();
    return true;
}

bool CMutex::_waitUntil(platform::Deadline deadline) {
    if (deadline.isNever()) return wait();
    return _mutex.lockUntil(deadline);
}

}  // namespace os
