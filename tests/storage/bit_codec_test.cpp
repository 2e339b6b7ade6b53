/*
 * Writes values with the variable-width bit codec and reads them back, checking the value and
 * often the exact number of bits spent. A number travels as a two-bit width code followed by a
 * payload of the width that code selects, and the standard, short and long forms differ in their
 * width tables. Texts build on this with a length field before their bytes.
 */
#include "storage/forms/bit_codec.h"

#include <string>

#include <gtest/gtest.h>

#include "bit_fields.h"
#include "kernel/error.h"

namespace storage {
namespace {

using test::BitBuffer;

TEST(BitCodec, UnsignedFieldsTakeTheSmallestWidth) {
    // Payloads are 4, 8, 16 or 32 bits. So 15 takes 2 + 4 = 6 bits, while 16 no longer fits four
    // and takes 2 + 8 = 10.
    for (const auto& [value, bits] : {std::pair{0u, 6u},
                                      {15u, 6u},
                                      {16u, 10u},
                                      {255u, 10u},
                                      {256u, 18u},
                                      {65535u, 18u},
                                      {65536u, 34u},
                                      {0xFFFFFFFFu, 34u}}) {
        BitBuffer b;
        printVarUInt(b.stream, value);
        EXPECT_EQ(b.stream.position, bits) << value;
        auto r = b.reader();
        EXPECT_EQ(scanVarUInt(r), value);
    }
}

TEST(BitCodec, SignedFieldsSignExtendFromTheirWidth) {
    struct Case {
        std::int32_t value;
        unsigned standard, shortBits, longBits;
    };
    // Short payloads are 4, 6, 9 or 32 bits, long ones 8, 14, 24 or 32. The sign bit counts: 8
    // would read back as -8 from four bits, so it needs a wider field. -33 is just below the
    // six-bit minimum of -32, so its short form takes 2 + 9 = 11 bits.
    for (const Case& c : {Case{7, 6, 6, 10},
                          {8, 10, 8, 10},
                          {-8, 6, 6, 10},
                          {-9, 10, 8, 10},
                          {-1, 6, 6, 10},
                          {-33, 10, 11, 10},
                          {200, 18, 11, 16},
                          {-8193, 18, 34, 26},
                          {1 << 30, 34, 34, 34}}) {
        BitBuffer b;
        printVarInt(b.stream, c.value);
        const auto afterStandard = b.stream.position;
        printShortVarInt(b.stream, c.value);
        const auto afterShort = b.stream.position;
        printLongVarInt(b.stream, c.value);
        EXPECT_EQ(afterStandard, c.standard) << c.value;
        EXPECT_EQ(afterShort - afterStandard, c.shortBits) << c.value;
        EXPECT_EQ(b.stream.position - afterShort, c.longBits) << c.value;
        // Scans must follow the order of the prints, because nothing in the stream tells the three
        // forms apart and one width code means different widths in each.
        auto r = b.reader();
        EXPECT_EQ(scanVarInt(r), c.value);
        EXPECT_EQ(scanShortVarInt(r), c.value);
        EXPECT_EQ(scanLongVarInt(r), c.value);
    }
}

TEST(BitCodec, RealsTravelAsWholeMetresAndNegativesAsTheirPattern) {
    BitBuffer b;
    // The fraction is cut towards zero, giving -5. As an unsigned pattern that is 0xFFFFFFFB,
    // which needs the full 2 + 32 bits.
    printVarUIntD(b.stream, -5.7);
    EXPECT_EQ(b.stream.position, 34u);
    printVarUIntD(b.stream, 12.9);
    printVarIntD(b.stream, -200.5);
    auto r = b.reader();
    EXPECT_EQ(scanVarUIntD(r), -5.0);
    EXPECT_EQ(scanVarUIntD(r), 12.0);
    EXPECT_EQ(scanVarIntD(r), -200.0);
}

TEST(BitCodec, TextsAreALengthAndTheirBytes) {
    BitBuffer b;
    printString(b.stream, "");
    EXPECT_EQ(b.stream.position, 6u);
    printString(b.stream, "abc");
    // The length 3 takes 6 bits and the three characters take 8 bits each.
    EXPECT_EQ(b.stream.position, 6u + 6u + 24u);
    auto r = b.reader();
    std::string text = "stale";
    scanString(r, text);
    EXPECT_EQ(text, "");
    scanString(r, text);
    EXPECT_EQ(text, "abc");
}

TEST(BitCodec, AHugeTextLengthRunsOutOfInputWithoutReservingIt) {
    BitBuffer b(8);
    printVarUInt(b.stream, 0xFFFFFFF0u);  // a length no buffer can hold
    auto r = b.reader();
    std::string text;
    // Only the length field was written, so the text's bytes are missing. The small capacity
    // afterwards shows that memory follows the bytes read, not the claimed length.
    EXPECT_THROW(scanString(r, text), kernel::Error);
    EXPECT_LT(text.capacity(), 64u);
}

TEST(BitCodec, WidthTablesRefuseCodesOutsideTwoBits) {
    EXPECT_EQ(varFieldWidth(2), 16);
    EXPECT_EQ(shortVarFieldWidth(2), 9);
    EXPECT_EQ(longVarFieldWidth(2), 24);
    EXPECT_THROW(varFieldWidth(4), kernel::Error);
    EXPECT_THROW(longVarFieldWidth(-1), kernel::Error);
}

}  // namespace
}  // namespace storage
