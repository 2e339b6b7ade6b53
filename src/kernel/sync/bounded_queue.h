#pragma once
/// A bounded blocking queue of records of one type, copied in and out by value. A full queue never drops an item: a
/// producer waits (`put`), or is told (`tryPut`, an expired `putFor`). Items put at the front are taken before those
/// already queued. Any number of producers and consumers; `_mutex` guards the items, and each wait tests its
/// condition again under it, so a producer never inserts into a full queue and a consumer never takes from an empty
/// one. Time limits are program seconds; a negative limit waits without limit.
#include <cstdint>
#include <deque>
#include <utility>

#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "platform/sync.h"

template <class T>
class CBoundedQueue {
public:
    explicit CBoundedQueue(std::uint32_t capacity) : _mutex("BoundedQueue"), _capacity(capacity) {}
    CBoundedQueue(const CBoundedQueue&) = delete;
    CBoundedQueue& operator=(const CBoundedQueue&) = delete;

    void put(const T& item) { _putUntil(item, platform::Deadline::never(), false); }
    bool tryPut(const T& item) { return _putUntil(item, platform::Deadline::afterMs(0), false); }
    /// @return whether the item was taken (always, for a negative limit)
    bool putFor(const T& item, double seconds) { return _putUntil(item, os::waitDeadline(seconds), false); }

    void putFront(const T& item) { _putUntil(item, platform::Deadline::never(), true); }
    bool tryPutFront(const T& item) { return _putUntil(item, platform::Deadline::afterMs(0), true); }
    bool putFrontFor(const T& item, double seconds) { return _putUntil(item, os::waitDeadline(seconds), true); }

    /// Waits without limit for an item and takes it.
    T get() {
        T item{};
        _getUntil(item, platform::Deadline::never());
        return item;
    }
    bool tryGet(T& item) { return _getUntil(item, platform::Deadline::afterMs(0)); }
    bool getFor(T& item, double seconds) { return _getUntil(item, os::waitDeadline(seconds)); }

    std::uint32_t size() const {
        os::Lock guard(_mutex);
        return static_cast<std::uint32_t>(_items.size());
    }
    bool isEmpty() const {
        os::Lock guard(_mutex);
        return _items.empty();
    }
    void clear() {
        os::Lock guard(_mutex);
        _items.clear();
        _notFull.notifyAll();
    }

private:
    bool _putUntil(const T& item, platform::Deadline deadline, bool atFront) {
        os::Lock guard(_mutex);
        while (_items.size() >= _capacity) {
            if (deadline.hasPassed() || !_notFull.waitUntil(_mutex, deadline)) {
                if (_items.size() < _capacity) break;
                return false;
            }
        }
        if (atFront)
            _items.push_front(item);
        else
            _items.push_back(item);
        _notEmpty.notifyOne();
        return true;
    }

    bool _getUntil(T& item, platform::Deadline deadline) {
        os::Lock guard(_mutex);
        while (_items.empty()) {
            if (deadline.hasPassed() || !_notEmpty.waitUntil(_mutex, deadline)) {
                if (!_items.empty()) break;
                return false;
            }
        }
        item = std::move(_items.front());
        _items.pop_front();
        _notFull.notifyOne();
        return true;
    }

    mutable platform::Mutex _mutex;
    platform::CondVar _notEmpty{"BoundedQueue.notEmpty"};
    platform::CondVar _notFull{"BoundedQueue.notFull"};
    const std::uint32_t _capacity;
    std::deque<T> _items;
};
