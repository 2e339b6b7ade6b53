#pragma once
/// The checksums of the system. Their values are stored in files and sent to other locomotives, so register widths
/// and bit orders are kept exactly:
/// - CRC-8 (the distributed-traction messages, the route comparison): XOR the byte, then 8 steps of "if bit 7, XOR
///   0xC6, then shift left" in an 8-bit register;
/// - CRC-16, polynomial 0x1021, most significant bit first, bit by bit in a 32-bit register that is never masked:
///   bits 0..15 are the CRC-16 (from 0: the XMODEM parameters), bits 16..31 keep what left bit 15 in the last 16
///   steps. 16-bit fields store the low half; file lists, ".crc" files and the block data link keep all 32 bits;
/// - CRC-16 of the reflected polynomial 0xA001 by table (radio and null-modem frames): from 0 the ARC check, from
///   0xFFFF the MODBUS one;
/// - CRC-32 of IEEE 802.3 by table.
/// No state: any thread.
#include <cstdint>
#include <iosfwd>

namespace util {

std::uint8_t crc8(std::uint8_t start, const void* bytes, std::uint32_t length);

/// 0x1021 family from 0, over any length.
std::uint32_t crc16(const void* bytes, std::uint32_t length);
/// 0x1021 family from a start register; a zero length gives the start's low 16 bits.
std::uint32_t crc16(std::uint32_t start, const void* bytes, std::uint32_t length);
/// 0x1021 family from 0 over the first (length mod 256) bytes: the length travels as an 8-bit number, and both ends
/// of the block data link compute it so.
std::uint32_t crc16Block(const void* bytes, std::uint32_t length);
/// One byte of the 0x1021 family on a register that the caller keeps.
std::uint32_t crc16Step(std::uint32_t crc, std::uint8_t byte);
/// 0x1021 family from 0 over the rest of the stream, one byte per read; a stream that has already failed gives 0.
std::uint32_t crc16Stream(std::istream& in);

/// Reflected CRC-16 (table of 0xA001); a length of 0 or less gives the start.
std::uint16_t crc16Arc(const void* bytes, std::int32_t length, std::uint16_t start);
std::uint16_t crc16ArcStep(std::uint16_t crc, std::uint8_t byte);

/// CRC-32 register from 0xFFFFFFFF, not complemented ("123456789" gives 0x340BC6D9).
std::uint32_t crc32(const void* bytes, std::uint32_t length);
/// The standard CRC-32 of the rest of the stream (complemented at the end; 0 for an empty or failed stream).
std::uint32_t crc32Stream(std::istream& in);
/// The same from a given register instead of 0xFFFFFFFF.
std::uint32_t crc32Stream(std::istream& in, std::uint32_t start);

}  // namespace util
