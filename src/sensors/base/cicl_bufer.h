#pragma once
/// A ring buffer of records with a capacity fixed at construction: once full, each new record overwrites the
/// oldest. Not locked: its owner guards it.
#include <vector>

#include "kernel/error.h"

namespace sensors {

template <class T>
class CCiclBufer {
public:
    /// @param capacity  at least 1
    explicit CCiclBufer(unsigned capacity) : _slots(capacity > 0 ? capacity : 1) {}

    unsigned capacity() const { return static_cast<unsigned>(_slots.size()); }
    unsigned count() const { return _count; }

    void put(const T& record) {
        _last = _count == 0 ? 0 : (_last + 1) % capacity();
        _slots[_last] = record;
        if (_count < capacity()) ++_count;
    }

    /// The record at `index` counted from the slot after the newest, which is the oldest once the buffer has
    /// wrapped. Throws on an empty buffer and on an index not below the capacity.
    T get(unsigned index) const {
        if (_count == 0) throw kernel::Error("CCiclBufer::get {empty !}");
        if (index >= capacity()) throw kernel::Error("CCiclBufer::get {invalid index < buf size}");
        return _slots[(_last + index + 1) % capacity()];
    }

    /// The records held, oldest first, newest last.
    std::vector<T> toArray() const {
        std::vector<T> records(_count);
        unsigned slot = _last;
        for (unsigned i = _count; i-- > 0;) {
            records[i] = _slots[slot];
            slot = slot == 0 ? _count - 1 : slot - 1;
        }
        return records;
    }

private:
    std::vector<T> _slots;
    unsigned _count = 0;
    unsigned _last = 0;  ///< the slot written last
};

}  // namespace sensors
