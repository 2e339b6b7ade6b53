#pragma once
/// Scope-bound locks: the lock is taken by the constructor and given back by the destructor, also when an exception
/// or a cancellation unwinds the scope.
///
///     os::Lock lock(_mutex);             // an os::CMutex, an os::CCriticalSection or a platform::Mutex
///     os::ReadLock read(_limitsLock);    // a ReadersWriterMutex
#include "kernel/sync/readers_writer_mutex.h"

namespace os {

template <class Lockable>
class [[nodiscard]] Lock {
public:
    explicit Lock(Lockable& lockable) : _lockable(lockable) {
        if constexpr (requires { lockable.enter(); })
            _lockable.enter();
        else
            _lockable.lock();
    }
    ~Lock() {
        if constexpr (requires { _lockable.leave(); })
            _lockable.leave();
        else
            _lockable.unlock();
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    Lockable& _lockable;
};

class [[nodiscard]] ReadLock {
public:
    explicit ReadLock(ReadersWriterMutex& mutex) : _mutex(mutex) { _mutex.lockRead(); }
    ~ReadLock() { _mutex.unlockRead(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    ReadersWriterMutex& _mutex;
};

class [[nodiscard]] WriteLock {
public:
    explicit WriteLock(ReadersWriterMutex& mutex) : _mutex(mutex) { _mutex.lockWrite(); }
    ~WriteLock() { _mutex.unlockWrite(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    ReadersWriterMutex& _mutex;
};

}  // namespace os
