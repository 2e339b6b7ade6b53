#pragma once
/// A manual-reset event: once set it stays set for every waiter until it is reset. `pulse` releases the threads that
/// wait at that moment and leaves the event reset; a thread that comes to wait afterwards is not released by it.
/// `_mutex` guards the flag and the generation, which every set and pulse advances.
#include <cstdint>

#include "kernel/sync/kernel_object.h"
#include "platform/sync.h"

namespace os {

class CEvent : public CKernelObject {
public:
    explicit CEvent(bool initiallySet = false, std::string_view label = {});

    void signal() override { set(); }
    bool test() override;

    void reset();
    void set();
    void pulse();

protected:
    bool _waitUntil(platform::Deadline deadline) override;
    WaitEnd _waitOrRescale(platform::Deadline deadline, std::uint64_t scaleChanges) override;
    void _wakeWaiters() override;

private:
    mutable platform::Mutex _mutex;
    platform::CondVar _changed;
    bool _set;
    std::uint64_t _generation = 0;
};

}  // namespace os
