#pragma once
/// A scope-bound lock: taken by the constructor and given back by the destructor, also when an exception or a
/// cancellation unwinds the scope. For an os::CMutex, an os::CCriticalSection or a platform::Mutex:
///
///     os::Lock lock(_mutex);
///
/// The readers-writer locks have theirs, os::ReadLock and os::WriteLock.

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

}  // namespace os
