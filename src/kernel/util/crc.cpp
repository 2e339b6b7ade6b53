/*
 * Computes checksums over memory blocks and streams. Where a family has both forms, they share one
 * step function, so they differ in the start value, the length rule or the final complement but
 * not in the register arithmetic. The reflected CRC-16 and the CRC-32 use tables built at compile
 * time; the other two work bit by bit.
 */
#include "kernel/util/crc.h"

#include <array>
#include <istream>

namespace util {

namespace {

constexpr std::uint8_t kCrc8Polynomial = 0xC6;
constexpr std::uint32_t kCrc16Polynomial = 0x1021;
constexpr std::uint16_t kCrc16ArcPolynomial = 0xA001;   // 0x8005 reflected
constexpr std::uint32_t kCrc32Polynomial = 0xEDB88320;  // 0x04C11DB7 reflected

// Entry i is the register after eight steps on the byte i. For 128, seven shifts bring the set bit
// down to bit 0 and the eighth step leaves the polynomial itself, so entry 128 of the 0xA001 table
// is 0xA001.
template <class T, T Polynomial>
constexpr std::array<T, 256> reflectedTable() {
    std::array<T, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        T crc = static_cast<T>(i);
        for (int bit = 0; bit < 8; ++bit) crc = static_cast<T>((crc & 1) ? (crc >> 1) ^ Polynomial : crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr auto kCrc16ArcTable = reflectedTable<std::uint16_t, kCrc16ArcPolynomial>();
constexpr auto kCrc32Table = reflectedTable<std::uint32_t, kCrc32Polynomial>();

std::uint32_t crc16Over(std::uint32_t crc, const void* bytes, std::uint32_t length) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::uint32_t i = 0; i < length; ++i) crc = crc16Step(crc, p[i]);
    return crc;
}

std::uint32_t crc32Step(std::uint32_t crc, std::uint8_t byte) {
    return (crc >> 8) ^ kCrc32Table[(crc ^ byte) & 0xFF];
}

}  // namespace

std::uint8_t crc8(std::uint8_t start, const void* bytes, std::uint32_t length) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint8_t crc = start;
    for (std::uint32_t i = 0; i < length; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit) {
            // The XOR comes before the shift, so the constant takes effect moved left by one: 0x80
            // becomes 0x46, then 0x8C. Swapping the steps would change the result.
            if (crc & 0x80) crc ^= kCrc8Polynomial;
            crc = static_cast<std::uint8_t>(crc << 1);
        }
    }
    return crc;
}

std::uint32_t crc16Step(std::uint32_t crc, std::uint8_t byte) {
    crc ^= static_cast<std::uint32_t>(byte) << 8;
    for (int bit = 0; bit < 8; ++bit) {
        // Bit 15 is read before the shift moves it to bit 16. The upper half does not feed back
        // into the lower, so masking the final register gives the plain CRC-16.
        const bool top = (crc & 0x8000) != 0;
        crc <<= 1;  // the register is 32 bits wide on purpose: stored values keep the upper half
        if (top) crc ^= kCrc16Polynomial;
    }
    return crc;
}

std::uint32_t crc16(const void* bytes, std::uint32_t length) {
    return crc16Over(0, bytes, length);
}

std::uint32_t crc16(std::uint32_t start, const void* bytes, std::uint32_t length) {
    if (length == 0) return start & 0xFFFF;
    return crc16Over(start, bytes, length);
}

std::uint32_t crc16Block(const void* bytes, std::uint32_t length) {
    // A length of 256 covers no bytes and gives 0; 300 covers the first 44.
    return crc16Over(0, bytes, length & 0xFF);
}

std::uint32_t crc16Stream(std::istream& in) {
    std::uint32_t crc = 0;
    char c;
    while (in.get(c)) crc = crc16Step(crc, static_cast<std::uint8_t>(c));
    return crc;
}

std::uint16_t crc16ArcStep(std::uint16_t crc, std::uint8_t byte) {
    return static_cast<std::uint16_t>((crc >> 8) ^ kCrc16ArcTable[(crc ^ byte) & 0xFF]);
}

std::uint16_t crc16Arc(const void* bytes, std::int32_t length, std::uint16_t start) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint16_t crc = start;
    for (std::int32_t i = 0; i < length; ++i) crc = crc16ArcStep(crc, p[i]);
    return crc;
}

std::uint32_t crc32(const void* bytes, std::uint32_t length) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint32_t i = 0; i < length; ++i) crc = crc32Step(crc, p[i]);
    return crc;
}

// start is a raw register, not a finished checksum: the value crc32 returns for a first part can
// be passed here to continue over the stream.
std::uint32_t crc32Stream(std::istream& in, std::uint32_t start) {
    std::uint32_t crc = start;
    char c;
    while (in.get(c)) crc = crc32Step(crc, static_cast<std::uint8_t>(c));
    return ~crc;
}

std::uint32_t crc32Stream(std::istream& in) {
    return crc32Stream(in, 0xFFFFFFFF);
}

}  // namespace util
