#pragma once
/// A re-entrant lock for short sections, without a wait limit.
#include "platform/sync.h"

namespace os {

class CCriticalSection {
public:
    CCriticalSection() : _mutex("CriticalSection") {}
    /// @param label  a name for deadlock and lock-order reports; a string literal
    explicit CCriticalSection(const char* label) : _mutex(label) {}
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void enter() { _mutex.lock(); }
    void leave() { _mutex.unlock(); }
    bool isHeldByCurrentThread() const { return _mutex.isHeldByCurrentThread(); }

private:
    platform::Mutex _mutex;
};

}  // namespace os
