#pragma once
/// A bounded blocking queue of records of one type, copied in and out by value. A full queue never drops an item: a
/// producer waits (`put`), or is told (`tryPut`, an expired `putFor`). Items put at the front are taken before those
/// already queued. Any number of producers and consumers; `_mutex` guards the items, and each wait tests its
/// condition again under it, so a producer never inserts into a full queue and a consumer never takes from an empty
/// one. Time limits are program seconds; a negative limit waits without limit. A change of the clock's scale while a
/// timed wait is under way re-arms it at the new scale, as the kernel's events do.
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "kernel/sync/lock.h"
#include "kernel/time/clock.h"
#include "kernel/time/scale_hearing.h"
#include "platform/sync.h"

template <class T>
class CBoundedQueue final : private os::ScaleListener {
public:
    explicit CBoundedQueue(std::uint32_t capacity) : _mutex("BoundedQueue"), _capacity(capacity) {}
    CBoundedQueue(const CBoundedQueue&) = delete;
    CBoundedQueue& operator=(const CBoundedQueue&) = delete;

    void put(const T& item) { _putUntil(item, platform::Deadline::never(), false); }
    bool tryPut(const T& item) { return _putUntil(item, platform::Deadline::afterMs(0), false) == End::Done; }
    /// @return whether the item was taken (always, for a negative limit)
    bool putFor(const T& item, double seconds) { return _putFor(item, seconds, false); }

    void putFront(const T& item) { _putUntil(item, platform::Deadline::never(), true); }
    bool tryPutFront(const T& item) { return _putUntil(item, platform::Deadline::afterMs(0), true) == End::Done; }
    bool putFrontFor(const T& item, double seconds) { return _putFor(item, seconds, true); }

    /// Waits without limit for an item and takes it.
    T get() {
        T item{};
        _getUntil(item, platform::Deadline::never());
        return item;
    }
    bool tryGet(T& item) { return _getUntil(item, platform::Deadline::afterMs(0)) == End::Done; }
    bool getFor(T& item, double seconds) {
        if (seconds < 0.0) return _getUntil(item, platform::Deadline::never()) == End::Done;
        return _rearmed(seconds, [&](const os::ScaledWait& w) { return _getUntil(item, w.deadline, w.scaleChanges); });
    }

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
    /// How a wait ended: with the item moved, at its deadline, or at a change of scale that the count did not know.
    enum class End { Done, TimedOut, ScaleChanged };
    using ScaleCount = std::optional<std::uint64_t>;  ///< empty: the deadline alone ends the wait

    bool _putFor(const T& item, double seconds, bool atFront) {
        if (seconds < 0.0) return _putUntil(item, platform::Deadline::never(), atFront) == End::Done;
        return _rearmed(seconds,
                        [&](const os::ScaledWait& w) { return _putUntil(item, w.deadline, atFront, w.scaleChanges); });
    }

    /// A wait of program seconds, re-armed for what is left of them after each change of scale. The clock is read
    /// outside the lock, as a reading may let another thread run.
    template <class Attempt>
    bool _rearmed(double seconds, Attempt attempt) {
        const os::ScaleHearing hearing(this);  // before the scale is read: a later change wakes the wait
        for (os::ScaledWait w = os::scaledWait(seconds);; w = os::rescaled(w)) {
            const End end = attempt(w);
            if (end != End::ScaleChanged) return end == End::Done;
        }
    }

    End _putUntil(const T& item, platform::Deadline deadline, bool atFront, ScaleCount scaleChanges = {}) {
        os::Lock guard(_mutex);
        if (const End end = _waitWhile(_notFull, deadline, scaleChanges, [&] { return _items.size() >= _capacity; });
            end != End::Done)
            return end;
        if (atFront)
            _items.push_front(item);
        else
            _items.push_back(item);
        _notEmpty.notifyOne();
        return End::Done;
    }

    End _getUntil(T& item, platform::Deadline deadline, ScaleCount scaleChanges = {}) {
        os::Lock guard(_mutex);
        if (const End end = _waitWhile(_notEmpty, deadline, scaleChanges, [&] { return _items.empty(); });
            end != End::Done)
            return end;
        item = std::move(_items.front());
        _items.pop_front();
        _notFull.notifyOne();
        return End::Done;
    }

    /// Waits on the condition, with `_mutex` held, while `blocked` holds. Done once it no longer does.
    template <class Blocked>
    End _waitWhile(platform::CondVar& condition, platform::Deadline deadline, ScaleCount scaleChanges,
                   Blocked blocked) {
        for (bool timedOut = false; blocked();) {
            if (scaleChanges && os::scaleChanges() != *scaleChanges) return End::ScaleChanged;
            if (timedOut || deadline.hasPassed()) return End::TimedOut;
            timedOut = !condition.waitUntil(_mutex, deadline);
        }
        return End::Done;
    }

    void onScaleChange() override {
        os::wakeUnderLock(_mutex, _notEmpty);
        os::wakeUnderLock(_mutex, _notFull);
    }

    mutable platform::Mutex _mutex;
    platform::CondVar _notEmpty{"BoundedQueue.notEmpty"};
    platform::CondVar _notFull{"BoundedQueue.notFull"};
    const std::uint32_t _capacity;
    std::deque<T> _items;
};
