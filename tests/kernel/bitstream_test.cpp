/*
 * Checks how a bit stream lays fields into bytes, reads them back and moves its position. A small
 * helper owns a zeroed buffer and a stream over it; the tests write through the stream, look at
 * the raw bytes, and often set the position by hand to start in the middle of a byte. Reads and
 * writes share that one position, so a test that reads back what it wrote must first move it back
 * or name the start bit.
 */
#include "kernel/util/bitstream.h"

#include <array>
#include <cstdint>
#include <sstream>

#include <gtest/gtest.h>

#include "kernel/error.h"

namespace {

// The stream works on the vector's own storage, so the vector must not grow or move while the
// stream is in use. Tests that assign new contents use a list of the same length. A copy of this
// struct would have a stream still writing to the first one's bytes.
struct Bits {
    explicit Bits(std::uint32_t size) : bytes(size, 0) { stream = {bytes.data(), size, 0}; }
    template <class T>
    void put(T value, std::uint32_t n) {
        // The value goes in by address and its low n bits are taken from its bytes in memory, so
        // the expected results assume a little-endian host.
        stream.write(&value, n);
    }
    std::vector<std::uint8_t> bytes;
    util::bitstream stream;
};

TEST(Bitstream, FieldsFillEachByteFromItsLowBit) {
    Bits b(2);
    b.put<std::uint8_t>(5, 3);
    b.put<std::uint8_t>(31, 5);
    // 5 takes bits 0 to 2 and 31 takes bits 3 to 7: 0xF8 | 0x05 = 0xFD.
    EXPECT_EQ(b.bytes[0], 0xFD);
    Bits c(2);
    c.put<std::uint16_t>(0xABC, 12);
    EXPECT_EQ(c.bytes, (std::vector<std::uint8_t>{0xBC, 0x0A}));
}

TEST(Bitstream, UnalignedFieldContinuesInTheNextByteAndKeepsNeighbours) {
    Bits b(3);
    b.bytes = {0xFF, 0xFF, 0xFF};
    b.stream.position = 4;
    b.put<std::uint16_t>(0x000, 12);  // clears bits 4..15 only
    EXPECT_EQ(b.bytes, (std::vector<std::uint8_t>{0x0F, 0x00, 0xFF}));
}

TEST(Bitstream, ByteAlignedFieldsLieLeastSignificantByteFirst) {
    Bits b(14);
    for (auto [value, n] : {std::pair{0x1234u, 16u},
                            {0x5678u, 16u},
                            {0x9Au, 8u},
                            {0xBCDEF0u, 24u},
                            {0x123456u, 24u},
                            {0x78u, 8u},
                            {0xFFEEu, 16u}})
        b.put(value, n);
    // 16 + 16 + 8 + 24 + 24 + 8 + 16 = 112 bits, exactly the 14 bytes, so the last write ends at
    // the limit without an error.
    EXPECT_EQ(b.stream.position, 112u);
    EXPECT_EQ(b.stream.filledBytes(), 14u);
    EXPECT_EQ(b.bytes, (std::vector<std::uint8_t>{0x34, 0x12, 0x78, 0x56, 0x9A, 0xF0, 0xDE, 0xBC, 0x56, 0x34, 0x12,
                                                  0x78, 0xEE, 0xFF}));
}

TEST(Bitstream, ReadBackGivesTheLowBitsAndSignedReadExtends) {
    Bits b(8);
    // Starting at bit 3, the widths cover a field inside one byte (1), one that crosses into the
    // next (6) and one over five bytes (31, ending before bit 34).
    for (const std::uint32_t n : {1u, 6u, 8u, 13u, 31u}) {
        const std::uint32_t value = 0xDEADBEEF;
        b.stream.position = 3;
        b.put(value, n);
        std::uint32_t back = 0;
        b.stream.readAt(&back, 3, n);
        const std::uint32_t low = n == 32 ? value : value & ((1u << n) - 1);
        EXPECT_EQ(back, low) << n << " bits";
        EXPECT_EQ(b.stream.position, 3 + n);
        b.stream.position = 3;
        const bool negative = (low >> (n - 1)) & 1;
        // For 6 bits the low part of 0xDEADBEEF is 0x2F; its top bit is set, so the bits above are
        // filled with ones and the result is 47 - 64 = -17.
        const auto expected = static_cast<std::int32_t>(negative ? low | ~((1u << n) - 1) : low);
        EXPECT_EQ(b.stream.readSigned(n), expected) << n << " bits";
    }
    b.stream.position = 0;
    b.put<std::uint8_t>(0b111110, 6);
    b.stream.position = 0;
    EXPECT_EQ(b.stream.readSigned(6), -2);
}

TEST(Bitstream, ReadClearsTheDestinationBytesItCovers) {
    Bits b(4);
    b.bytes = {0xFF, 0x01, 0x00, 0x00};
    std::array<std::uint8_t, 4> into;
    into.fill(0xEE);
    // Nine bits touch two bytes: the second keeps just bit 8 and its other seven bits become 0,
    // while the bytes after it stay 0xEE.
    b.stream.readAt(into.data(), 0, 9);
    EXPECT_EQ(into, (std::array<std::uint8_t, 4>{0xFF, 0x01, 0xEE, 0xEE}));
    into.fill(0xEE);
    b.stream.readAt(into.data(), 0, 17);
    EXPECT_EQ(into, (std::array<std::uint8_t, 4>{0xFF, 0x01, 0x00, 0xEE}));
    into.fill(0xEE);
    EXPECT_EQ(b.stream.readAt(into.data(), 5, 0), 0u);
    EXPECT_EQ(into[0], 0);  // zero bits still clear one byte
    EXPECT_EQ(into[1], 0xEE);
    // The read before this one covered bits 0 to 16, so position 5 shows that readAt moves the
    // stream even for zero bits.
    EXPECT_EQ(b.stream.position, 5u);
}

TEST(Bitstream, CrossingTheEndThrowsLengthAndStopsAtTheFailingBit) {
    Bits b(2);
    EXPECT_EQ(b.stream.write("\xFF\xFF", 0), 0u);
    EXPECT_EQ(b.stream.position, 0u);
    b.put<std::uint16_t>(0xFFFF, 16);
    try {
        b.put<std::uint8_t>(1, 1);
        FAIL() << "no exception";
    } catch (const kernel::Error& e) {
        EXPECT_STREQ(e.what(), "length!");
    }
    EXPECT_EQ(b.stream.position, 16u);
    b.stream.position = 12;
    std::uint8_t into[2];
    // Four bits remain from 12 to 16; they are delivered and the position moves over them before
    // the exception.
    EXPECT_THROW(b.stream.read(into, 8), kernel::Error);
    EXPECT_EQ(b.stream.position, 16u);
    EXPECT_EQ(into[0], 0x0F);  // the four bits before the end arrived
}

TEST(Bitstream, SeekClampsToTheBuffer) {
    struct Case {
        std::uint32_t from;
        std::int32_t offset;
        int mode;
        std::uint32_t expected;
    };
    // Two bytes have bits 0 to 15, and the result is held in that range. Mode 0 counts from the
    // start, mode 1 from the current position (12 - 5 = 7), mode 2 back from bit 15 (15 - 5 = 10).
    for (const auto& c : {Case{0, 5, 2, 10},
                          {0, 100, 1, 15},
                          {0, -3, 0, 0},
                          {0, 4, 7, 4},
                          {12, -5, 1, 7},
                          {3, 16, 0, 15},
                          {3, 20, 2, 0}}) {
        Bits b(2);
        b.stream.position = c.from;
        b.stream.seek(c.offset, c.mode);
        EXPECT_EQ(b.stream.position, c.expected) << "from " << c.from << " seek(" << c.offset << ", " << c.mode << ")";
    }
}

TEST(Bitstream, TextForms) {
    Bits b(2);
    b.put<std::uint8_t>(0b1101, 4);
    std::ostringstream out;
    b.stream.printBits(out);
    // The bits come out in stream order, lowest first, up to the position; toBinaryString below
    // puts the highest bit first and pads to the full width of the type.
    EXPECT_EQ(out.str(), "1011");
    EXPECT_EQ(util::toBinaryString(std::uint8_t{5}), "00000101");
    EXPECT_EQ(util::toBinaryString(std::uint16_t{0x8001}), "1000000000000001");
    EXPECT_EQ(util::toBinaryString(std::uint32_t{0x80000000}), "1" + std::string(31, '0'));
}

}  // namespace
