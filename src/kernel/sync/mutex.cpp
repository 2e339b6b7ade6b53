/*
 * Routes both waits through the platform's `lockUntil`, where a cancellation can end them.
 */
#include "kernel/sync/mutex.h"

namespace os {

bool CMutex::wait() {
    return _mutex.lockUntil(platform::Deadline::never());
}

bool CMutex::_waitUntil(platform::Deadline deadline) {
    return _mutex.lockUntil(deadline);
}

}  // namespace os
