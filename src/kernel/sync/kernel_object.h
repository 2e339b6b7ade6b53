#pragma once
/// The common base of the waitable objects: mutexes, events and semaphores. A wait with a limit takes program
/// seconds of the scaled clock; a change of scale while an event or a semaphore is waited for re-arms the wait at the
/// new scale. Every wait is a platform wait, so a cancelled task unwinds from it and simulated time runs through it.
/// Each object carries a label, a name for diagnostics.
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/time/clock.h"
#include "platform/clock.h"

namespace os {

class CKernelObject : private ScaleListener {
public:
    explicit CKernelObject(std::string_view label = {}) : _label(label) {}
    virtual ~CKernelObject() = default;
    CKernelObject(const CKernelObject&) = delete;
    CKernelObject& operator=(const CKernelObject&) = delete;

    /// Releases a mutex, sets an event, releases one unit of a semaphore.
    virtual void signal() = 0;
    /// Waits without limit. @return true when the object was obtained (a mutex or semaphore is then taken)
    virtual bool wait() { return _waitUntil(platform::Deadline::never()); }
    /// Waits 0 ms: true unless that timed out. A successful test takes a mutex or a semaphore, as a wait does.
    virtual bool test() { return _waitUntil(platform::Deadline::afterMs(0)); }
    /// @param seconds  program seconds; negative waits without limit
    /// @return true unless the wait timed out
    virtual bool waitFor(double seconds);

    const std::string& label() const { return _label; }

protected:
    /// How a wait with a limit ended.
    enum class WaitEnd { Obtained, TimedOut, ScaleChanged };

    /// Waits until the deadline. @return true when the object was obtained
    virtual bool _waitUntil(platform::Deadline deadline) = 0;
    /// Waits until the deadline, or until the clock's scale has changed more often than `scaleChanges` times
    /// (`_wakeWaiters` wakes the wait for it). By default the deadline alone.
    virtual WaitEnd _waitOrRescale(platform::Deadline deadline, std::uint64_t scaleChanges);
    /// Wakes the threads that wait for the object, so that they see a change of scale. By default nothing.
    virtual void _wakeWaiters() {}

    std::string _label;

private:
    void onScaleChange() override { _wakeWaiters(); }
};

}  // namespace os
