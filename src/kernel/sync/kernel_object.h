#pragma once
/// The common base of the waitable objects: mutexes, events and semaphores. A wait with a limit takes program
/// seconds of the scaled clock. Every wait is a platform wait, so a cancelled task unwinds from it and simulated time
/// runs through it. Each object carries a label, a name for diagnostics.
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace os {

class CKernelObject {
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
    /// Waits until the deadline. @return true when the object was obtained
    virtual bool _waitUntil(platform::Deadline deadline) = 0;

    std::string _label;
};

}  // namespace os
