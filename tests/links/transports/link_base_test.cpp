// The pieces every link shares: the address field and its rules, the link message and its text, the frame
// checksum, the status report with its statistics dump, the loss emulation, the cycle-time means and the empty link.
#include "links/transports/link_base.h"

#include <sstream>

#include <gtest/gtest.h>

#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "links/ksl/ksl_link.h"
#include "links/transports/dumb_link.h"
#include "links/transports/link_address.h"
#include "links/transports/link_message.h"
#include "links/transports/link_tuning.h"
#include "links/transports/null_modem_link.h"
#include "links/transports/serial_frames.h"
#include "links/transports/sulr_link.h"
#include "support/fixture.h"

namespace {

using Record = CRTLink::NetAddressRecord;

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, std::string_view piece) {
    std::size_t n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The address goes low byte first, 0x34 then 0x12, and the third byte holds the source's kind in
// its high half and the destination's in its low half: 1 and 15 give 0x1F. The destination's own
// address, 0 here, is not carried, so unpacking gives both sides the source's address.
TEST(LinkAddress, FieldCarriesTheSourceAddressAndBothKinds) {
    const auto field = rt::packAddress({0x1234, 1}, {0, 15});
    EXPECT_EQ(field, (rt::PackedAddress{0x34, 0x12, 0x1F}));
    rt::NetAddress source, destination;
    rt::unpackAddress(field, source, destination);
    EXPECT_EQ(source, (rt::NetAddress{0x1234, 1}));
    EXPECT_EQ(destination, (rt::NetAddress{0x1234, 15}));
}

// The letter comes from the master flag and not from the kind: 1 gives M and 0 gives S.
TEST(LinkAddress, TextsNameAddressKindAndSide) {
    EXPECT_EQ(rt::netAddressText({1234, 2}), "1234.2");
    EXPECT_EQ(rt::linkAddressText({{1234, 1}, 1}), "1234.1M");
    EXPECT_EQ(rt::linkAddressText({{7, 2}, 0}), "7.2S");
}

// The two numbers are stored one by one. A bad address leaves both old values, while a bad or
// missing kind leaves the new address beside the old kind, so after a failed reading the object
// may be half changed.
TEST(LinkAddress, TheStreamFormReadsBackAndAMalformedNumberStopsTheReading) {
    std::ostringstream out;
    out << rt::NetAddress{1234, 3};
    EXPECT_EQ(out.str(), "1234\n3");
    const struct {
        const char* text;
        rt::NetAddress read;
        bool good;
    } cases[] = {
        {"1234\n3", {1234, 3}, true}, {"  65535 \t 15 ", {65535, 15}, true},
        {"7\n", {7, 9}, false},                                  // the kind missing: the address kept
        {"7 two", {7, 9}, false},                                // a kind that is not a number
        {"70000 2", {5, 9}, false},                              // beyond 16 bits
        {"-1 2", {5, 9}, false},      {"12x 3", {5, 9}, false},  // a damaged number is no number
        {"", {5, 9}, false},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        // The preset 5 and 9 show which parts the reading has touched. For "12x 3" the address
        // stays 5, where a plain integer extraction would have stored 12 and stopped at the
        // letter.
        rt::NetAddress address{5, 9};
        in >> address;
        EXPECT_EQ(address, c.read) << '"' << c.text << '"';
        EXPECT_EQ(!in.fail(), c.good) << '"' << c.text << '"';
    }
}

// In synchronous mode everyone is addressed with kind 15, whatever the side. Otherwise a slave
// names the master, kind 1, in either protocol, while a master names the slave, kind 2, from
// protocol 8 on and uses 15 below it.
TEST(LinkAddress, DestinationFollowsModeSideAndProtocol) {
    const Record master{{5, 1}, 1}, slave{{5, 2}, 0};
    struct Case {
        const Record& own;
        bool syncro;
        int version;
        int expected;
    };
    for (const auto& c : {Case{master, true, 10, 15}, Case{slave, true, 10, 15}, Case{master, false, 7, 15},
                          Case{master, false, 8, 2}, Case{slave, false, 7, 1}, Case{slave, false, 10, 1}})
        EXPECT_EQ(rt::destinationKind(c.own, c.syncro, c.version), c.expected)
            << "master " << int(c.own.master) << " syncro " << c.syncro << " version " << c.version;
}

// Both conditions must hold: the same train address, and a destination kind equal to the own one
// or 15. Kind 3 fails the second, and train 301 fails the first although its kind is 2.
TEST(LinkAddress, OnlyTheOwnTrainNamingThisLocomotiveOrEveryOneIsAccepted) {
    const Record own{{300, 2}, 0};
    EXPECT_TRUE(rt::isForUs(own, {300, 1}, {300, 2}));
    EXPECT_TRUE(rt::isForUs(own, {300, 1}, {300, 15}));
    EXPECT_FALSE(rt::isForUs(own, {300, 1}, {300, 3}));
    EXPECT_FALSE(rt::isForUs(own, {301, 1}, {301, 2}));
}

// Without a data pointer the length still counts: the message gets that many zero bytes. The text
// shows the length as the third header byte, and a message without data keeps its header and
// braces.
TEST(LinkMessage, HoldsZerosWithoutDataAndPrintsItsBytes) {
    const CRTMessage zeros(0x9B, 0, 3, nullptr, 0);
    EXPECT_EQ(zeros.data, (std::vector<std::uint8_t>{0, 0, 0}));
    const std::uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(CRTMessage(0x9B, 0, 3, bytes, 0).print(), "{ 9b 00 03  01 02 03 }");
    EXPECT_EQ(CRTMessage().print(), "{ 00 00 00  }");
}

// All 200 bytes would need 12 + 600 + 1 = 613 characters. The limit is tested before a byte is
// added, so the 80th still goes in whole and ends at 252, and the closing brace makes 253.
TEST(LinkMessage, TextStopsAddingDataAtTwoHundredFiftyCharacters) {
    const std::vector<std::uint8_t> bytes(200, 0xAB);
    const std::string text = CRTMessage(0x2B, 0, 200, bytes.data(), 0).print();
    // 12 characters of header, then 3 per byte: the 80th byte starts at 249, the last below 250.
    EXPECT_EQ(count(text, "ab "), 80u);
    EXPECT_EQ(text.size(), 253u);
    EXPECT_EQ(text.back(), '}');
}

// For the digits 1 to 9 the Modbus checksum is 0x4B37, so 0x37 is appended first. The check takes
// the length without the checksum and reads the two bytes behind it, so the buffer must hold two
// bytes more than the length given.
TEST(FrameChecksum, IsModbusLowByteFirst) {
    std::vector<std::uint8_t> frame{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    links::appendCrc(frame);
    EXPECT_EQ(frame[9], 0x37);
    EXPECT_EQ(frame[10], 0x4B);
    EXPECT_TRUE(links::hasValidCrc(frame.data(), 9));
    frame[4] ^= 1;
    // The checksum bytes are left as they were: one changed bit in the data is enough for the
    // frame to be refused.
    EXPECT_FALSE(links::hasValidCrc(frame.data(), 9));
}

// A link whose status the test sets.
class StatusLink final : public CRTLinkBase {
public:
    StatusLink() : CRTLinkBase("Статистика"_cp) {}
    int status() const override { return value; }
    int value = kConnected;
};

// The threshold of the log category and the averaging count belong to the process, not to the
// link. Tests change them freely, and the tear-down puts them back so that later tests start from
// the usual values.
class LinkBase : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // The statistics dump depends on the category's level, so the category is opened fully
        // here. The test that expects no dump raises the threshold again itself.
        logs::get(logs::Nullmodem).setThreshold(logs::All);
    }
    void TearDown() override {
        logs::get(logs::Nullmodem).setThreshold(logs::kDefaultThreshold);
        links::tuning().averagingCount = 10;
        Fixture::TearDown();
    }
    StatusLink link;
};

// The message depends on the status before as well as on the new one: `kConnected` is logged as
// restored at the first call but as activated after a deactivation. The second call, with nothing
// changed, must add nothing, which the counts of one confirm.
TEST_F(LinkBase, StatusChangesAreLoggedOnceEach) {
    kelvo::test::LogCapture log;
    link.logStatus(logs::Nullmodem);  // from the initial 1
    link.logStatus(logs::Nullmodem);
    link.value = CRTLink::kDeactivated;
    link.logStatus(logs::Nullmodem);
    link.value = CRTLink::kConnected;
    link.logStatus(logs::Nullmodem);
    link.value = CRTLink::kConnectionLost;
    link.logStatus(logs::Nullmodem);
    // A number outside the known statuses gets a message of its own, and the change to `kNoModem`
    // after it is logged as usual.
    link.value = 7;
    link.logStatus(logs::Nullmodem);
    link.value = CRTLink::kNoModem;
    link.logStatus(logs::Nullmodem);
    const std::string text = log.text();
    EXPECT_EQ(count(text, "[link.status] Link connection restored"), 1u);
    EXPECT_EQ(count(text, "[link.status] Link deactivated"), 1u);
    EXPECT_EQ(count(text, "[link.status] Link activated"), 1u);
    EXPECT_EQ(count(text, "[link.status] Lost connection"), 1u);
    EXPECT_EQ(count(text, "[link.status] Invalid link status"), 1u);
    EXPECT_EQ(count(text, "[link.status] No communication with modem"), 1u);
    // The counts alone would also pass if the two messages for `kConnected` were swapped. The
    // order pins each of them to its own change.
    EXPECT_LT(text.find("restored"), text.find("deactivated"));
    EXPECT_LT(text.find("deactivated"), text.find("Link activated"));
}

TEST_F(LinkBase, StatisticsAreDumpedAtOnceThenEveryFiveMinutes) {
    link.counters().add("[вх]ош.CRC"_cp, 3);
    kelvo::test::LogCapture log;
    link.logStatus(logs::Nullmodem);
    link.logStatus(logs::Nullmodem);
    os::delay(299.0);
    link.logStatus(logs::Nullmodem);
    EXPECT_EQ(count(log.text(), "==LINK STATISTIC==\n"), 1u);
    EXPECT_NE(log.text().find("[вх]ош.CRC: 3\n==LINK STATISTIC END=="_cp), std::string::npos);
    os::delay(1.5);
    link.logStatus(logs::Nullmodem);
    EXPECT_EQ(count(log.text(), "==LINK STATISTIC END=="), 2u);
}

TEST_F(LinkBase, NoDumpWhileInfoIsOffForTheCategory) {
    logs::get(logs::Nullmodem).setThreshold(logs::Warn);
    kelvo::test::LogCapture log;
    link.logStatus(logs::Nullmodem);
    EXPECT_EQ(log.text().find("LINK STATISTIC"), std::string::npos);
}

// At 0 and at 100 percent the result is certain, so the counts are exact. The first part leaves
// the sum at 0, so the second can go on with it.
TEST_F(LinkBase, LossEmulationDropsNoneOrEvery) {
    int dropped = 0;
    for (int i = 0; i < 1000; ++i) dropped += link.dropEmulated();
    EXPECT_EQ(dropped, 0);
    link.setLossPercent(100);
    for (int i = 0; i < 1000; ++i) dropped += link.dropEmulated();
    EXPECT_EQ(dropped, 1000);
    link.setLossPercent(20);
    dropped = 0;
    for (int i = 0; i < 10000; ++i) dropped += link.dropEmulated();
    // With independent draws the spread of the count is √(10000 × 0.2 × 0.8) = 40, so a margin of
    // 300 practically never fails by chance.
    EXPECT_NEAR(dropped, 2000, 300);
}

TEST_F(LinkBase, CycleTimeIsTheMeanOfTheLastCountInWholeMilliseconds) {
    // The first interval is measured from `last`, so it has to start at the present time. Left at
    // zero, it would count the whole time since the clock's start.
    links::CycleTime statistic{.last = os::time()};
    links::tuning().averagingCount = 4;
    for (const double step : {0.010, 0.020, 0.030, 0.040}) {
        // Checked before each of the four intervals: the counter stays 0 until the fourth
        // completes the group. Then it shows (10 + 20 + 30 + 40) / 4 = 25 ms.
        EXPECT_EQ(link.counters().get("Цикл"_cp), 0);
        os::delay(step);
        link.accumulateCycleTime(statistic, "Цикл"_cp);
    }
    EXPECT_NEAR(link.counters().get("Цикл"_cp), 25, 1);
    // The next mean starts from nothing.
    for (int i = 0; i < 4; ++i) {
        os::delay(0.1);
        link.accumulateCycleTime(statistic, "Цикл"_cp);
    }
    // Had the first four intervals been kept, the mean would be (100 + 400) / 8 = 62 ms and not
    // 100.
    EXPECT_NEAR(link.counters().get("Цикл"_cp), 100, 1);
}

// With a count of 0 the first interval already completes a group and is its own mean, 500 ms, so
// the setting cannot lead to a division by zero.
TEST_F(LinkBase, AnAveragingCountOfZeroMeansEveryInterval) {
    links::CycleTime statistic{.last = os::time()};
    links::tuning().averagingCount = 0;
    os::delay(0.5);
    link.accumulateCycleTime(statistic, "Цикл"_cp);
    EXPECT_NEAR(link.counters().get("Цикл"_cp), 500, 1);
}

// The empty link stands in where no real one is chosen, so callers can start it and ask for its
// status and parameters like those of any other. Starting it has no effect on its process, and it
// offers no data blocks.
TEST_F(LinkBase, TheEmptyLinkHasNoModemAndStartsNoTask) {
    auto& empty = CDumbLink::instance();
    empty.start();
    EXPECT_FALSE(empty.process().isRunning());
    EXPECT_EQ(empty.status(), CRTLink::kNoModem);
    EXPECT_EQ(empty.counters().getTitle(), "отсутств."_cp);
    const CRTLinkParams params = empty.params();
    EXPECT_EQ(params.maxData, 10);
    EXPECT_EQ(params.period, 1.0);
    EXPECT_EQ(params.timeout, 4294967295.0);
    EXPECT_FALSE(empty.supportsDataBlocks());
    EXPECT_EQ(empty.sendingBlockKind(), -1);
}

}  // namespace

namespace {

class LinkObjects : public kelvo::test::Fixture {};

// The links are single objects, so their addresses are compared. `linkId` is not a full inverse:
// the KSL link also gives 0, and 0 leads back to the empty link.
TEST_F(LinkObjects, IdentifiersChooseTheLinksAndEveryOtherGivesTheEmptyLink) {
    EXPECT_EQ(&links::linkById(4), &CNullModemLink::instance(1));
    EXPECT_EQ(&links::linkById(5), &CNullModemLink::instance(2));
    EXPECT_EQ(&links::linkById(2), &CSulrLink::instance());
    for (const int id : {0, 1, 7, -1}) EXPECT_EQ(&links::linkById(id), &CDumbLink::instance()) << id;
    for (const int id : {0, 2, 4, 5}) EXPECT_EQ(links::linkId(&links::linkById(id)), id);
    EXPECT_EQ(links::linkId(&CKslLink::instance()), 0);
}

TEST_F(LinkObjects, StoppingJoinsEveryLinkTaskThatTheStartBegan) {
    for (const auto id : links::kStartOrder) links::linkById(static_cast<int>(id)).start();
    EXPECT_TRUE(CNullModemLink::instance(1).isRunning());
    EXPECT_TRUE(CNullModemLink::instance(2).isRunning());
    EXPECT_TRUE(CSulrLink::instance().isRunning());
    EXPECT_FALSE(CDumbLink::instance().isRunning());
    // The tasks get time to settle into their waiting, so that the stop has to end tasks that are
    // blocked and not ones that have only just begun.
    os::delay(10.0);  // the tasks wait for a channel
    links::stopLinks();
    // The state is read right after `stopLinks` with no delay between, so the call may return only
    // when the tasks have really ended.
    EXPECT_FALSE(CNullModemLink::instance(1).isRunning());
    EXPECT_FALSE(CNullModemLink::instance(2).isRunning());
    EXPECT_FALSE(CSulrLink::instance().isRunning());
}

}  // namespace
