#pragma once
/// Variable-length fields of the binary route forms: a 2-bit size code followed by a value field whose width the code
/// selects from one of three width tables. Kilometre/picket positions, continuous parts, the incremental record sets
/// and the route transfer between locomotives are all sequences of these fields. Free functions without state; a field
/// that would run past the stream's buffer raises the stream's "length!" and leaves what was done before it.
#include <cstdint>
#include <string>

#include "kelvo/api.h"
#include "kernel/util/bitstream.h"
#include "kernel/util/to_int.h"

namespace storage {

/// Width in bits of the value field for a size code 0..3; "Invalid field size code" otherwise.
int varFieldWidth(int code);       ///< 4, 8, 16, 32
int shortVarFieldWidth(int code);  ///< 4, 6, 9, 32 (profile slopes)
int longVarFieldWidth(int code);   ///< 8, 14, 24, 32 (GPS correction points)

KELVO_API void printVarUInt(util::bitstream& bs, std::uint32_t value);
KELVO_API std::uint32_t scanVarUInt(util::bitstream& bs);
void printVarInt(util::bitstream& bs, std::int32_t value);
std::int32_t scanVarInt(util::bitstream& bs);
void printShortVarInt(util::bitstream& bs, std::int32_t value);
std::int32_t scanShortVarInt(util::bitstream& bs);
void printLongVarInt(util::bitstream& bs, std::int32_t value);
std::int32_t scanLongVarInt(util::bitstream& bs);

/// Reals (metres) travel as whole numbers truncated toward zero. The unsigned form carries the 32-bit pattern, so a
/// negative value takes the widest code and reads back as the same signed number.
KELVO_API void printVarUIntD(util::bitstream& bs, double value);
double scanVarUIntD(util::bitstream& bs);
void printVarIntD(util::bitstream& bs, double value);
double scanVarIntD(util::bitstream& bs);

/// A text: its length in bytes as an unsigned field, then each byte in 8 bits; no terminator.
KELVO_API void printString(util::bitstream& bs, const std::string& text);
/// Clears the target, then appends the bytes one by one.
void scanString(util::bitstream& bs, std::string& text);

/// Raw field of n bits (n <= 32), least significant bit first; read back zero-extended.
void printBits(util::bitstream& bs, std::uint32_t value, unsigned n);
std::uint32_t scanBits(util::bitstream& bs, unsigned n);

/// Bits left between the stream's position and the end of its buffer.
KELVO_API std::uint64_t remainingBits(const util::bitstream& bs);

/// A real truncated toward zero to a signed 32-bit number, as every binary form stores it; values outside the range
/// saturate and NaN gives 0, so a damaged record cannot make an undefined conversion.
inline std::int32_t truncToInt32(double value) {
    return util::toInt<std::int32_t>(value);
}

}  // namespace storage
