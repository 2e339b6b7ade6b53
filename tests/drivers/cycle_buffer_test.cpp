// The cyclic buffer: order across the wrap, the length checks, and no overwriting of unread elements.
#include "drivers/layer/cycle_buffer.h"

#include <array>
#include <numeric>

#include <gtest/gtest.h>

#include "kernel/error.h"

namespace driver {
namespace {

using Buffer = CycleBuffer<int, 8>;

// Elements go in and out in blocks through `write` and `read`, and the tests look at what each
// call returns, at `count` and at the order of what comes out. Here 4 and 5 are still unread when
// six more arrive, which fills all eight places and makes both the write and the later read run
// over the end of the storage.
TEST(CycleBuffer, KeepsArrivalOrderAcrossTheWrap) {
    Buffer buffer;
    const std::array<int, 5> first{1, 2, 3, 4, 5};
    ASSERT_TRUE(buffer.write(first.data(), 5));
    std::array<int, 8> out{};
    EXPECT_EQ(buffer.read(out.data(), 3), 3);
    const std::array<int, 6> second{6, 7, 8, 9, 10, 11};  // three to the end, three from the start
    ASSERT_TRUE(buffer.write(second.data(), 6));
    EXPECT_EQ(buffer.count(), 8);
    // In a full ring the next place to write is again the next to read, just as in an empty one,
    // so positions alone cannot tell the two apart.
    EXPECT_FALSE(buffer.empty()) << "a full buffer is not an empty one";
    EXPECT_EQ(buffer.read(out.data(), 8), 8);
    EXPECT_EQ(out, (std::array<int, 8>{4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_TRUE(buffer.empty());
}

// Borders between writes are not kept: a read may take the elements of several writes at once.
TEST(CycleBuffer, TwoWritesReadAsOne) {
    CycleBuffer<std::uint8_t, 20480> buffer;
    const std::uint8_t a[2] = {1, 2};
    const std::uint8_t b[3] = {3, 4, 5};
    buffer.write(a, 2);
    buffer.write(b, 3);
    std::uint8_t out[5] = {};
    EXPECT_EQ(buffer.read(out, 5), 5);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + 5), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(buffer.empty());
}

TEST(CycleBuffer, AWriteThatDoesNotFitIsRefusedWholeAndAReadTakesOnlyWhatIsHeld) {
    Buffer buffer;
    std::array<int, 9> values{};
    std::iota(values.begin(), values.end(), 1);
    ASSERT_TRUE(buffer.write(values.data(), 6));
    // Three elements within the capacity but beyond the free space: the answer is false, not an
    // exception, and not even the two that would fit are taken.
    EXPECT_FALSE(buffer.write(values.data(), 3)) << "two places free";
    EXPECT_EQ(buffer.count(), 6) << "nothing of the refused write is kept";
    std::array<int, 8> out{};
    EXPECT_EQ(buffer.read(out.data(), 8), 6);
    EXPECT_EQ(out[5], 6);
    EXPECT_EQ(buffer.read(out.data(), 1), 0) << "no stale element from an empty buffer";
}

TEST(CycleBuffer, ALengthBeyondTheCapacityFailsItsCheckAndChangesNothing) {
    Buffer buffer;
    std::array<int, 9> values{};
    // A length that could never be valid, above N or negative, throws even though the buffer is
    // empty; lack of room at the moment only returns false.
    EXPECT_THROW(buffer.write(values.data(), 9), kernel::Error);
    EXPECT_THROW(buffer.write(values.data(), -1), kernel::Error);
    EXPECT_TRUE(buffer.empty());
    EXPECT_TRUE(buffer.write(values.data(), 8)) << "exactly N fits an empty buffer";
}

}  // namespace
}  // namespace driver
