/*
 * Moves bit fields between memory and the byte buffer one bit at a time, so a field may start at
 * any bit. Writing, reading and seeking share one position, so a read or seek between two writes
 * changes where the second lands. Both other reads end in readAt, which does the transfer.
 */
#include "kernel/util/bitstream.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "kernel/error.h"

namespace util {

namespace {

bool bitOf(const std::uint8_t* bytes, std::uint64_t bit) {
    return (bytes[bit / 8] >> (bit % 8)) & 1;
}

void setBit(std::uint8_t* bytes, std::uint64_t bit, bool on) {
    const auto mask = static_cast<std::uint8_t>(1u << (bit % 8));
    if (on)
        bytes[bit / 8] |= mask;
    else
        bytes[bit / 8] &= static_cast<std::uint8_t>(~mask);
}

template <class T>
std::string binary(T value) {
    constexpr int kWidth = sizeof(T) * 8;
    std::string text(kWidth, '0');
    for (int k = 0; k < kWidth; ++k)
        if ((value >> k) & 1) text[kWidth - 1 - k] = '1';
    return text;
}

}  // namespace

std::uint32_t bitstream::write(const void* source, std::uint32_t n) {
    const auto* from = static_cast<const std::uint8_t*>(source);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (position / 8 >= size) throw kernel::Error("length!");
        setBit(buffer, position, bitOf(from, i));
        ++position;
    }
    return n;
}

std::uint32_t bitstream::read(void* destination, std::uint32_t n) {
    return readAt(destination, position, n);
}

std::uint32_t bitstream::readAt(void* destination, std::uint32_t at, std::uint32_t n) {
    auto* to = static_cast<std::uint8_t*>(destination);
    // At least one byte is cleared even for n = 0, so the destination must have room for it. The
    // loop then sets only the one bits.
    std::memset(to, 0, std::max<std::uint32_t>(1, (n + 7) / 8));
    position = at;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (position / 8 >= size) throw kernel::Error("length!");
        if (bitOf(buffer, position)) setBit(to, i, true);
        ++position;
    }
    return n;
}

std::int32_t bitstream::readSigned(std::uint32_t n) {
    std::uint8_t bytes[4] = {};
    read(bytes, n);
    std::uint32_t value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    // Copies the sign bit into the higher bits: for n = 3, value 5 (101) becomes 5 | ~7 = -3. A
    // full 32-bit value needs no extension, and shifting by 32 would be undefined.
    if (n >= 1 && n < 32 && ((value >> (n - 1)) & 1)) value |= ~((1u << n) - 1);
    return static_cast<std::int32_t>(value);
}

void bitstream::seek(std::int32_t offset, int mode) {
    const std::int64_t total = static_cast<std::int64_t>(size) * 8;
    std::int64_t target = offset;
    if (mode == FromCurrent) target = static_cast<std::int64_t>(position) + offset;
    // Offset 0 is the last bit, and larger offsets go toward the start: with 2 bytes, offset 3
    // gives bit 12.
    if (mode == BackFromLastBit) target = total - 1 - offset;
    if (target < 0)
        position = 0;
    else if (target >= total)
        position = static_cast<std::uint32_t>(std::max<std::int64_t>(total - 1, 0));
    else
        position = static_cast<std::uint32_t>(target);
}

std::uint32_t bitstream::filledBytes() const {
    return (position + 7) / 8;
}

std::ostream& bitstream::printBits(std::ostream& out) const {
    // The position can lie past the end, since readAt stores it before checking the range.
    const std::uint64_t end = std::min<std::uint64_t>(position, std::uint64_t{size} * 8);  // never past the buffer
    for (std::uint64_t bit = 0; bit < end; ++bit) out << (bitOf(buffer, bit) ? '1' : '0');
    return out;
}

std::string toBinaryString(std::uint8_t value) {
    return binary(value);
}
std::string toBinaryString(std::uint16_t value) {
    return binary(value);
}
std::string toBinaryString(std::uint32_t value) {
    return binary(value);
}

}  // namespace util
