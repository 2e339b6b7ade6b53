/*
 * Pins the checksum functions to known values and to each other, since several variants differ
 * only in start value, masking, length handling or final inversion. Buffer, stepwise and stream
 * forms are compared over the same bytes.
 */
#include "kernel/util/crc.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

const std::string kCheck = "123456789";  // the usual check input of CRC catalogues

TEST(Crc8, XorsTheByteBeforeShifting) {
    EXPECT_EQ(util::crc8(0, "abc", 3), 0x60);
    EXPECT_EQ(util::crc8(0x5A, "abc", 0), 0x5A);
}

TEST(Crc16, KeepsTheUnmaskedRegister) {
    // Low half: CRC-16/XMODEM; high half: the bits that left bit 15.
    EXPECT_EQ(util::crc16(0, "abc", 3), 0x1F169DD6u);
    // Only the low 16 bits are compared with the catalogue value, because the register is returned
    // unmasked.
    EXPECT_EQ(util::crc16(kCheck.data(), 9) & 0xFFFF, 0x31C3u);
    EXPECT_EQ(util::crc16Block(kCheck.data(), 9), util::crc16(kCheck.data(), 9));
    std::uint32_t stepped = 0;
    for (char c : kCheck) stepped = util::crc16Step(stepped, static_cast<std::uint8_t>(c));
    EXPECT_EQ(stepped, util::crc16(0, kCheck.data(), 9));
}

TEST(Crc16, ZeroLengthGivesTheStartOrZero) {
    // With no bytes to process, the start value is still cut to its low 16 bits: 0x12345678 gives
    // 0x5678.
    EXPECT_EQ(util::crc16(0x12345678u, "x", 0), 0x5678u);
    EXPECT_EQ(util::crc16("x", 0), 0u);
    EXPECT_EQ(util::crc16Block("x", 0), 0u);
}

TEST(Crc16, WithoutStartCountsAnyLength) {
    const std::string data(300, 'q');
    EXPECT_EQ(util::crc16(data.data(), 300), util::crc16(0, data.data(), 300));
    // A length held in one byte would turn 300 into 44 and make these two equal.
    EXPECT_NE(util::crc16(data.data(), 300), util::crc16(data.data(), 300 - 256));
}

TEST(Crc16, BlockCoversTheLengthModulo256) {
    const std::string data(300, 'q');
    EXPECT_EQ(util::crc16Block(data.data(), 256), 0u);
    // 300 mod 256 is 44, so just the first 44 bytes count; a length of 256 counts as none and
    // gives 0.
    EXPECT_EQ(util::crc16Block(data.data(), 300), util::crc16(data.data(), 44));
}

TEST(Crc16, StreamReadsToTheEnd) {
    std::istringstream abc("abc");
    // 521575894 is 0x1F169DD6, the value the buffer form gives for the same text.
    EXPECT_EQ(util::crc16Stream(abc), 521575894u);
    std::istringstream empty("");
    EXPECT_EQ(util::crc16Stream(empty), 0u);
    std::istringstream failed("abc");
    failed.setstate(std::ios::failbit);
    EXPECT_EQ(util::crc16Stream(failed), 0u);
}

TEST(Crc16Arc, ArcAndModbusChecks) {
    EXPECT_EQ(util::crc16Arc(kCheck.data(), 9, 0), 0xBB3D);
    EXPECT_EQ(util::crc16Arc(kCheck.data(), 9, 0xFFFF), 0x4B37);
    // A negative length processes nothing and returns the start value.
    EXPECT_EQ(util::crc16Arc(kCheck.data(), -1, 0x1234), 0x1234);
}

TEST(Crc32, BufferGivesTheRegisterAndStreamTheStandardValue) {
    // The buffer form leaves out the final inversion: 0x340BC6D9 is the complement of the standard
    // 0xCBF43926.
    EXPECT_EQ(util::crc32(kCheck.data(), 9), 0x340BC6D9u);
    EXPECT_EQ(util::crc32(kCheck.data(), 0), 0xFFFFFFFFu);
    std::istringstream in(kCheck);
    EXPECT_EQ(util::crc32Stream(in), 0xCBF43926u);
    std::istringstream empty("");
    EXPECT_EQ(util::crc32Stream(empty), 0u);
    std::istringstream resumed("6789");
    // The uninverted register is what allows a calculation to go on: the first five bytes come
    // from the buffer, the last four from the stream, which then inverts the result.
    EXPECT_EQ(util::crc32Stream(resumed, util::crc32(kCheck.data(), 5)), 0xCBF43926u);
}

}  // namespace
