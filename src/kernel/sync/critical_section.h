#pragma once
/// A re-entrant lock for short sections, without a wait limit.
#include "platform/sync.h"

namespace os {

class CCriticalSection {
public:
    CCriticalSection() : _mutex("CriticalSection") {}
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void enter() { _mutex.lock(); }
    void leave() { _mutex.unlock(); }

private:
    platform::Mutex _mutex;
};

}  // namespace os
