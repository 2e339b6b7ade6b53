/*
 * Keeps a count of free units under `_mutex`: a release adds one and wakes one waiter, and a wait
 * sleeps while there is none, then takes one. Waiters test the count again after each wake, since
 * another thread may have taken the unit first.
 */
#include "kernel/sync/semaphore.h"

#include "kernel/sync/lock.h"

namespace os {
CSemaphore::CSemaphore(std::int32_t initialCount, std::int32_t maximumCount, std::string_view label)
    : CKernelObject(label),
      _mutex(_label.c_str()),
      _released(_label.c_str()),
      _count(initialCount),
      _maximum(maximumCount) {}

bool CSemaphore::release() {
    os::Lock guard(_mutex);
    // With a maximum of 1 and a count of 1, another release changes nothing and wakes nobody.
    if (_count >= _maximum) return false;
    ++_count;
    _released.notifyOne();
    return true;
}

std::int32_t CSemaphore::count() const {
    os::Lock guard(_mutex);
    return _count;
}

bool CSemaphore::_waitUntil(platform::Deadline deadline) {
    os::Lock guard(_mutex);
    while (_count <= 0) {
        if (deadline.isNever()) {
            _released.wait(_mutex);
        } else if (!_released.waitUntil(_mutex, deadline) && _count <= 0) {
            // A unit released just as the deadline passes is still taken.
            return false;
        }
    }
    --_count;
    return true;
}

CKernelObject::WaitEnd CSemaphore::_waitOrRescale(platform::Deadline deadline, std::uint64_t scaleChanges) {
    os::Lock guard(_mutex);
    for (bool timedOut = false; _count <= 0;) {
        if (os::scaleChanges() != scaleChanges) return WaitEnd::ScaleChanged;
        if (timedOut) return WaitEnd::TimedOut;
        timedOut = !_released.waitUntil(_mutex, deadline);
    }
    --_count;
    return WaitEnd::Obtained;
}

void CSemaphore::_wakeWaiters() {
    wakeUnderLock(_mutex, _released);
}

}  // namespace os
