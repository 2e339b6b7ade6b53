#pragma once
/// A ring of the latest 32-bit values, of a capacity fixed at construction: a new value overwrites the oldest once
/// the ring is full. The VEBR link keeps its last five noise readings in one to tell a hung modem.
///
/// No lock of its own: its owner uses it from one thread.
#include <cstdint>
#include <span>
#include <vector>

class CCiclBufer {
public:
    explicit CCiclBufer(std::uint32_t capacity);

    /// Stores the value as the newest; when full, the oldest is dropped.
    void push(std::uint32_t value);
    /// The held value at `index`, 0 the oldest and count − 1 the newest. Throws kernel::Error
    /// "CCiclBufer::get {empty !}" on an empty ring and "CCiclBufer::get {invalid index < buf size}" for an index
    /// at or beyond the count.
    std::uint32_t get(std::uint32_t index) const;
    /// Writes the held values, oldest first, to `into`, which has room for at least `count` of them.
    /// @return the count
    std::uint32_t copyTo(std::span<std::uint32_t> into) const;
    /// The held values, oldest first; empty for an empty ring.
    std::vector<std::uint32_t> toArray() const;
    std::uint32_t count() const { return _count; }
    std::uint32_t capacity() const { return static_cast<std::uint32_t>(_slots.size()); }

private:
    std::vector<std::uint32_t> _slots;
    std::uint32_t _count = 0;
    std::uint32_t _head = 0;  ///< slot of the newest value
};
