#pragma once
/// A re-entrant mutex: the thread that holds it may lock it again, and each lock needs its own unlock. `lock` (and the
/// scope lock os::Lock) is not a cancellation point, so a cancelled task still takes and releases what it must as it
/// unwinds. `wait` and `waitFor` are: where a task may wait long for the mutex (a reader behind a writer), they let
/// a terminated task end at once.
#include "kernel/sync/kernel_object.h"
#include "platform/sync.h"

namespace os {

class CMutex : public CKernelObject {
public:
    explicit CMutex(std::string_view label = {}) : CKernelObject(label), _mutex(_label.c_str()) {}

    void signal() override { _mutex.unlock(); }
    bool wait() override;
    bool test() override { return _mutex.tryLock(); }

    void lock() { _mutex.lock(); }
    void unlock() { _mutex.unlock(); }
    bool isHeldByCurrentThread() const { return _mutex.isHeldByCurrentThread(); }

protected:
    bool _waitUntil(platform::Deadline deadline) override;

private:
    platform::Mutex _mutex;
};

}  // namespace os
