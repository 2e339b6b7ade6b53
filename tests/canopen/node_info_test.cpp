// The node table: version texts, record layout, and a poll and broadcast over the test gateway with a simulated
// node that answers by SDO; retrying SDO reads against silent and refusing nodes.
#include "canopen/node/node_info.h"

#include <filesystem>
#include <tuple>

#include <gtest/gtest.h>

#include "canopen/adapters/can_tcp_driver.h"
#include "canopen/node_fixture.h"
#include "kernel/util/cp1251.h"
#include "platform/thread.h"
#include "rig/can_gateway.h"
#include "rig/sdo_peer.h"
#include "storage/current/route_db.h"
#include "storage/loading/database.h"

namespace canopen {
namespace {

using rig::BusFrame;
using rig::Bytes;
using test::eventually;

TEST(NodeTable, VersionTexts) {
    // A number above 255 is spread over the last two bytes, high byte first: 1002 = 3 * 256 + 234
    // gives 3, 234, and 300 = 256 + 44 gives 1, 44. Parts that are not plain numbers, such as v1
    // and x, count as 0 but keep their place, so the 3 of v1.x.3 is still the third byte.
    const std::vector<std::pair<std::string, TNodeInfo::Version>> cases = {
        {"1.2.3.4", {1, 2, 3, 4}}, {"1.2.3.45", {1, 2, 3, 4}}, {"2.10", {2, 10, 0, 0}}, {"1002", {0, 0, 3, 234}},
        {"5", {5, 0, 0, 0}},       {"1.300", {1, 0, 1, 44}},   {"1.2.", {1, 2, 0, 0}},  {"v1.x.3", {0, 0, 3, 0}},
    };
    for (const auto& [text, bytes] : cases) EXPECT_EQ(CNodeInfo::parseVersion(text), bytes) << text;
}

// Each entry is a hexadecimal type code, a node id, a name and a selector. Leading blanks do no
// harm, a line with only three fields is left out, and a list with another version in its first
// line yields no entries at all.
TEST(NodeTable, NodeListFile) {
    const auto entries = CNodeInfo::parseNodeList("version_1.0\n3a01 5 brake 1\n  10 7 io 0\n20 8 short");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].typeCode, 0x3A01u);
    EXPECT_EQ(entries[0].nodeId, 5u);
    EXPECT_EQ(entries[0].name, "brake");
    EXPECT_EQ(entries[1].typeCode, 0x10u);
    EXPECT_EQ(entries[1].selector, 0u);
    EXPECT_TRUE(CNodeInfo::parseNodeList("version_2.0\n3a01 5 brake 1\n").empty());
}

/// CRC-16/XMODEM, worked here bit by bit.
std::uint16_t xmodem(const std::uint8_t* bytes, std::size_t length) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // Each byte enters at the high end and is shifted out bit by bit. For the single byte 0x01
        // the value is 0x0100, seven shifts make it 0x8000, and the eighth drops the top bit and
        // leaves the polynomial 0x1021. The cast cuts off the bit that the int arithmetic carries
        // past 16.
        crc = static_cast<std::uint16_t>(crc ^ (bytes[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// The checksum covers the first 26 bytes and is stored in the last two, low byte first. The size
// assertion ends only this helper, not the calling test, but it keeps the indexing below within
// bounds.
void expectSealed(const Bytes& record) {
    ASSERT_EQ(record.size(), 28u);
    const std::uint16_t crc = xmodem(record.data(), 26);
    EXPECT_EQ(record[26], crc & 0xFF);
    EXPECT_EQ(record[27], crc >> 8);
}

TEST(NodeTable, RecordsOfANodeAndOfTheSystem) {
    TNodeInfo node;
    node.nodeId = 5;
    node.deviceName = "abc";
    node.serial = 1000;
    node.swVersion = {1, 2, 3, 4};
    node.state = 9;
    const CNodeInfo::Record r = CNodeInfo::nodeRecord(node, 0x3A01);
    const Bytes bytes(r.begin(), r.end());
    // The layout is the node id, eight name characters padded with blanks, the serial number low
    // byte first (1000 = 0x03E8 gives E8 03 00 00), and the software version with its last number
    // first. The four dashes stand where the hardware version would be, which this node has not
    // been given.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 21),
              (Bytes{5, 'a', 'b', 'c', ' ', ' ', ' ', ' ', ' ', 0xE8, 0x03, 0, 0, 4, 3, 2, 1, '-', '-', '-', '-'}));
    // Byte 21 is the state, and bytes 23 and 24 hold the type code 0x3A01, low byte first.
    EXPECT_EQ(Bytes(bytes.begin() + 21, bytes.begin() + 26), (Bytes{9, 0x80, 0x01, 0x3A, 0xFF}));
    expectSealed(bytes);

    // The kind 1 is what brings type code 0x5000 into bytes 23 and 24; with kind 0 the high byte
    // stays 0. The four numbers are stored in reverse, so 14 lands in byte 13 and 11 in byte 16.
    const CNodeInfo::Record route = CNodeInfo::routeDbRecord({1, {11, 12, 13, 14}});
    EXPECT_EQ(route[23], 0x00);
    EXPECT_EQ(route[24], 0x50);
    EXPECT_EQ(route[13], 14);
    EXPECT_EQ(route[16], 11);
    EXPECT_EQ(CNodeInfo::routeDbRecord({0, {}})[24], 0x00);
    EXPECT_EQ(route[21], 0xFF) << "9 is the nodes' state only";
    const CNodeInfo::Record system = CNodeInfo::systemRecord();
    EXPECT_EQ(system[21], 0xFF);
    EXPECT_EQ(std::string(system.begin() + 1, system.begin() + 9), "EZEMBRT ");
    EXPECT_EQ(system[23], 0x01);
    EXPECT_EQ(system[24], 0x20);

    // A record of 28 bytes travels as four frames, each with its frame number in byte 0 and seven
    // record bytes after it. Frame 3 thus ends with record byte 3 * 7 + 6 = 27, and frame 1 begins
    // with byte 7.
    const auto frames = CNodeInfo::frames(r);
    EXPECT_EQ(frames[3][0], 3);
    EXPECT_EQ(frames[3][7], r[27]);
    EXPECT_EQ(frames[1][1], r[7]);
}

// The client's identifiers follow the default SDO pair of node 5: requests go out on 600h + 5 and
// answers come in on 580h + 5.
const std::string kTableNode =
    "1280h|*|record|*|*|*|client 5\n1280h|1|var|u32|rw|605h|tx\n1280h|2|var|u32|rw|585h|rx\n"
    "1280h|3|var|u8|rw|5|node\n" +
    test::nodeTableTpdo();

class NodeTableOnGateway : public kelvo::test::InstallationFixture {
protected:
    void SetUp() override {
        kelvo::test::InstallationFixture::SetUp();
        // This file gives node 5 its type code 0x3A01. The node table needs it for any broadcast,
        // as the test that removes it shows.
        put("data/id_types_2zi5d.txt", "version_1.0\n3a01 5 brake 1\n");
        setCanTcpPort(0, gateway.port());
        // The simulated node is on the bus before the driver starts, and its objects are set
        // before the first poll can ask for them.
        gateway.attach(&unit);
        // Twelve characters are more than the eight of a record and the four of an expedited SDO
        // answer, so the name tests both the cut and a segmented transfer.
        unit.set(0x1008, 0, Bytes{'B', 'r', 'a', 'k', 'e', 'U', 'n', 'i', 't', '-', '1', '2'});
        unit.set(0x1018, 4, Bytes{0xE8, 0x03, 0x00, 0x00});
        unit.set(0x100A, 0, Bytes{'1', '.', '2', '.', '3', '.', '4'});
        // The two zero bytes pad the text and must not disturb the parsed version 2.10.
        unit.set(0x1009, 0, Bytes{'2', '.', '1', '0', 0, 0});
        // SYNC and heartbeat once a second: the tests let program hours pass.
        std::string lines = test::nodeBasics(3, test::nodeList({{5, "brake unit"}})) + kTableNode;
        lines.replace(lines.find("|50|cycle"), 3, "|1000|");
        lines.replace(lines.find("|100|heartbeat"), 5, "|1000|");
        driver = test::gatewayNode(directory(), lines);
        ASSERT_TRUE(test::startOnGateway(*driver, gateway));
    }
    void TearDown() override {
        // The table holds a pointer to the driver, so it goes first.
        table.reset();
        if (driver) driver->stop();
        driver.reset();
        gateway.detach(&unit);
        kelvo::test::InstallationFixture::TearDown();
    }
    // This counts frames, not records: four frames make a record, so 12 frames are three records
    // and 8 are two.
    std::size_t broadcastFrames() {
        std::size_t count = 0;
        for (const BusFrame& frame : gateway.received()) count += frame.id == 0x1CF;
        return count;
    }
    /// The broadcast records, from the frames on the node table's TPDO.
    std::vector<Bytes> records() {
        std::vector<Bytes> result;
        for (const BusFrame& frame : gateway.received()) {
            if (frame.id != 0x1CF) continue;
            // Frame number 0 opens a new record, and the frames after it are appended without byte
            // 0. Frames seen before any number 0 belong to no record and are skipped.
            if (frame.data.at(0) == 0) result.emplace_back();
            if (result.empty()) continue;
            result.back().insert(result.back().end(), frame.data.begin() + 1, frame.data.end());
        }
        // A complete record already has 28 bytes. One still being sent is filled up with zeros, so
        // that the tests can index it.
        for (Bytes& r : result) r.resize(28);
        return result;
    }

    rig::CanGateway gateway;
    rig::SdoServerNode unit{5};
    std::unique_ptr<CCanopenDrv> driver;
    std::unique_ptr<CNodeInfo> table;
};

TEST_F(NodeTableOnGateway, APolledNodeIsBroadcastWithTheSystemsOwnRecords) {
    // The on-board route database is open, with description 1 and the numbers 28, 12, 26.
    put("data/dbdescr.dat", "1\n28 12 26\n0\n");
    // The description and the kind are in place before the table exists, so that its first round
    // already includes the route database record.
    data_loader::checkDescription();
    storage::setDatabaseKind(1);
    table = std::make_unique<CNodeInfo>(driver.get(), -1);
    table->init();
    table->start();
    // Three records of four frames are awaited: the node, the system and the route database.
    ASSERT_TRUE(eventually([&] { return broadcastFrames() >= 12; }, 30.0));
    const std::vector<Bytes> sent = records();
    ASSERT_EQ(sent.size(), 3u);
    for (const Bytes& r : sent) expectSealed(r);
    EXPECT_EQ(sent[0][0], 5);
    EXPECT_EQ(std::string(sent[0].begin() + 1, sent[0].begin() + 9), "BrakeUni");
    EXPECT_EQ(Bytes(sent[0].begin() + 9, sent[0].begin() + 21), (Bytes{0xE8, 0x03, 0, 0, 4, 3, 2, 1, 0, 0, 10, 2}));
    EXPECT_EQ(sent[0][23], 0x01);
    EXPECT_EQ(sent[0][24], 0x3A);
    EXPECT_EQ(sent[1][0], 0xFF);
    EXPECT_EQ(std::string(sent[2].begin() + 1, sent[2].begin() + 9), "BBD     ");
    EXPECT_EQ(Bytes(sent[2].begin() + 13, sent[2].begin() + 17), (Bytes{26, 12, 28, 1})) << "last number first";
    EXPECT_EQ(sent[2][23], 0x00);
    EXPECT_EQ(sent[2][24], 0x50);
    // The objects were asked for in this order.
    std::vector<std::uint16_t> asked;
    // The top three bits of the first byte hold the SDO command, and 0x40 there marks the start of
    // an upload. The segment requests for the long name are thereby left out, and each object
    // appears once. Bytes 1 and 2 are the index, low byte first.
    for (const auto& heard : unit.heard())
        if ((heard.frame.data[0] & 0xE0) == 0x40) asked.push_back(heard.frame.data[1] | heard.frame.data[2] << 8);
    EXPECT_EQ(asked, (std::vector<std::uint16_t>{0x1008, 0x1018, 0x100A, 0x1009}));

    CNodeInfo::Table nodes;
    table->getNodes(nodes);
    ASSERT_EQ(nodes.size(), 1u);
    // The table keeps the full name that the record cuts to eight characters. Its key is 1, not
    // the node id 5.
    EXPECT_EQ(nodes[1].deviceName, "BrakeUnit-12");
    EXPECT_EQ(nodes[1].nmtName, "brake unit");
    // Nothing more until an hour has passed or the screen asks.
    os::delay(20.0);
    EXPECT_EQ(records().size(), 3u);
    EXPECT_TRUE(table->requestRefresh());
    ASSERT_TRUE(eventually([&] { return broadcastFrames() >= 24; }, 30.0));
}

TEST_F(NodeTableOnGateway, ANodeTakesTwoSecondsAndTheTableIsPolledAgainAfterAnHour) {
    table = std::make_unique<CNodeInfo>(driver.get(), -1);
    // The time is taken before init, so the hour checked below is counted from the earliest moment
    // the table could have started its own.
    const double initialised = os::time();
    table->init();
    table->start();
    ASSERT_TRUE(eventually([&] { return broadcastFrames() >= 12; }, 30.0));
    const double broadcast = os::time();
    // The name at 0x1008 is the first object read from a node, so one request for it stands for
    // one polling round. The index appears on the wire as 08 10.
    const auto nameRequests = [&] {
        std::vector<double> times;
        for (const auto& heard : unit.heard())
            if ((heard.frame.data[0] & 0xE0) == 0x40 && heard.frame.data[1] == 0x08 && heard.frame.data[2] == 0x10)
                times.push_back(heard.time);
        return times;
    };
    ASSERT_EQ(nameRequests().size(), 1u);
    EXPECT_GE(broadcast - nameRequests()[0], 2.0) << "four reads, each followed by 0.5 s";

    // This sleeps until ten seconds before the hour is over, however long the first round took.
    // The 60 s limit below then reaches to about 50 s past the hour.
    os::delay(initialised + 3600.0 - os::time() - 10.0);
    EXPECT_EQ(nameRequests().size(), 1u) << "nothing within the hour";
    ASSERT_TRUE(eventually([&] { return broadcastFrames() >= 24; }, 60.0));
    ASSERT_EQ(nameRequests().size(), 2u);
    EXPECT_GT(nameRequests()[1], initialised + 3600.0);
}

TEST_F(NodeTableOnGateway, ASilentNodeIsListedButNotBroadcast) {
    // The script hears every request and returns an empty list of frames, so the node stays on the
    // bus but no read gets an answer.
    unit.script([](const BusFrame&) { return std::optional<std::vector<BusFrame>>(std::vector<BusFrame>{}); });
    table = std::make_unique<CNodeInfo>(driver.get(), -1);
    table->init();
    table->start();
    // With the node left out and no route database open, two records of four frames remain. The
    // limit is longer because each unanswered read has to run into its time-out.
    ASSERT_TRUE(eventually([&] { return broadcastFrames() >= 8; }, 60.0));
    const std::vector<Bytes> sent = records();
    ASSERT_EQ(sent.size(), 2u) << "the system's two records only";
    EXPECT_EQ(sent[0][0], 0xFF);
    CNodeInfo::Table nodes;
    table->getNodes(nodes);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_TRUE(nodes[1].isUnknown());
    EXPECT_EQ(nodes[1].deviceName, "--------");
}

TEST_F(NodeTableOnGateway, WithoutANodeListFileTheNodesAreAskedButNothingIsBroadcast) {
    // The file has to be gone before the table is created, since SetUp wrote it for every test.
    std::filesystem::remove(dataDir() / "id_types_2zi5d.txt");
    table = std::make_unique<CNodeInfo>(driver.get(), -1);
    table->init();
    table->start();
    std::vector<std::uint16_t> asked;
    ASSERT_TRUE(eventually(
        [&] {
            // The gateway node returns its whole history each time, so the list is rebuilt on
            // every check instead of growing with duplicates.
            asked.clear();
            for (const auto& heard : unit.heard())
                if ((heard.frame.data[0] & 0xE0) == 0x40)
                    asked.push_back(heard.frame.data[1] | heard.frame.data[2] << 8);
            return asked.size() >= 4;
        },
        30.0));
    EXPECT_EQ(asked, (std::vector<std::uint16_t>{0x1008, 0x1018, 0x100A, 0x1009}));
    os::delay(15.0);
    EXPECT_EQ(broadcastFrames(), 0u) << "not even the system's own records";
    CNodeInfo::Table nodes;
    table->getNodes(nodes);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[1].deviceName, "BrakeUnit-12");
}

TEST_F(NodeTableOnGateway, StandModeAsksAndSendsNothing) {
    // The file is empty: its presence alone switches stand mode on. Even an explicit refresh must
    // then put nothing on the bus.
    put("data/stand.ini", "");
    table = std::make_unique<CNodeInfo>(driver.get(), -1);
    table->init();
    table->start();
    table->requestRefresh();
    os::delay(15.0);
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(unit.heard().empty());
    std::string text;
    bool stand = false;
    table->standModeText(text, stand);
    EXPECT_TRUE(stand);
    EXPECT_EQ(text, "SDO обмен данными\nневозможен.\nВключен режим стенда\nstand.ini\n"_cp);
}

TEST_F(NodeTableOnGateway, RetriesFollowTheResult) {
    std::uint8_t buffer[4];
    unit.script([](const BusFrame&) { return std::optional<std::vector<BusFrame>>(std::vector<BusFrame>{}); });
    // The last argument allows three tries, and a silent node uses them all before the time-out
    // result 4 comes back.
    EXPECT_EQ(driver->sdoUploadRetry(5, 0x1018, 4, buffer, 4, nullptr, 0, 0.0, 1.0, 3), 4);
    const auto silent = unit.heard();
    ASSERT_EQ(silent.size(), 3u);
    EXPECT_NEAR(silent[1].time - silent[0].time, 0.3 + 0.2, 0.05) << "0.3 s of transfer time-out, 0.2 s of pause";

    // A general error is a remote error, which counts twice; an unknown command a remote protocol error, which does
    // not.
    for (const auto& [code, result, tries] : {std::tuple{0x08000000u, 6, 2u}, {0x05040001u, 7, 3u}}) {
        SCOPED_TRACE(code);
        // The answer is an SDO abort: 0x80, the index and sub-index of the request, and the code
        // low byte first, so 0x05040001 is sent as 01 00 04 05. The code is copied into the
        // script, which stays installed beyond this statement.
        unit.script([code = code](const BusFrame& request) {
            return std::optional<std::vector<BusFrame>>(std::vector<BusFrame>{
                rig::sdoFrame(0x585, {0x80, request.data[1], request.data[2], request.data[3],
                                      static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
                                      static_cast<std::uint8_t>(code >> 16), static_cast<std::uint8_t>(code >> 24)})});
        });
        const std::size_t before = unit.heard().size();
        EXPECT_EQ(driver->sdoUploadRetry(5, 0x1018, 4, buffer, 4, nullptr, 0, 0.0, 1.0, 3), result);
        EXPECT_EQ(unit.heard().size() - before, tries);
    }
}

TEST_F(NodeTableOnGateway, ABusyChannelIsGivenUpAfterTheChannelWait) {
    unit.script([](const BusFrame&) { return std::optional<std::vector<BusFrame>>(std::vector<BusFrame>{}); });
    platform::Thread first;
    // This transfer gets no answer and holds the channel for its time-out of 2 s. That has to
    // outlast the 0.1 s head start and the 1 s for which the second call waits.
    first.start(
        [&] {
            std::uint8_t b[4];
            driver->sdoUpload(5, 0x1018, 4, b, 4, nullptr, 0, 2.0, 1.0);
        },
        {"first", 0, 0});
    os::delay(0.1);
    std::uint8_t buffer[4];
    const double start = os::time();
    // Result 9 means the channel never came free, as distinct from the 4 of a node that does not
    // answer.
    EXPECT_EQ(driver->sdoUpload(5, 0x1018, 4, buffer, 4, nullptr, 0, 0.0, 1.0), 9);
    EXPECT_NEAR(os::time() - start, 1.0, 0.05);
    // The thread uses the driver and the locals by reference, so it has to end before the test
    // returns.
    first.join(-1);
}

}  // namespace
}  // namespace canopen
