#include "kernel/sync/readers_writer_mutex.h"

#include <limits>

#include "kernel/error.h"
#include "kernel/sync/lock.h"

namespace {

/// The count after a lockRead; a count that would leave 32 bits is an error, and the count is left wrapped as the
/// lock's contract says (it is not corrected).
std::int32_t increment(std::int32_t& readers) {
    readers =
        readers == std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::min() : readers + 1;
    return readers;
}

std::int32_t decrement(std::int32_t& readers) {
    readers =
        readers == std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::max() : readers - 1;
    return readers;
}

// Both kinds report an unmatched unlockRead with the same text.
constexpr const char* kUnderflow = "ReadersWriterMutexWrPr readers underflow";

/// Holds a mutex for a scope, taken by a wait that a cancellation ends: a reader may wait here while a writer works.
class WaitLock {
public:
    explicit WaitLock(os::CMutex& mutex) : _mutex(mutex) { _mutex.wait(); }
    ~WaitLock() { _mutex.unlock(); }
    WaitLock(const WaitLock&) = delete;
    WaitLock& operator=(const WaitLock&) = delete;

private:
    os::CMutex& _mutex;
};

}  // namespace

ReadersWriterMutexRdPr::ReadersWriterMutexRdPr(std::string_view name)
    : _name(name), _counterLock(name), _resource(1, 1, name) {}

ReadersWriterMutexRdPr::~ReadersWriterMutexRdPr() {
    _resource.wait();
}

void ReadersWriterMutexRdPr::lockRead() {
    WaitLock lock(_counterLock);          // held while the first reader waits for a writer
    if (_readers == 0) _resource.wait();  // the first reader takes the resource for all
    if (increment(_readers) <= 0) throw kernel::Error("ReadersWriterMutexRdPr readers overflow");
}

void ReadersWriterMutexRdPr::unlockRead() {
    os::Lock lock(_counterLock);
    if (decrement(_readers) < 0) throw kernel::Error(kUnderflow);
    if (_readers == 0) _resource.release();  // the last reader gives it back
}

void ReadersWriterMutexRdPr::lockWrite() {
    _resource.wait();
}

void ReadersWriterMutexRdPr::unlockWrite() {
    _resource.release();
}

ReadersWriterMutexWrPr::ReadersWriterMutexWrPr(std::string_view name)
    : _name(name), _writerGate(name), _counterLock(name), _noReaders(true, name) {}

ReadersWriterMutexWrPr::~ReadersWriterMutexWrPr() {
    _noReaders.wait();
}

void ReadersWriterMutexWrPr::lockRead() {
    WaitLock gate(_writerGate);  // held by a writer for its whole write
    os::Lock lock(_counterLock);
    if (_readers == 0) _noReaders.reset();
    if (increment(_readers) <= 0) throw kernel::Error("ReadersWriterMutexWrPr readers overflow");
}

void ReadersWriterMutexWrPr::unlockRead() {
    os::Lock lock(_counterLock);
    if (decrement(_readers) < 0) throw kernel::Error(kUnderflow);
    if (_readers == 0) _noReaders.set();
}

void ReadersWriterMutexWrPr::lockWrite() {
    _writerGate.wait();
    try {
        _noReaders.wait();  // the gate stays locked while writing, so new readers wait
    } catch (...) {
        _writerGate.unlock();  // a cancelled writer leaves nothing locked
        throw;
    }
}

void ReadersWriterMutexWrPr::unlockWrite() {
    _writerGate.unlock();
}
