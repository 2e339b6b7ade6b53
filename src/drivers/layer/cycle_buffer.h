#pragma once
/// A fixed-capacity cyclic queue of N elements that never allocates: the macro-command transmitter queues its
/// records in one and the datagram link its received bytes. It keeps a count of what it holds, so a full buffer is
/// never taken for an empty one, a write never overwrites unread elements and a read never takes more than is held.
/// No lock of its own: the owner guards every call.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "kernel/util/runtime_check.h"

namespace driver {

template <class T, std::int32_t N>
class CycleBuffer {
    static_assert(N > 0);

public:
    static constexpr std::int32_t kCapacity = N;

    /// Appends `len` elements when they fit beside the ones held. A length outside 0..N fails its check (logged at
    /// fatal level and thrown) and changes nothing.
    /// @return false, with nothing written, when fewer than `len` places are free
    bool write(const T* data, std::int32_t len) {
        KELVO_CHECK(len >= 0);
        KELVO_CHECK(len <= N);
        if (len > N - _count) return false;
        // One element at a time, each index wrapped as it advances: the positions always stay within 0..N-1.
        for (std::int32_t i = 0; i < len; ++i) {
            _items[static_cast<std::size_t>(_write)] = data[i];
            _write = _advance(_write);
        }
        _count += len;
        return true;
    }

    /// Takes at most `len` elements out, the oldest first. @return the number taken
    std::int32_t read(T* destination, std::int32_t len) {
        KELVO_CHECK(len >= 0);
        len = std::min(len, _count);
        for (std::int32_t i = 0; i < len; ++i) {
            destination[i] = _items[static_cast<std::size_t>(_read)];
            _read = _advance(_read);
        }
        _count -= len;
        return len;
    }

    std::int32_t count() const { return _count; }
    std::int32_t space() const { return N - _count; }
    bool empty() const { return _count == 0; }

private:
    static std::int32_t _advance(std::int32_t position) { return position + 1 == N ? 0 : position + 1; }

    std::array<T, N> _items{};
    std::int32_t _read = 0;
    std::int32_t _write = 0;
    std::int32_t _count = 0;
};

}  // namespace driver
