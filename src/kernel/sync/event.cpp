/*
 * Each wait notes the generation under `_mutex` and ends once the flag is set or the generation
 * has moved on. A thread that wakes late thus still sees a set or pulse whose flag is already
 * cleared. `set` and `pulse` notify under the same mutex, so neither can fall between a waiter's
 * check and its sleep.
 */
#include "kernel/sync/event.h"

#include "kernel/sync/lock.h"

namespace os {
CEvent::CEvent(bool initiallySet, std::string_view label)
    : CKernelObject(label), _mutex(_label.c_str()), _changed(_label.c_str()), _set(initiallySet) {}

bool CEvent::test() {
    os::Lock guard(_mutex);
    return _set;
}

void CEvent::reset() {
    os::Lock guard(_mutex);
    _set = false;
}

// A set releases every thread waiting at that moment, even when the event is reset before they run, as a pulse does.
void CEvent::set() {
    os::Lock guard(_mutex);
    _set = true;
    ++_generation;
    _changed.notifyAll();
}

void CEvent::pulse() {
    os::Lock guard(_mutex);
    _set = false;
    ++_generation;
    _changed.notifyAll();
}

bool CEvent::_waitUntil(platform::Deadline deadline) {
    os::Lock guard(_mutex);
    const std::uint64_t generation = _generation;
    while (!_set && _generation == generation) {
        if (deadline.isNever()) {
            _changed.wait(_mutex);
        } else if (!_changed.waitUntil(_mutex, deadline)) {
            // A set or pulse may arrive as the deadline passes, so the state decides the result.
            return _set || _generation != generation;
        }
    }
    return true;
}

CKernelObject::WaitEnd CEvent::_waitOrRescale(platform::Deadline deadline, std::uint64_t scaleChanges) {
    os::Lock guard(_mutex);
    const std::uint64_t generation = _generation;
    const auto obtained = [&] { return _set || _generation != generation; };
    for (bool timedOut = false; !obtained();) {
        // Tested before the timeout: a deadline computed at the old scale is no longer valid, and
        // `waitFor` re-arms it.
        if (os::scaleChanges() != scaleChanges) return WaitEnd::ScaleChanged;
        if (timedOut) return WaitEnd::TimedOut;
        timedOut = !_changed.waitUntil(_mutex, deadline);
    }
    return WaitEnd::Obtained;
}

void CEvent::_wakeWaiters() {
    wakeUnderLock(_mutex, _changed);
}

}  // namespace os
