// The cartridge unit: where the cartridge is, the unit's clock, and the automatic-driving data sent to it.
#include <bit>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/cartridge/avto_pdo_set.h"
#include "drivers/cartridge/cu200_monitor.h"
#include "drivers/demo_node.h"
#include "kernel/time/calendar.h"
#include "kernel/time/clock.h"

namespace driver {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Frames given to `receive` reach the monitor as if the unit had sent them, and the sections it
// announces collect here in order, -1 standing for none. The tests compare the whole list, so a
// repeated or extra announcement fails them as surely as a missing one. The automatic-driving data
// takes the opposite way: structures or raw records go into `CAvtoPdoSet`, and the tests look at
// the bytes it builds, the dictionary entries it fills and the frames it sends.
class Positions final : public ISectionListener {
public:
    void setSection(int section) override { heard.push_back(section); }
    std::vector<int> heard;
};

class CartridgeMonitor : public kelvo::test::DemoNode {
protected:
    void SetUp() override {
        // The base builds the node; `*driver` can be used only after it.
        DemoNode::SetUp();
        monitor = std::make_unique<cuTovu200>(*driver);
        monitor->init();
        monitor->addPositionListener(&positions);
    }
    void TearDown() override {
        // The monitor goes while the node it was built on still stands. It also goes before
        // `positions`, which is declared after it and would otherwise be destroyed first, leaving
        // the monitor with a dead listener.
        monitor.reset();
        DemoNode::TearDown();
    }
    std::unique_ptr<cuTovu200> monitor;
    Positions positions;
};

// 0x1420 reports for section 1 and 0x1421 for section 2. The repeated 0x01 announces nothing,
// because listeners hear changes only. 0x08 has bits 0-1 clear and still means present, so the
// byte of 0x1421 is not judged by the same bits as that of 0x1420.
TEST_F(CartridgeMonitor, ACartridgeMovedToTheOtherSectionIsFirstGoneThenThere) {
    receive(0x1420, {0x01});
    receive(0x1420, {0x01});
    receive(0x1420, {0x00});
    receive(0x1421, {0x08});
    EXPECT_EQ(positions.heard, (std::vector<int>{1, -1, 2}));
}

// Section 2 is announced while section 1 is still reported. When 0x1420 then turns to none,
// listeners hear nothing, as section 2 remains; -1 comes only with the 0x00 on 0x1421.
TEST_F(CartridgeMonitor, WithBothSectionsReportingNoneComesOnlyWhenBothAreGone) {
    receive(0x1420, {0x05});  // bits 0-1 = 1
    receive(0x1421, {0x09});
    receive(0x1420, {0x02});  // bits 0-1 = 2: none
    receive(0x1421, {0x00});
    EXPECT_EQ(positions.heard, (std::vector<int>{1, 2, -1}));
    // The last byte on 0x1420 is 0x02: none for the listeners, yet not zero, so the status still
    // says 1. The literal is in two pieces because a hex escape takes every hex digit that
    // follows, and "\xF11" would be read as one escape.
    EXPECT_EQ(monitor->getStatus("section"),
              "\xF1"
              "1")
        << "the raw byte, not the presence, names the section";
    receive(0x1420, {0x00});
    EXPECT_EQ(monitor->getStatus("section"), "\xF1?");
}

TEST_F(CartridgeMonitor, AUnitThatFallsSilentIsForgottenBetweenFourAndSixSeconds) {
    // Forgetting a silent unit is tested with the monitor running; the other tests need only the
    // frames. The two delays check 3.9 s and 6.1 s after the frame, leaving the exact moment
    // between them open.
    monitor->run();
    receive(0x1420, {0x01});
    os::delay(3.9);
    EXPECT_EQ(positions.heard, (std::vector<int>{1}));
    os::delay(2.2);
    EXPECT_EQ(positions.heard, (std::vector<int>{1, -1}));
    monitor->stop();
}

TEST_F(CartridgeMonitor, TheClockIsReadFromItsBcdBytesAndSetInThem) {
    EXPECT_EQ(monitor->getCartridgeTime(), datetime::CSDateTime(2440588, 0)) << "1 January 1970 before any";
    // Seconds, minutes, hours, day, month, year, each byte two decimal digits: 0x30 0x15 0x08 is
    // 08:15:30, or 29730000 ms, and 0x28 0x12 0x26 is 28 December 2026.
    receive(0x1422, {0x30, 0x15, 0x08, 0x28, 0x12, 0x26});
    const datetime::CSDateTime time = monitor->getCartridgeTime();
    EXPECT_EQ(time.day, os::dateToDayNumber(2026, 12, 28));
    EXPECT_EQ(time.milliseconds, ((8u * 60 + 15) * 60 + 30) * 1000);
    // A bad time and a bad date are marked apart: hour 25 gives the milliseconds of a whole day,
    // one more than the last valid value, and does not roll over into the next date.
    receive(0x1422, {0x00, 0x00, 0x25, 0x28, 0x12, 0x26});
    EXPECT_EQ(monitor->getCartridgeTime().milliseconds, datetime::kMsPerDay) << "hour 25";
    receive(0x1422, {0x00, 0x00, 0x00, 0x31, 0x02, 0x26});
    EXPECT_EQ(monitor->getCartridgeTime().day, datetime::kInvalidDay) << "31 February";

    monitor->setCartridgeTime(os::dateToDayNumber(2031, 3, 9), ((23u * 60 + 59) * 60 + 58) * 1000);
    EXPECT_EQ(sentOn(0x1822), (std::vector<Bytes>{{0x58, 0x59, 0x23, 0x09, 0x03, 0x31, 0, 0}}));
}

TEST(AvtoPdoSet, MotionFramesInTheirUnits) {
    AvtoMotion m;
    m.x = 12345.9;
    m.km = 12;
    m.picket = 3;
    m.v = 20.0;
    m.speedLimit = 25.0;
    m.distanceToNextLimit = 250.7;
    m.tractionCurrentSetPoint = 502.0;
    m.cabSignal = 4;
    // Fractions are cut, not rounded: 12345.9 becomes 12345, which is 0x3039 and goes low byte
    // first. The kilometre starts at byte 4 and the picket at byte 6.
    EXPECT_EQ(CAvtoPdoSet::point1(m), (CAvtoPdoSet::Frame{0x39, 0x30, 0, 0, 12, 0, 3, 0}));
    const auto point2 = CAvtoPdoSet::point2(m);
    // 20 m/s is 72 km/h, or 144 halves; the limit of 25 m/s is 90 km/h, or 180.
    EXPECT_EQ(point2[0], 144) << "20 m/s in 0.5 km/h";
    EXPECT_EQ(point2[2], 180);
    EXPECT_EQ(point2[3], 100) << "502 A in 5 A";
    EXPECT_EQ(point2[5], 20);
    EXPECT_EQ(point2[6], 4);
    EXPECT_EQ(point2[7], 4);
    const auto point3 = CAvtoPdoSet::point3(m);
    // A picket counts as 100 m, so the limit lies at 12550 m. Rounding would give 13 here, cutting
    // gives 12.
    EXPECT_EQ(point3[1] | point3[2] << 8, 12) << "(12000 + 300 + 250) / 1000";
    EXPECT_EQ(point3[5] | point3[6] << 8, 5) << "250.7 m in 50 m";
}

TEST(AvtoPdoSet, ListsRecordsAndControlBytes) {
    EXPECT_EQ(CAvtoPdoSet::dynamicLimits({}), (Bytes{0, 0}));
    // A two-byte count comes first, then seven bytes a limit: the first two positions take two
    // bytes each, the other two one each, and the speed goes last in whole km/h (25 m/s is 90). Of
    // 0x101 only the low byte goes out.
    EXPECT_EQ(CAvtoPdoSet::dynamicLimits({{{0x101, 2, 3, 4}, 25.0}}), (Bytes{1, 0, 0x01, 0, 2, 0, 3, 4, 90}));
    // The two masses change places on the way and are cut to thousands: 70500 goes first as 70,
    // then 95000 as 95.
    EXPECT_EQ(CAvtoPdoSet::coaches({{7, 95000.0, 70500.0}}), (Bytes{1, 0, 7, 70, 95}));

    CAvtoPdoSet::TripRecord record{};
    // Each byte gets its own value, so a misplaced one shows. Frame n starts with its number and
    // carries seven bytes from 7n on; frame 4 has only bytes 28-31 left, and its last three places
    // keep what frame 3 had there.
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i + 100);
    const auto frames = CAvtoPdoSet::tripFrames(record);
    EXPECT_EQ(frames[1], (CAvtoPdoSet::Frame{1, 107, 108, 109, 110, 111, 112, 113}));
    EXPECT_EQ(frames[4], (CAvtoPdoSet::Frame{4, 128, 129, 130, 131, 125, 126, 127})) << "bytes 5-7 repeat frame 3's";

    // Ten values go into eight bytes: one of the three nines before the 5 is left out, and one of
    // the three after it.
    AvtoControl control{1, 9, 9, 9, 5, 9, 9, 9, 3, 0};
    EXPECT_EQ(CAvtoPdoSet::control(control), (CAvtoPdoSet::Frame{1, 9, 9, 5, 9, 9, 3, 0}));
    AvtoSensors sensors{};
    sensors[9] = 11;
    sensors[10] = 12;
    sensors[20] = 2;
    // Sensors 9 and 10 go to bytes 0 and 1, but sensor 20 to byte 5, so the bytes do not follow
    // the sensor numbers in an unbroken run.
    EXPECT_EQ(CAvtoPdoSet::sensors2(sensors), (CAvtoPdoSet::Frame{11, 12, 0, 0, 0, 2, 0, 0}));
}

class AvtoData : public kelvo::test::DemoNode {};

TEST_F(AvtoData, TheTableNumberAndTheFullDistanceReachTheDictionary) {
    CAvtoPdoSet set(*driver);
    set.init();
    AvtoStaticData data;
    data.tableNumber = 4321;
    data.firstRoute = 7;
    set.writeStaticData(data);
    std::uint16_t table = 0;
    driver->readEntry(0x2000, 6, &table, 2, nullptr, canopen::dict::DataType::U16);
    EXPECT_EQ(table, 4321);

    // The distance is written twice, in 16 bits to 0x2001:3 and in 32 bits to 0x2001:4, cut to
    // whole metres both times.
    AvtoMotion m;
    m.distanceToNextLimit = 1234.5;
    set.sendMotion(m);
    std::uint16_t near = 0;
    std::uint32_t far = 0;
    driver->readEntry(0x2001, 3, &near, 2, nullptr, canopen::dict::DataType::U16);
    driver->readEntry(0x2001, 4, &far, 4, nullptr, canopen::dict::DataType::U32);
    EXPECT_EQ(near, 1234);
    EXPECT_EQ(far, 1234u);
    EXPECT_EQ(sentOn(0x1811).size(), 1u);
    EXPECT_EQ(sentOn(0x1817).size(), 1u);

    set.writeDynamicLimits({{{1, 2, 3, 4}, 10.0}, {{5, 6, 7, 8}, 20.0}});
    std::uint8_t limits[32] = {};
    std::int32_t size = 0;
    driver->readEntry(0x2005, 1, limits, sizeof limits, &size, canopen::dict::DataType::DMN);
    // Two bytes of count and two limits of seven; the last byte is the second speed, 20 m/s as 72
    // km/h.
    EXPECT_EQ(size, 16);
    EXPECT_EQ(limits[0], 2);
    EXPECT_EQ(limits[15], 72);

    set.sendTripRecord({});
    EXPECT_EQ(sentOn(0x1816).size(), 5u) << "five frames of one record, none lost to a burst";
}

}  // namespace
}  // namespace driver

namespace driver {
namespace {

// Writes a double as eight bytes, lowest first, whatever the byte order of the host. There is no
// bounds check: `at + 8` must not exceed the size of `bytes`.
void putDouble(std::vector<std::uint8_t>& bytes, std::size_t at, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

class OpenSystemRecords : public kelvo::test::DemoNode {};

TEST_F(OpenSystemRecords, ReachThePdoSetFieldByFieldAndShortOnesAreRefused) {
    CAvtoPdoSet set(*driver);
    set.init();
    using Kind = cu200::OpenSystemRecord;

    std::vector<std::uint8_t> a(44, 0);
    a[0] = 1;
    // 0x3039 low byte first, at offset 14 of the record.
    a[14] = 0x39;  // table number 12345
    a[15] = 0x30;
    EXPECT_TRUE(sendOpenSystemRecord(set, Kind::A, a.data(), a.size(), 1));
    std::uint16_t table = 0;
    driver->readEntry(0x2000, 6, &table, 2, nullptr, canopen::dict::DataType::U16);
    EXPECT_EQ(table, 12345);

    std::vector<std::uint8_t> b(100, 0);
    putDouble(b, 16, 20.0);  // v
    b[96] = 6;               // cab signal
    EXPECT_TRUE(sendOpenSystemRecord(set, Kind::B, b.data(), b.size(), 1));
    ASSERT_EQ(sentOn(0x1812).size(), 1u);
    EXPECT_EQ(sentOn(0x1812)[0][0], 144);
    EXPECT_EQ(sentOn(0x1812)[0][7], 6);
    // One byte short of the 100 just accepted: the call returns false, and the frame count stays
    // at one, so nothing was sent from part of a record.
    EXPECT_FALSE(sendOpenSystemRecord(set, Kind::B, b.data(), 99, 1));
    EXPECT_EQ(sentOn(0x1812).size(), 1u);

    // A limit record takes 24 bytes with its speed at offset 16, so the second one starts at 24
    // and has its speed at 40. Three records would need 72 bytes.
    std::vector<std::uint8_t> limits(48, 0);
    limits[24] = 9;               // second limit's first position
    putDouble(limits, 40, 10.0);  // its speed, 36 km/h
    EXPECT_FALSE(sendOpenSystemRecord(set, Kind::DynVlims, limits.data(), limits.size(), 3)) << "3 records in 48 bytes";
    EXPECT_TRUE(sendOpenSystemRecord(set, Kind::DynVlims, limits.data(), limits.size(), 2));
    std::uint8_t object[32] = {};
    std::int32_t size = 0;
    driver->readEntry(0x2005, 1, object, sizeof object, &size, canopen::dict::DataType::DMN);
    ASSERT_EQ(size, 16);
    // In the object a limit takes 7 bytes after the count of 2, so the second one starts at 2 + 7
    // = 9.
    EXPECT_EQ(object[9], 9);
    EXPECT_EQ(object[15], 36);
}

}  // namespace
}  // namespace driver
