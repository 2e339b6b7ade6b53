// The CANopen driver's own operations: argument checks of the SDO operations, the dictionary access with result
// codes, entries made at run time, and its started state.
#include <gtest/gtest.h>

#include "canopen/node/canopen_drv.h"
#include "canopen/node_fixture.h"
#include "support/failure.h"

namespace canopen {
namespace {

using kelvo::test::failureText;
using test::nodeBasics;

class Driver : public test::NodeFixture {};

TEST_F(Driver, WrongSdoArgumentsThrowTheirCheck) {
    make(nodeBasics(), NodeConfig{});
    std::uint8_t buffer[4];
    const auto up = [&](int node, int index, int sub, int size) {
        return failureText([&] { driver->sdoUpload(node, index, sub, buffer, size, nullptr, 0, 0.0, 1.0); });
    };
    EXPECT_EQ(up(0, 0x1000, 0, 4), "dstNodeId > 0 failed");
    EXPECT_EQ(up(128, 0x1000, 0, 4), "dstNodeId <= 127 failed");
    EXPECT_EQ(up(5, -1, 0, 4), "dstIdx >= 0 failed");
    EXPECT_EQ(up(5, 0x10000, 0, 4), "dstIdx < 0x10000 failed");
    EXPECT_EQ(up(5, 0x1000, 256, 4), "dstSubIdx < 0x100 failed");
    EXPECT_EQ(up(5, 0x1000, -1, 4), "dstSubIdx >= 0 failed");
    EXPECT_EQ(up(5, 0x1000, 0, -1), "bufSize >= 0 failed");
    EXPECT_EQ(failureText([&] { driver->sdoDownload(5, 0x1000, 0, buffer, 0, 0, 0.0, 1.0); }), "size > 0 failed");
}

TEST_F(Driver, ANodeWithoutClientEntryIsRefusedWithoutAFrame) {
    make(nodeBasics(), NodeConfig{});
    stack().storeState(6);
    std::uint8_t buffer[4];
    EXPECT_EQ(driver->sdoUpload(5, 0x1000, 0, buffer, 4, nullptr, 0, 0.0, 1.0), 1);
    // No tries still give a result: that of one transfer.
    EXPECT_EQ(driver->sdoUploadRetry(5, 0x1000, 0, buffer, 4, nullptr, 0, 0.0, 1.0, 0), 1);
    EXPECT_EQ(driver->sdoDownloadRetry(5, 0x1000, 0, buffer, 4, 0, 0.0, 1.0, 3), 1);
    EXPECT_TRUE(can->sent().empty());
}

TEST_F(Driver, DictionaryAccessGivesResultCodes) {
    make(nodeBasics() + "2000h|*|var|u16|rw|7|value\n", NodeConfig{});
    std::uint16_t value = 0;
    std::int32_t size = 0;
    EXPECT_EQ(driver->readEntry(0x2000, 0, &value, 2, &size, dict::DataType::U16), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(size, 2);
    EXPECT_EQ(driver->readEntry(0x2001, 0, &value, 2, nullptr, dict::DataType::Any), 1);
    EXPECT_EQ(driver->readEntry(0x2000, 0, &value, 2, nullptr, dict::DataType::U8), 6);
    EXPECT_EQ(driver->writeEntry(0x2000, 0, &value, 1, dict::DataType::Any), 3);
    std::int32_t error = 0;
    EXPECT_FALSE(driver->checkWriteEntry(0x2001, 0, 2, error, dict::DataType::Any));
    EXPECT_EQ(error, 1);
    EXPECT_TRUE(driver->checkReadEntry(0x2000, 0, error, dict::DataType::Any));
}

TEST_F(Driver, EntriesMadeAtRunTime) {
    make(nodeBasics(), NodeConfig{});
    EXPECT_EQ(failureText([&] { driver->createEntry(0, "zero"); }), "Invalid OD Index");
    EXPECT_EQ(failureText([&] { driver->createEntry(25856, "high"); }), "Invalid OD Index");
    EXPECT_EQ(failureText([&] { driver->createEntry(0x1004, "again"); }), "Duplicated index in OD");
    driver->createSubEntry(0x3000, 0, "count", makeStoredValue<dict::DataType::U8>(2).release(), true);
    driver->createSubEntry(0x3000, 1, "first", makeStoredValue<dict::DataType::U32>(0x11).release(), true);
    std::uint32_t value = 0;
    EXPECT_EQ(driver->readEntry(0x3000, 1, &value, 4, nullptr, dict::DataType::U32), 0);
    EXPECT_EQ(value, 0x11u);
    auto orphan = makeStoredValue<dict::DataType::U8>(0);
    EXPECT_EQ(failureText([&] { driver->createSubEntry(0x3001, 1, "orphan", orphan.get(), false); }),
              "Entry index not found");
}

TEST_F(Driver, StartedBetweenStartAndStop) {
    make(nodeBasics(), NodeConfig{});
    EXPECT_FALSE(driver->isStarted());
    driver->start();
    EXPECT_TRUE(driver->isStarted());
    driver->stop();
    EXPECT_FALSE(driver->isStarted());
    EXPECT_EQ(sdoTransferTypeName(4), "auto-select(block)");
    EXPECT_EQ(sdoTransferTypeName(5), "???");
    EXPECT_EQ(errorText(2), "INVALID ERROR CODE");
    EXPECT_EQ(errorText(9), "INVALID ERROR CODE");
    EXPECT_EQ(errorText(10), "interrupted by query from other node");
}

}  // namespace
}  // namespace canopen
