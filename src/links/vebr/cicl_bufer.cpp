#include "links/vebr/cicl_bufer.h"

#include "kernel/error.h"

CCiclBufer::CCiclBufer(std::uint32_t capacity) : _slots(capacity) {}

void CCiclBufer::push(std::uint32_t value) {
    if (_slots.empty()) return;
    if (_count == 0) {
        _head = 0;
        _count = 1;
    } else {
        _head = (_head + 1) % capacity();
        if (_count < capacity()) ++_count;
    }
    _slots[_head] = value;
}

// Only the held values are indexed: while the ring fills, the slots after the newest were never written.
std::uint32_t CCiclBufer::get(std::uint32_t index) const {
    if (_count == 0) throw kernel::Error("CCiclBufer::get {empty !}");
    if (index >= _count) throw kernel::Error("CCiclBufer::get {invalid index < buf size}");
    const std::uint32_t oldest = (_head + capacity() + 1 - _count) % capacity();
    return _slots[(oldest + index) % capacity()];
}

std::uint32_t CCiclBufer::copyTo(std::span<std::uint32_t> into) const {
    for (std::uint32_t i = 0; i < _count && i < into.size(); ++i) into[i] = get(i);
    return _count;
}

std::vector<std::uint32_t> CCiclBufer::toArray() const {
    std::vector<std::uint32_t> values(_count);
    copyTo(values);
    return values;
}
