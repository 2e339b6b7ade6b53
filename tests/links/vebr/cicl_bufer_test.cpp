// The ring of the latest values: what it holds while it fills and after it turned over, oldest first.
#include "links/vebr/cicl_bufer.h"

#include <gtest/gtest.h>

#include "kernel/error.h"

namespace {

using Values = std::vector<std::uint32_t>;

// The value pushed equals its turn, so the expected contents follow from the count alone; zero
// leaves the ring empty.
CCiclBufer filled(std::uint32_t upTo) {
    CCiclBufer ring(5);
    for (std::uint32_t v = 1; v <= upTo; ++v) ring.push(v);
    return ring;
}

TEST(CyclicBuffer, HoldsTheLatestValuesOldestFirst) {
    // After 7 pushes into 5 slots, 6 and 7 have replaced 1 and 2, so the oldest is 3. Twelve
    // pushes go round the ring more than twice.
    for (const auto& [pushed, expected] : {std::pair<std::uint32_t, Values>{0, {}},
                                           {3, {1, 2, 3}},
                                           {5, {1, 2, 3, 4, 5}},
                                           {7, {3, 4, 5, 6, 7}},
                                           {12, {8, 9, 10, 11, 12}}}) {
        const CCiclBufer ring = filled(pushed);
        EXPECT_EQ(ring.toArray(), expected) << pushed << " pushed";
        // `copyTo` is given no size, so the array must have room for the ring's full capacity.
        std::uint32_t out[5] = {};
        EXPECT_EQ(ring.copyTo(out), expected.size());
        EXPECT_EQ(Values(out, out + expected.size()), expected);
        for (std::uint32_t i = 0; i < expected.size(); ++i) EXPECT_EQ(ring.get(i), expected[i]) << pushed << ", " << i;
    }
}

TEST(CyclicBuffer, GetRefusesAnEmptyRingAndAnIndexBeyondWhatItHolds) {
    const auto textOf = [](const CCiclBufer& ring, std::uint32_t index) {
        try {
            (void)ring.get(index);
        } catch (const kernel::Error& e) {
            return std::string(e.what());
        }
        // A call that does not throw becomes a text too, and so fails the comparison.
        return std::string("no exception");
    };
    // Emptiness is reported ahead of the index, although index 0 is out of range here as well.
    EXPECT_EQ(textOf(filled(0), 0), "CCiclBufer::get {empty !}");
    // While the ring fills, the slots after the newest were never written.
    EXPECT_EQ(textOf(filled(3), 3), "CCiclBufer::get {invalid index < buf size}");
    // Seven were pushed but only five are held, so the last valid index is 4.
    EXPECT_EQ(textOf(filled(7), 5), "CCiclBufer::get {invalid index < buf size}");
}

}  // namespace
