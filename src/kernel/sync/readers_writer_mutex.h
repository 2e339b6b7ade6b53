#pragma once
/// Readers-writer locks. Many readers or one writer hold the resource. `ReadersWriterMutexRdPr` lets readers keep
/// entering while others read (a writer waits until no reader is left); `ReadersWriterMutexWrPr` stops new readers
/// while a writer waits. In the readers-first kind the first reader takes the resource for all and the last one gives
/// it back, so the resource is a semaphore, released by whichever thread reads last.
///
/// Lock order inside: writer gate before counter lock, counter lock before the resource. Every lock is paired with
/// its unlock by the caller; os::ReadLock and os::WriteLock do it for a scope.
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/sync/event.h"
#include "kernel/sync/mutex.h"
#include "kernel/sync/semaphore.h"

class ReadersWriterMutex {
public:
    virtual ~ReadersWriterMutex() = default;
    virtual void lockRead() = 0;
    virtual void unlockRead() = 0;
    virtual void lockWrite() = 0;
    virtual void unlockWrite() = 0;
};

class ReadersWriterMutexRdPr : public ReadersWriterMutex {
public:
    explicit ReadersWriterMutexRdPr(std::string_view name);
    /// Waits until no reader or writer holds it.
    ~ReadersWriterMutexRdPr() override;

    /// Throws kernel::Error "ReadersWriterMutexRdPr readers overflow" when the count leaves 32 bits.
    void lockRead() override;
    /// Throws kernel::Error "ReadersWriterMutexWrPr readers underflow" without a matching lockRead.
    void unlockRead() override;
    void lockWrite() override;
    void unlockWrite() override;

    const std::string& name() const { return _name; }

private:
    std::string _name;
    std::int32_t _readers = 0;  ///< guarded by _counterLock
    os::CMutex _counterLock;
    os::CSemaphore _resource;
};

class ReadersWriterMutexWrPr : public ReadersWriterMutex {
public:
    explicit ReadersWriterMutexWrPr(std::string_view name);
    /// Waits until no reader holds it.
    ~ReadersWriterMutexWrPr() override;

    /// Throws kernel::Error "ReadersWriterMutexWrPr readers overflow" when the count leaves 32 bits.
    void lockRead() override;
    /// Throws kernel::Error "ReadersWriterMutexWrPr readers underflow" without a matching lockRead.
    void unlockRead() override;
    /// Holds the writer gate until unlockWrite, so new readers wait.
    void lockWrite() override;
    void unlockWrite() override;

    const std::string& name() const { return _name; }

private:
    std::string _name;
    os::CMutex _writerGate;
    std::int32_t _readers = 0;  ///< guarded by _counterLock
    os::CMutex _counterLock;
    os::CEvent _noReaders;
};

namespace os {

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
