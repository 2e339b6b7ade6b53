#pragma once
/// Fields of any number of bits at a bit position inside a byte buffer that the caller owns: the packed form of the
/// restart record, the route identifiers, the binary route form and the distributed-traction messages, all of which
/// depend on this bit order.
///
/// Stream bit q lies in byte q / 8 at bit q mod 8 (bit 0 the least significant): each byte fills from its least
/// significant bit upward. A field of n bits is taken from (or delivered to) a byte array in memory, bit i of the field
/// being bit i mod 8 of array byte i / 8; integers are in memory least significant byte first, so a field's least
/// significant bit comes first in the stream, and a byte-aligned 8-, 16- or 24-bit field lies in the buffer as its
/// bytes, least significant first. Example: writing the 3-bit value 5 and then the 5-bit value 31 gives 0xFD.
///
/// The stream neither allocates nor grows: a read or write that reaches a byte beyond `size` throws
/// `kernel::Error("length!")`, with the bits before it transferred and `position` at the failing bit. No lock: one
/// thread at a time, as the buffer's owner decides.
#include <bit>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "kelvo/api.h"

namespace util {

static_assert(std::endian::native == std::endian::little,
              "fields are read from and written to memory as little-endian");

struct KELVO_API bitstream {
    std::uint8_t* buffer = nullptr;  ///< the caller's storage
    std::uint32_t size = 0;          ///< bytes in the buffer
    std::uint32_t position = 0;      ///< the next bit to read or write

    /// Writes n field bits from `source` at the position and advances it; neighbouring bits are kept. @return n
    std::uint32_t write(const void* source, std::uint32_t n);
    /// Moves to bit `at` and reads n field bits into `destination`, whose first max(1, ceil(n / 8)) bytes are cleared
    /// first (a narrow field read into a wider variable needs that variable cleared by the caller). @return n
    std::uint32_t readAt(void* destination, std::uint32_t at, std::uint32_t n);
    /// `readAt` at the position. @return n
    std::uint32_t read(void* destination, std::uint32_t n);
    /// Reads an n-bit two's-complement field (n from 1 to 31) and sign-extends it.
    std::int32_t readSigned(std::uint32_t n);

    enum SeekMode : int { FromStart = 0, FromCurrent = 1, BackFromLastBit = 2 };
    /// Moves the position; any other mode counts from the start. Clamps to 0 .. the last bit (size x 8 - 1).
    void seek(std::int32_t offset, int mode);
    /// Bytes that the writing has filled: (position + 7) / 8.
    std::uint32_t filledBytes() const;

    /// Writes the bits from the first up to the position as '1' and '0', without separators.
    std::ostream& printBits(std::ostream& out) const;
};

/// The value's bits as '0' and '1', most significant first: 8, 16 or 32 characters.
std::string toBinaryString(std::uint8_t value);
std::string toBinaryString(std::uint16_t value);
std::string toBinaryString(std::uint32_t value);

}  // namespace util
