/*
 * Writes and reads whole numbers on a bit stream with two leading bits that choose one of four
 * widths for the value behind them. The variable forms end in printBits and scanBits, which move
 * raw fields; the signed ones share printSigned and scanSigned and differ in the width table
 * alone. The stream holds no mark of the table or the form used, so a reader must take the fields
 * in the order and with the functions they were written with. Reals and strings are built on the
 * same integers.
 */
#include "storage/forms/bit_codec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "kernel/error.h"

namespace storage {

namespace {

using WidthTable = std::array<int, 4>;
constexpr WidthTable kStandardWidths{4, 8, 16, 32};
constexpr WidthTable kShortWidths{4, 6, 9, 32};
constexpr WidthTable kLongWidths{8, 14, 24, 32};
constexpr unsigned kSizeCodeBits = 2;
constexpr unsigned kCharBits = 8;

int widthOf(const WidthTable& table, int code) {
    // A code scanned from two bits is within 0 to 3, so this can only stop callers of the three
    // public width functions.
    if (code < 0 || code > 3) throw kernel::Error("Invalid field size code");
    return table[static_cast<std::size_t>(code)];
}

/// The smallest code whose signed range of the table holds the value.
int signedCode(const WidthTable& table, std::int32_t value) {
    // With the standard widths 7 fits the 4-bit range of −8 to 7 and gets code 0, while 8 gets
    // code 1. Code 3 needs no test, since 32 bits hold any value.
    for (int code = 0; code < 3; ++code) {
        const std::int64_t half = std::int64_t{1} << (table[static_cast<std::size_t>(code)] - 1);
        if (value >= -half && value < half) return code;
    }
    return 3;
}

void printSigned(util::bitstream& bs, const WidthTable& table, std::int32_t value) {
    const int code = signedCode(table, value);
    printBits(bs, static_cast<std::uint32_t>(code), kSizeCodeBits);
    // Only the low bits of the two's complement go out: −3 in 4 bits is 1101.
    printBits(bs, static_cast<std::uint32_t>(value), static_cast<unsigned>(table[static_cast<std::size_t>(code)]));
}

std::int32_t scanSigned(util::bitstream& bs, const WidthTable& table) {
    const int code = static_cast<int>(scanBits(bs, kSizeCodeBits));
    const auto width = static_cast<unsigned>(widthOf(table, code));
    std::uint32_t raw = scanBits(bs, width);
    // Extends the sign by hand: 1101 has its top bit set, so the bits above it are filled and the
    // result is −3 again. Width 32 is left out because it needs no extension and a shift by 32 is
    // undefined.
    if (width < 32 && (raw & (std::uint32_t{1} << (width - 1))) != 0) raw |= ~((std::uint32_t{1} << width) - 1);
    return static_cast<std::int32_t>(raw);
}

}  // namespace

int varFieldWidth(int code) {
    return widthOf(kStandardWidths, code);
}
int shortVarFieldWidth(int code) {
    return widthOf(kShortWidths, code);
}
int longVarFieldWidth(int code) {
    return widthOf(kLongWidths, code);
}

void printBits(util::bitstream& bs, std::uint32_t value, unsigned n) {
    // The stream takes the field from memory least significant byte first, whatever the host's byte order.
    const std::array<unsigned char, 4> bytes{static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                             static_cast<unsigned char>(value >> 16),
                                             static_cast<unsigned char>(value >> 24)};
    bs.write(bytes.data(), n);
}

std::uint32_t scanBits(util::bitstream& bs, unsigned n) {
    // Zeroed first, so that the bits above a field shorter than 32 read as zero.
    std::array<unsigned char, 4> bytes{};
    bs.read(bytes.data(), n);
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

std::uint64_t remainingBits(const util::bitstream& bs) {
    const std::uint64_t total = std::uint64_t{bs.size} * 8;
    // A position at or past the end gives 0; the plain unsigned difference would wrap to a huge
    // number.
    return bs.position < total ? total - bs.position : 0;
}

void printVarUInt(util::bitstream& bs, std::uint32_t value) {
    int code = 3;
    // The bounds are unsigned, unlike those in signedCode: 15 still takes code 0 and 6 bits in
    // all, 16 takes code 1 and 10 bits.
    if (value <= 0xF) {
        code = 0;
    } else if (value <= 0xFF) {
        code = 1;
    } else if (value <= 0xFFFF) {
        code = 2;
    }
    printBits(bs, static_cast<std::uint32_t>(code), kSizeCodeBits);
    printBits(bs, value, static_cast<unsigned>(varFieldWidth(code)));
}

std::uint32_t scanVarUInt(util::bitstream& bs) {
    const int code = static_cast<int>(scanBits(bs, kSizeCodeBits));
    return scanBits(bs, static_cast<unsigned>(varFieldWidth(code)));
}

void printVarInt(util::bitstream& bs, std::int32_t value) {
    printSigned(bs, kStandardWidths, value);
}
std::int32_t scanVarInt(util::bitstream& bs) {
    return scanSigned(bs, kStandardWidths);
}
void printShortVarInt(util::bitstream& bs, std::int32_t value) {
    printSigned(bs, kShortWidths, value);
}
std::int32_t scanShortVarInt(util::bitstream& bs) {
    return scanSigned(bs, kShortWidths);
}
void printLongVarInt(util::bitstream& bs, std::int32_t value) {
    printSigned(bs, kLongWidths, value);
}
std::int32_t scanLongVarInt(util::bitstream& bs) {
    return scanSigned(bs, kLongWidths);
}

void printVarUIntD(util::bitstream& bs, double value) {
    printVarUInt(bs, static_cast<std::uint32_t>(truncToInt32(value)));
}

double scanVarUIntD(util::bitstream& bs) {
    // The cast restores the sign: −5.7 was written as the pattern of −5, and without the cast it
    // would read back as 4294967291.
    return static_cast<std::int32_t>(scanVarUInt(bs));
}

void printVarIntD(util::bitstream& bs, double value) {
    printVarInt(bs, truncToInt32(value));
}
double scanVarIntD(util::bitstream& bs) {
    return scanVarInt(bs);
}

void printString(util::bitstream& bs, const std::string& text) {
    printVarUInt(bs, static_cast<std::uint32_t>(text.size()));
    for (const char c : text) printBits(bs, static_cast<unsigned char>(c), kCharBits);
}

void scanString(util::bitstream& bs, std::string& text) {
    // Cleared before the length is read, so when the stream raises midway the text holds the bytes
    // read up to then.
    text.clear();
    const std::uint32_t length = scanVarUInt(bs);
    // A length from outside reserves no more than the stream still holds; reading on raises at its end.
    text.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, remainingBits(bs) / kCharBits)));
    for (std::uint32_t i = 0; i < length; ++i) text.push_back(static_cast<char>(scanBits(bs, kCharBits)));
}

}  // namespace storage
