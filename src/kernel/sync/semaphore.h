#pragma once
/// A counting semaphore with a maximum. Any thread may release it, not only the one that took it. `_mutex` guards
/// the count.
#include <cstdint>

#include "kernel/sync/kernel_object.h"
#include "platform/sync.h"

namespace os {

class CSemaphore : public CKernelObject {
public:
    CSemaphore(std::int32_t initialCount, std::int32_t maximumCount, std::string_view label = {});

    /// Releases one unit.
    void signal() override { release(); }
    /// Releases one unit. @return false (and the count unchanged) when the count is at its maximum
    bool release();
    std::int32_t count() const;

protected:
    bool _waitUntil(platform::Deadline deadline) override;
    WaitEnd _waitOrRescale(platform::Deadline deadline, std::uint64_t scaleChanges) override;
    void _wakeWaiters() override;

private:
    mutable platform::Mutex _mutex;
    platform::CondVar _released;
    std::int32_t _count;
    const std::int32_t _maximum;
};

}  // namespace os
