// The SAUT values of the KLUB-U link are handed out while at most 3 s old.
#include "drivers/klub/saut_value_store.h"

#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "support/fixture.h"

namespace driver {
namespace {

class SautValues : public kelvo::test::Fixture {};

TEST_F(SautValues, AreGivenForThreeSecondsAndNeverBeforeTheyCame) {
    SautValueStore store;
    std::uint32_t value = 77;
    std::uint8_t byte = 5;
    EXPECT_FALSE(store.getDistance(value));
    EXPECT_FALSE(store.getAllowedSpeed(value));
    EXPECT_FALSE(store.getByteValue(byte));
    EXPECT_EQ(value, 77u) << "left as it is";

    // The distance is set at 0 s and the speed at 1.0 s, and each ages by itself: at 3.1 s the
    // distance has run out while the speed, 2.1 s old, is still given.
    store.setDistance(1234);
    os::delay(1.0);
    store.setAllowedSpeed(60);
    os::delay(1.9);
    ASSERT_TRUE(store.getDistance(value)) << "2.9 s old";
    EXPECT_EQ(value, 1234u);
    os::delay(0.2);
    EXPECT_FALSE(store.getDistance(value)) << "3.1 s old";
    ASSERT_TRUE(store.getAllowedSpeed(value));
    EXPECT_EQ(value, 60u);
    EXPECT_FALSE(store.getByteValue(byte));

    // The current store is a plain pointer shared by the process and the store here is a local, so
    // the pointer must go back to null before the test returns.
    EXPECT_EQ(SautValueStore::current(), nullptr);
    SautValueStore::setCurrent(&store);
    EXPECT_EQ(SautValueStore::current(), &store);
    SautValueStore::setCurrent(nullptr);
}

}  // namespace
}  // namespace driver
