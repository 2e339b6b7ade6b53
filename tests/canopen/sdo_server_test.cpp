// The node's SDO server against the rig's client on the test gateway, on simulated time: every transfer kind both
// ways, the refusals, a client that falls silent, and what the server does with frames outside a transfer.
#include "canopen/sdo/sdo_server.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include <gtest/gtest.h>

#include "canopen/frame_log.h"
#include "canopen/sdo_node.h"
#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/format.h"
#include "rig/sdo_peer.h"

namespace canopen {
namespace {

using rig::abortCode;
using rig::BusFrame;
using rig::Bytes;
using rig::pattern;

class SdoServer : public testing::Test {
protected:
    void SetUp() override {
        os::startClock();
        setCanTcpPort(0, gateway.port());
        node.construct();
        node.start();
        ASSERT_TRUE(gateway.waitForConnections(1, 1.0));
        ASSERT_TRUE(test::eventually([&] { return node.adapter.isConnected(); }, 1.0));
    }

    /// The next answer of the server, which must be an abort with this code.
    void expectAbort(std::uint32_t code, double seconds = rig::SdoClient::kAnswerWait) {
        const std::optional<BusFrame> answer = client.next(seconds);
        ASSERT_TRUE(answer.has_value()) << "no answer";
        EXPECT_EQ(answer->data[0], 0x80);
        EXPECT_EQ(abortCode(*answer), code) << std::hex << abortCode(*answer);
    }

    rig::CanGateway gateway;
    test::SdoNode node;
    rig::SdoClient client{gateway, 3};
};

TEST_F(SdoServer, EveryTransferKindReadsAndWritesTheDictionary) {
    EXPECT_EQ(client.upload(0x2000, 0).data, (Bytes{0x78, 0x56, 0x34, 0x12})) << "expedited";
    EXPECT_EQ(client.upload(0x1008, 0).data, (Bytes{'k', 'e', 'l', 'v', 'o'})) << "segmented";

    ASSERT_TRUE(client.download(0x2002, 0, {0x34, 0x12}).ok());
    EXPECT_EQ(client.upload(0x2002, 0).data, (Bytes{0x34, 0x12}));

    const Bytes text = pattern(20);
    ASSERT_TRUE(client.download(0x2003, 0, text).ok());
    EXPECT_EQ(client.upload(0x2003, 0).data, text);

    // 1000 bytes take two sub-blocks of 127 segments and a third.
    const Bytes blob = pattern(1000);
    const rig::SdoClient::Result written = client.blockDownload(0x2001, 0, blob);
    ASSERT_TRUE(written.ok()) << std::hex << written.abort;
    const rig::SdoClient::Result read = client.blockUpload(0x2001, 0);
    ASSERT_TRUE(read.ok()) << std::hex << read.abort;
    EXPECT_EQ(read.data, blob);
    EXPECT_EQ(client.upload(0x2001, 0).data, blob) << "the block download stored what the segments carried";
}

TEST_F(SdoServer, RefusalsAreAnsweredWithTheirAbortAndTheNextRequestIsServed) {
    struct Case {
        const char* what;
        BusFrame request;
        std::uint32_t abort;
    };
    const auto request = [](std::initializer_list<std::uint8_t> bytes) { return rig::sdoFrame(0x603, bytes); };
    const Case cases[] = {
        {"an object that does not exist", request({0x40, 0x00, 0x21, 0x00}), 0x06020000},
        {"a sub-index that does not exist", request({0x40, 0x00, 0x12, 0x07}), 0x06020000},
        {"3 bytes into an u32", request({0x27, 0x00, 0x20, 0x00, 1, 2, 3}), 0x06070010},
        {"4 bytes into an u16", request({0x23, 0x02, 0x20, 0x00, 1, 2, 3, 4}), 0x06070010},
        {"5 bytes into an u32, segmented", request({0x21, 0x00, 0x20, 0x00, 5, 0, 0, 0}), 0x06070010},
        {"an expedited download without size", request({0x22, 0x00, 0x20, 0x00, 1, 2, 3, 4}), 0x05030000},
        {"the node number is read-only", request({0x23, 0x04, 0x10, 0x00, 9, 0, 0, 0}), 0x06010002},
        {"a read-only text, segmented", request({0x21, 0x08, 0x10, 0x00, 5, 0, 0, 0}), 0x06010002},
        {"a size of 2^32 - 1, segmented", request({0x21, 0x01, 0x20, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 0x05040005},
        {"a size of 2^32 - 1, by block", request({0xC6, 0x01, 0x20, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}), 0x05040005},
        {"a size of 2^31, by block", request({0xC6, 0x03, 0x20, 0x00, 0x00, 0x00, 0x00, 0x80}), 0x05040005},
        {"client command specifier 7", request({0xE0, 0x00, 0x20, 0x00}), 0x05040001},
        {"a block upload with block size 0", request({0xA4, 0x01, 0x20, 0x00, 0, 0}), 0x05040002},
        {"a block upload with block size 128", request({0xA4, 0x01, 0x20, 0x00, 128, 0}), 0x05040002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client.sendFrame(c.request);
        expectAbort(c.abort);
        EXPECT_EQ(client.upload(0x2000, 0).data, (Bytes{0x78, 0x56, 0x34, 0x12})) << "served after the refusal";
    }
    std::uint8_t number[4] = {};
    node.dictionary().read(0x1004, 0, number, 4, nullptr, dict::DataType::U32, ODSource::Local);
    EXPECT_EQ(number[0], 3) << "the refused write left the node number";
}

TEST_F(SdoServer, AClientSilentInMidBlockIsAcknowledgedPartlyThenAborted) {
    const Bytes before = client.upload(0x2001, 0).data;
    client.send({0xC6, 0x01, 0x20, 0x00, 100, 0, 0, 0});
    const std::optional<BusFrame> response = client.next();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->data, (Bytes{0xA4, 0x01, 0x20, 0x00, 127, 0, 0, 0}));
    for (std::uint8_t seq = 1; seq <= 3; ++seq) client.send({seq, 1, 2, 3, 4, 5, 6, 7});
    const double silentFrom = os::time();
    // Each 0.3 s without segment 4 repeats the acknowledgement of 3; the third repeat without progress gives up.
    for (int round = 1; round <= 3; ++round) {
        const std::optional<BusFrame> ack = client.next();
        ASSERT_TRUE(ack.has_value()) << "round " << round;
        EXPECT_EQ(ack->data, (Bytes{0xA2, 3, 127, 0, 0, 0, 0, 0}));
        EXPECT_NEAR(os::time() - silentFrom, 0.3 * round, 0.005) << "round " << round;
    }
    expectAbort(0x05040000);
    EXPECT_NEAR(os::time() - silentFrom, 1.2, 0.005);
    EXPECT_EQ(client.upload(0x2000, 0).data, (Bytes{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(client.upload(0x2001, 0).data, before) << "nothing stored of the broken transfer";
}

TEST_F(SdoServer, AGapInABlockIsAcknowledgedAfterAQuietSpellThatEveryFrameStartsAnew) {
    const Bytes data = pattern(35);  // five segments of 7
    const auto segment = [&](std::uint8_t seq) {
        BusFrame frame{0x603, false, false, Bytes(8, 0)};
        frame.data[0] = seq == 5 ? 0x85 : seq;
        std::copy_n(data.begin() + 7 * (seq - 1), 7, frame.data.begin() + 1);
        client.sendFrame(frame);
    };
    client.send({0xC6, 0x01, 0x20, 0x00, 35, 0, 0, 0});
    ASSERT_TRUE(client.next().has_value());
    for (const std::uint8_t seq : {1, 3, 4, 5}) segment(seq);
    EXPECT_FALSE(client.next(0.2).has_value()) << "the segment marked last does not bring the acknowledgement";
    segment(3);
    const double quietFrom = os::time();
    std::optional<BusFrame> ack = client.next();
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(ack->data, (Bytes{0xA2, 1, 127, 0, 0, 0, 0, 0}));
    EXPECT_NEAR(os::time() - quietFrom, 0.3, 0.005) << "counted from the repeated segment";

    for (const std::uint8_t seq : {2, 3, 4, 5}) segment(seq);
    ack = client.next();
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(ack->data, (Bytes{0xA2, 5, 127, 0, 0, 0, 0, 0}));
    const std::uint16_t crc = rig::sdoCrc(data);
    client.send({0xC1, static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8)});
    const std::optional<BusFrame> end = client.next();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->data[0], 0xA1);
    EXPECT_EQ(client.upload(0x2001, 0).data, data);
}

TEST_F(SdoServer, ALostFirstSegmentIsNeverAcknowledgedPartlyButAbortedAfterTheFirstSegmentsWait) {
    client.send({0xC6, 0x01, 0x20, 0x00, 35, 0, 0, 0});
    ASSERT_TRUE(client.next().has_value());
    for (const std::uint8_t seq : {2, 3, 4, 0x85}) client.send({seq, 1, 2, 3, 4, 5, 6, 7});
    const double lastFrame = os::time();
    expectAbort(0x05040000, 6.0);
    EXPECT_NEAR(os::time() - lastFrame, 5.0, 0.01) << "no partial acknowledgement came before";
}

TEST_F(SdoServer, ASegmentedDownloadIsStoredOnlyWhenItEndsWhole) {
    // 10 bytes announced, the last segment after 7: short.
    client.send({0x21, 0x03, 0x20, 0x00, 10, 0, 0, 0});
    ASSERT_TRUE(client.next().has_value());
    client.send({0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g'});
    ASSERT_TRUE(client.next().has_value());
    client.send({0x1B, 'h', 'i'});  // toggle 1, 2 bytes, last
    expectAbort(0x06070010);
    EXPECT_EQ(client.upload(0x2003, 0).data, (Bytes{'a', 'b', 'c'}));

    // Empty segments without the last flag bring it no further: refused, not answered for ever.
    client.send({0x21, 0x03, 0x20, 0x00, 10, 0, 0, 0});
    ASSERT_TRUE(client.next().has_value());
    client.send({0x0E});  // toggle 0, no data, not last
    expectAbort(0x06070010);
    EXPECT_EQ(client.upload(0x2003, 0).data, (Bytes{'a', 'b', 'c'}));
}

TEST_F(SdoServer, ADownloadSegmentWithoutLengthCarriesTheBytesStillDue) {
    struct Case {
        const char* what;
        std::uint8_t announced;
        std::vector<BusFrame> segments;
        const char* stored;
    };
    const auto segment = [](std::initializer_list<std::uint8_t> bytes) { return rig::sdoFrame(0x603, bytes); };
    const Case cases[] = {
        {"10 announced, two segments of 7",
         10,
         {segment({0x00, 'A', 'B', 'C', 'D', 'E', 'F', 'G'}), segment({0x11, 'H', 'I', 'J', 'K', 'L', 'M', 'N'})},
         "ABCDEFGHIJ"},
        {"3 announced, one segment of 7", 3, {segment({0x01, 'x', 'y', 'z', '1', '2', '3', '4'})}, "xyz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client.send({0x21, 0x03, 0x20, 0x00, c.announced, 0, 0, 0});
        ASSERT_TRUE(client.next().has_value());
        std::uint8_t toggle = 0;
        for (const BusFrame& s : c.segments) {
            client.sendFrame(s);
            const std::optional<BusFrame> confirm = client.next();
            ASSERT_TRUE(confirm.has_value());
            EXPECT_EQ(confirm->data[0], 0x20 + 16 * toggle) << "confirmed, not aborted";
            toggle ^= 1;
        }
        const std::string stored = c.stored;
        EXPECT_EQ(client.upload(0x2003, 0).data, Bytes(stored.begin(), stored.end()));
    }
}

TEST_F(SdoServer, AValueOverTheUploadBufferIsStoredButCannotBeReadBack) {
    const Bytes full = pattern(1024);
    ASSERT_TRUE(client.blockDownload(0x2001, 0, full).ok());
    EXPECT_EQ(client.upload(0x2001, 0).data, full) << "1024 bytes still upload";

    const Bytes over = pattern(1100);
    const rig::SdoClient::Result written = client.blockDownload(0x2001, 0, over);
    EXPECT_TRUE(written.ok()) << std::hex << written.abort;
    EXPECT_EQ(client.upload(0x2001, 0).abort, 0x08000000u);
    EXPECT_EQ(client.blockUpload(0x2001, 0).abort, 0x08000000u);
    std::vector<std::uint8_t> stored(2048);
    std::int32_t size = -1;
    node.dictionary().read(0x2001, 0, stored.data(), 2048, &size, dict::DataType::Any, ODSource::Local);
    ASSERT_EQ(size, 1100);
    stored.resize(1100);
    EXPECT_EQ(stored, over);
}

TEST_F(SdoServer, OfTwoRequestsInOneReadOnlyTheSecondIsAnswered) {
    std::vector<std::uint8_t> bytes = rig::CanGateway::pack(rig::sdoFrame(0x603, {0x40, 0x08, 0x10, 0x00}));
    const std::vector<std::uint8_t> second = rig::CanGateway::pack(rig::sdoFrame(0x603, {0x40, 0x00, 0x20, 0x00}));
    bytes.insert(bytes.end(), second.begin(), second.end());
    ASSERT_TRUE(gateway.sendBytes(bytes));
    const std::optional<BusFrame> answer = client.next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->data, (Bytes{0x43, 0x00, 0x20, 0x00, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_FALSE(client.next(0.5).has_value()) << "the first request is not answered";

    // Written one after the other's answer, both are.
    EXPECT_EQ(client.upload(0x1008, 0).data, (Bytes{'k', 'e', 'l', 'v', 'o'}));
    EXPECT_EQ(client.upload(0x2000, 0).data, (Bytes{0x78, 0x56, 0x34, 0x12}));
}

TEST_F(SdoServer, AFrameOnItsOwnAnswerIdentifierEndsATransferAtOnce) {
    struct Case {
        const char* what;
        std::vector<BusFrame> opening;  ///< each answered by the server before the foreign frame
        std::optional<std::uint32_t> abort;
        double pause = 0.0;  ///< s from the last answer to the foreign frame
    };
    const auto request = [](std::initializer_list<std::uint8_t> bytes) { return rig::sdoFrame(0x603, bytes); };
    const Case cases[] = {
        {"a segmented upload", {request({0x40, 0x08, 0x10, 0x00})}, 0x05040000},
        {"a segmented download", {request({0x21, 0x03, 0x20, 0x00, 10, 0, 0, 0})}, 0x05040000},
        {"a block upload before its start", {request({0xA4, 0x08, 0x10, 0x00, 127, 0})}, 0x05040000},
        {"a block upload awaiting its acknowledgement",
         {request({0xA4, 0x08, 0x10, 0x00, 127, 0}), request({0xA3})},
         0x05040000,
         0.1},
        {"a block upload while its segments go out",
         {request({0xA4, 0x08, 0x10, 0x00, 127, 0}), request({0xA3})},
         std::nullopt},
        {"a block download", {request({0xC6, 0x03, 0x20, 0x00, 10, 0, 0, 0})}, 0x05040000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const BusFrame& frame : c.opening) {
            client.sendFrame(frame);
            ASSERT_TRUE(client.next().has_value());
        }
        os::delay(c.pause);
        const double sent = os::time();
        client.sendFrame(rig::sdoFrame(0x583, {0x60, 0x00, 0x20, 0x00}));
        if (c.abort) {
            expectAbort(*c.abort);
            EXPECT_LT(os::time() - sent, 0.01) << "nothing timed out";
        } else {
            EXPECT_FALSE(client.next(0.5).has_value());
        }
        EXPECT_EQ(client.upload(0x2000, 0).data, (Bytes{0x78, 0x56, 0x34, 0x12})) << "the next request is served";
    }
    // Outside a transfer it is only logged.
    client.sendFrame(rig::sdoFrame(0x583, {0x60, 0x00, 0x20, 0x00}));
    EXPECT_FALSE(client.next(0.5).has_value());
}

// The segments that a client sent before it heard that the server ended its block download go on arriving; none may
// be served as a request. Segment 35 of this value reads as an expedited write of 0xDEADBEEF into 0x2000.
TEST_F(SdoServer, TheSegmentsInFlightOfAnEndedBlockDownloadAreNotServedAsRequests) {
    Bytes data = pattern(280);  // 40 segments, one sub-block
    const Bytes write = {0x00, 0x20, 0x00, 0xEF, 0xBE, 0xAD, 0xDE};
    std::copy(write.begin(), write.end(), data.begin() + 7 * 34);
    const auto segment = [&](std::uint8_t seq) {
        BusFrame frame{0x603, false, false, Bytes(8, 0)};
        frame.data[0] = seq == 40 ? static_cast<std::uint8_t>(0x80 | seq) : seq;
        std::copy_n(data.begin() + 7 * (seq - 1), 7, frame.data.begin() + 1);
        client.sendFrame(frame);
    };
    const struct {
        const char* what;
        std::uint8_t lastSent;  ///< the client's last segment, sent before its new request
    } cases[] = {{"the whole sub-block, its last segment marked", 40}, {"a client that stopped in its midst", 20}};
    const Bytes before = client.upload(0x2001, 0).data;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        client.send({0xC6, 0x01, 0x20, 0x00, 0x18, 0x01, 0, 0});
        ASSERT_TRUE(client.next().has_value());
        for (std::uint8_t seq = 1; seq <= 5; ++seq) segment(seq);
        client.sendFrame(rig::sdoFrame(0x583, {0x60, 0x00, 0x20, 0x00}));
        for (std::uint8_t seq = 6; seq <= c.lastSent; ++seq) segment(seq);
        client.send({0x40, 0x00, 0x20, 0x00});  // at once, within the wait for a next segment
        std::vector<Bytes> answers;
        while (const std::optional<BusFrame> answer = client.next(0.5)) answers.push_back(answer->data);
        const std::vector<Bytes> expected = {{0x80, 0x01, 0x20, 0x00, 0x00, 0x00, 0x04, 0x05},
                                             {0x43, 0x00, 0x20, 0x00, 0x78, 0x56, 0x34, 0x12}};
        EXPECT_EQ(answers, expected) << "the abort, then the new request's answer; no segment answered";
        std::uint32_t word = 0;
        node.dictionary().read(0x2000, 0, &word, 4, nullptr, dict::DataType::U32, ODSource::Local);
        EXPECT_EQ(word, 0x12345678u) << std::hex << "no segment taken for a write, 0x" << word;
        EXPECT_EQ(client.upload(0x2001, 0).data, before) << "nothing stored of the ended transfer";
    }
}

// A block download of one full sub-block into 0x2001 whose segments read as requests by their first byte: 35 (0x23)
// an expedited write of 0xDEADBEEF into 0x2000, 43 (0x2B) of 0xDEAD into 0x2002, 47 (0x2F) of 0x5A into 0x1280:3,
// 64 (0x40) an upload of 0x2000. The data of segments 44 and 68 make the same write as 35 where a repeat numbered
// anew from 1 after 9 or 33 acknowledged segments sends them as its segment 35.
class EndedBlockDownload : public SdoServer {
protected:
    static constexpr std::uint8_t kSegments = 127;

    EndedBlockDownload() {
        for (const std::uint8_t seq : {35, 44, 68}) put(seq, {0x00, 0x20, 0x00, 0xEF, 0xBE, 0xAD, 0xDE});
        put(43, {0x02, 0x20, 0x00, 0xAD, 0xDE});
        put(47, {0x80, 0x12, 0x03, 0x5A});
        put(64, {0x00, 0x20, 0x00});
    }

    /// @param size  announced; 889 bytes fill the sub-block's 127 segments
    void initiate(std::uint16_t size = 7 * kSegments) {
        client.send(
            {0xC6, 0x01, 0x20, 0x00, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8), 0, 0});
        const std::optional<BusFrame> response = client.next();
        ASSERT_TRUE(response.has_value());
        ASSERT_EQ(response->data[0], 0xA4);
    }
    /// Segments from..to; the last of the data marked final.
    void send(std::uint8_t from, std::uint8_t to) {
        for (std::uint8_t seq = from; seq <= to; ++seq) {
            BusFrame frame{0x603, false, false, Bytes(8, 0)};
            frame.data[0] = seq == kSegments ? static_cast<std::uint8_t>(0x80 | seq) : seq;
            std::copy_n(_data.begin() + 7 * (seq - 1), 7, frame.data.begin() + 1);
            client.sendFrame(frame);
        }
    }
    /// Segments from..to as a client paces them: a request that comes before the server has answered the one before
    /// takes that one's place.
    void sendPaced(std::uint8_t from, std::uint8_t to) {
        for (std::uint8_t seq = from; seq <= to; ++seq) {
            send(seq, seq);
            os::delay(sdo::kSegmentPacing);
        }
    }
    /// Another node on the server's answer identifier: the server ends the transfer at once.
    void foreignAnswer() { client.sendFrame(rig::sdoFrame(0x583, {0x60, 0x00, 0x20, 0x00})); }
    /// What the segments would write, and the block's own object.
    std::vector<Bytes> values() { return {value(0x2000, 0), value(0x2002, 0), value(0x1280, 3), value(0x2001, 0)}; }
    const Bytes& data() const { return _data; }

private:
    void put(std::uint8_t seq, std::initializer_list<std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), _data.begin() + 7 * (seq - 1));
    }
    Bytes value(std::uint16_t index, std::uint8_t subIndex) {
        Bytes bytes(2048);
        std::int32_t size = 0;
        node.dictionary().read(index, subIndex, bytes.data(), 2048, &size, dict::DataType::Any, ODSource::Local);
        bytes.resize(static_cast<std::size_t>(size));
        return bytes;
    }

    Bytes _data = pattern(7 * kSegments);
};

// The client goes on sending until it hears of the abort; lost segments, pauses and a late sub-block must not make its
// segments requests.
TEST_F(EndedBlockDownload, NothingTheClientSendsOfItIsServedAsARequest) {
    struct Case {
        const char* what;
        std::function<void()> client;
        std::uint32_t abort;
    };
    const Case cases[] = {
        {"a frame on 583h after segment 33, 34 lost, then 35 to 60",
         [&] {
             send(1, 33);
             foreignAnswer();
             send(35, 60);
         },
         0x05040000},
        {"the frame after 30, 31 lost, then 32 to the last",
         [&] {
             send(1, 30);
             foreignAnswer();
             send(32, kSegments);
         },
         0x05040000},
        {"a pause of 0.35 s after the abort",
         [&] {
             send(1, 33);
             foreignAnswer();
             os::delay(0.35);
             send(34, 60);
         },
         0x05040000},
        {"a number 0 in place of segment 10",
         [&] {
             send(1, 9);
             client.send({0x00, 1, 2, 3, 4, 5, 6, 7});
             send(11, 60);
         },
         0x05040003},
        {"a frame on 583h after a partial acknowledgement of 33, then the repeat from 34",
         [&] {
             send(1, 33);
             send(35, 60);
             const std::optional<BusFrame> ack = client.next();
             ASSERT_TRUE(ack.has_value());
             ASSERT_EQ(ack->data, (Bytes{0xA2, 33, 127, 0, 0, 0, 0, 0}));
             foreignAnswer();
             send(34, 60);
         },
         0x05040000},
        {"a frame on 583h after segment 10, then 11 to 35, 35 received twice, 36 to 40",
         [&] {
             send(1, 10);
             foreignAnswer();
             send(11, 35);
             send(35, 35);
             send(36, 40);
         },
         0x05040000},
        {"the frame after 10, then 11 to 35, 35 again 0.29 s after, 36 to 40",
         [&] {
             send(1, 10);
             foreignAnswer();
             send(11, 35);
             os::delay(0.29);
             send(35, 40);
         },
         0x05040000},
        {"the frame after 10, then the rest of the sub-block, its last segment received twice",
         [&] {
             send(1, 10);
             foreignAnswer();
             send(11, kSegments);
             send(kSegments, kSegments);
         },
         0x05040000},
        {"the frame after 10, then 11, 64 and 35",
         [&] {
             send(1, 10);
             foreignAnswer();
             send(11, 11);
             send(64, 64);
             send(35, 35);
         },
         0x05040000},
        {"the frame after 10, then 11 to 20, an upload, 21 to 40",
         [&] {
             send(1, 10);
             foreignAnswer();
             send(11, 20);
             client.send({0x40, 0x00, 0x20, 0x00});
             sendPaced(21, 40);
         },
         0x05040000},
        {"the sub-block 0.4 s after the server's own abort at 5 s",
         [&] {
             os::delay(5.4);
             send(1, 60);
         },
         0x05040000},
    };
    const std::vector<Bytes> before = values();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        initiate();
        c.client();
        std::vector<BusFrame> answers;
        while (const std::optional<BusFrame> answer = client.next(6.0)) answers.push_back(*answer);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers.size(), 1u) << "the abort alone, no segment answered";
        EXPECT_EQ(abortCode(answers.front()), c.abort) << std::hex << abortCode(answers.front());
        EXPECT_EQ(values(), before) << "the dictionary keeps its values";
    }
}

// After a partial acknowledgement the client repeats its sub-block from the first segment missed, numbered as it
// numbers them: with the numbers they had, or anew from 1 as the standard has it. When the server ends the transfer as
// the client starts the repeat, none of it may be served as a request, nor what the client sent before it heard of the
// acknowledgement (the stall: 31 to 127 come after the server's acknowledgement of 9). The client asking again is then
// answered.
TEST_F(EndedBlockDownload, ARepeatAfterAPartialAcknowledgementIsDroppedHoweverNumbered) {
    using Way = rig::BlockDownloadWay;
    const struct Case {
        const char* what;
        Way::Numbering numbering;
        std::size_t lost;        ///< the segment lost on its first sending
        std::size_t stallAfter;  ///< the segment after which the client pauses longer than the server waits, or 0
        std::uint8_t acknowledged;
    } cases[] = {
        {"34 lost, the repeat numbered from 1", Way::Numbering::Restarted, 34, 0, 33},
        {"34 lost, the repeat from 34", Way::Numbering::Kept, 34, 0, 33},
        {"10 lost, a stall after 30, the repeat numbered from 1", Way::Numbering::Restarted, 10, 30, 9},
        {"10 lost, a stall after 30, the repeat from 10", Way::Numbering::Kept, 10, 30, 9},
    };
    const std::vector<Bytes> before = values();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool repeating = false;
        const Way way{c.numbering, [&](int round, std::size_t seq) {
                          if (round == 0 && seq == c.stallAfter + 1) os::delay(sdo::kAnswerTimeout + 0.02);
                          if (round == 1 && !repeating) {
                              repeating = true;
                              foreignAnswer();  // just after the client heard the acknowledgement
                          }
                          return !(round == 0 && seq == c.lost);
                      }};
        const std::size_t sent = gateway.received().size();
        const rig::SdoClient::Result result = client.blockDownload(0x2001, 0, data(), way);
        const std::vector<BusFrame> told = gateway.received();
        ASSERT_GT(told.size(), sent + 1);
        EXPECT_EQ(told[sent + 1].data, (Bytes{0xA2, c.acknowledged, 127, 0, 0, 0, 0, 0}))
            << "the partial acknowledgement";
        ASSERT_TRUE(repeating);
        EXPECT_EQ(result.abort, 0x05040000u) << std::hex << result.abort;
        std::vector<Bytes> answers;
        while (const std::optional<BusFrame> answer = client.next(0.5)) answers.push_back(answer->data);
        EXPECT_EQ(answers, std::vector<Bytes>{}) << "no frame of the repeat answered";
        EXPECT_EQ(values(), before) << "the dictionary keeps its values";
        EXPECT_FALSE(client.upload(0x2000, 0).answered) << "asked at once: dropped with the repeat";
        EXPECT_EQ(client.upload(0x2000, 0).data, (Bytes{0x78, 0x56, 0x34, 0x12})) << "asked again";
    }
}

// A request that may be a later segment is dropped with them; what shows that the client has stopped ends that.
TEST_F(EndedBlockDownload, AClientThatStopsAndAsksAgainIsAnswered) {
    struct Case {
        const char* what;
        std::function<void()> stop;
        bool firstAskDropped;
    };
    const Case cases[] = {
        {"its whole sub-block went out", [&] { send(35, kSegments); }, true},
        {"its segments went past the request's number 64", [&] { send(35, 70); }, true},
        {"it asks at once what may be a later segment", [&] { send(35, 40); }, true},
        {"it aborts",
         [&] {
             send(35, 40);
             client.send({0x80, 0x01, 0x20, 0x00, 0x00, 0x00, 0x04, 0x05});
         },
         false},
        {"it falls silent for 5 s",
         [&] {
             send(35, 40);
             os::delay(5.1);
         },
         false},
    };
    const std::vector<Bytes> before = values();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        initiate();
        send(1, 33);
        foreignAnswer();
        c.stop();
        expectAbort(0x05040000);
        if (c.firstAskDropped) {
            EXPECT_FALSE(client.upload(0x2000, 0).answered) << "dropped: it may be segment 64";
        }
        EXPECT_EQ(client.upload(0x2000, 0).data, (Bytes{0x78, 0x56, 0x34, 0x12}));
        EXPECT_EQ(values(), before);
    }
}

// A client that asks again sooner than a frame received twice can come is answered at the asking that comes that
// long after its first: the copies between do not count.
TEST_F(EndedBlockDownload, ARequestAskedAgainAndAgainIsAnsweredOnceTheRepeatWindowIsPast) {
    initiate();
    send(1, 33);
    foreignAnswer();
    expectAbort(0x05040000);
    const double first = os::time();
    std::optional<BusFrame> answer;
    while (!answer && os::time() - first < 1.0) {
        client.send({0x40, 0x00, 0x20, 0x00});
        answer = client.next(0.25);
    }
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->data, (Bytes{0x43, 0x00, 0x20, 0x00, 0x78, 0x56, 0x34, 0x12}));
    EXPECT_GE(os::time() - first, sdo::kRepeatWindow) << "not before";
    EXPECT_LT(os::time() - first, 0.6) << "at the third asking, 0.5 s after the first";
}

// Where the rule cannot tell a segment from a request, the segment is served: one that comes 5 s or more after the
// frame before it, the frame before it once more 0.3 s or more after it, and the segments past the announced end of a
// client that sends more than it announced, where the server ended the transfer before the first of them came.
TEST_F(EndedBlockDownload, ASegmentTheRuleCannotTellIsServed) {
    const struct Case {
        const char* what;
        std::uint16_t size;
        std::function<void()> client;
    } cases[] = {
        {"11 to 20, then 35 after 5.1 s", 7 * kSegments,
         [&] {
             send(11, 20);
             os::delay(5.1);
             send(35, 35);
         }},
        {"11 to 35, then 35 again 0.31 s after", 7 * kSegments,
         [&] {
             send(11, 35);
             os::delay(0.31);
             send(35, 35);
         }},
        {"30 segments announced, 11 to 40 sent", 7 * 30, [&] { sendPaced(11, 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        initiate(c.size);
        send(1, 10);
        foreignAnswer();
        c.client();
        std::vector<Bytes> answers;
        while (const std::optional<BusFrame> answer = client.next(6.0)) answers.push_back(answer->data);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(abortCode(BusFrame{0x583, false, false, answers.front()}), 0x05040000u);
        EXPECT_NE(std::find(answers.begin(), answers.end(), Bytes{0x60, 0x00, 0x20, 0x00, 0, 0, 0, 0}), answers.end())
            << "segment 35 confirmed as a write";
        EXPECT_EQ(values().front(), (Bytes{0xEF, 0xBE, 0xAD, 0xDE}));
        const std::uint32_t word = 0x12345678;
        node.dictionary().write(0x2000, 0, &word, 4, dict::DataType::U32, ODSource::Local);
    }
}

// Data beyond the announced size leave no place where the data end: every later number may be a segment, an upload
// (64) too, where a transfer ended before that place takes it for a request at once.
TEST_F(EndedBlockDownload, AfterDataBeyondItsSizeAnUploadIsAnsweredWhenAskedAgain) {
    const struct Case {
        const char* what;
        std::function<void()> end;
        std::uint32_t abort;
        bool firstAskDropped;
    } cases[] = {
        {"a frame on 583h after segment 10",
         [&] {
             send(1, 10);
             foreignAnswer();
         },
         0x05040000, false},
        {"segments 1 to 40 unmarked", [&] { send(1, 40); }, 0x06070010, true},
    };
    const std::vector<Bytes> before = values();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        initiate(7 * 30);
        c.end();
        expectAbort(c.abort);
        EXPECT_EQ(client.upload(0x2000, 0).answered, !c.firstAskDropped);
        if (c.firstAskDropped) {
            EXPECT_EQ(client.upload(0x2000, 0).data, (Bytes{0x78, 0x56, 0x34, 0x12}));
        }
        EXPECT_FALSE(client.next(0.5).has_value());
        EXPECT_EQ(values(), before) << "segment 35 past the data's end dropped";
    }
}

// After the server gave up on a sub-block whose first segment stayed away 5 s, its 5 s of quiet count from its abort.
TEST_F(EndedBlockDownload, TheQuietAfterAGivenUpSubBlockCountsFromTheAbort) {
    for (const double pause : {0.3, 5.1}) {
        SCOPED_TRACE(pause);
        initiate();
        expectAbort(0x05040000, 6.0);
        os::delay(pause);
        const bool dropped = pause < sdo::kEndedTransferQuiet;
        EXPECT_EQ(client.upload(0x2000, 0).answered, !dropped);
        if (dropped) {
            EXPECT_TRUE(client.upload(0x2000, 0).ok()) << "asked again";
        }
    }
}

// An end frame that comes after the server gave up on it, or sent again after a sub-block it dropped, is served as a
// request: a block download frame that is no initiate. Right after that sub-block it is dropped with it.
TEST_F(EndedBlockDownload, ALateOrEndedEndFrameIsAnsweredAsAnUnknownCommand) {
    const Bytes before = values().back();
    const Bytes unknown = {0x80, 0x01, 0x20, 0x00, 0x01, 0x00, 0x04, 0x05};
    initiate();
    send(1, 10);
    foreignAnswer();
    send(11, kSegments);
    std::vector<Bytes> answers;
    for (int sending = 0; sending < 2; ++sending) {
        client.send({0xC1, 0, 0, 0, 0, 0, 0, 0});
        while (const std::optional<BusFrame> answer = client.next(0.5)) answers.push_back(answer->data);
    }
    EXPECT_EQ(answers, (std::vector<Bytes>{{0x80, 0x01, 0x20, 0x00, 0x00, 0x00, 0x04, 0x05}, unknown}));

    const Bytes value = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    for (const double wait : {0.31, 0.29}) {
        SCOPED_TRACE(wait);
        client.send({0xC2, 0x01, 0x20, 0x00, 14, 0, 0, 0});  // without CRC
        ASSERT_TRUE(client.next().has_value());
        client.send({0x01, 1, 2, 3, 4, 5, 6, 7});
        client.send({0x82, 8, 9, 10, 11, 12, 13, 14});
        const std::optional<BusFrame> ack = client.next();
        ASSERT_TRUE(ack.has_value());
        EXPECT_EQ(ack->data, (Bytes{0xA2, 2, 127, 0, 0, 0, 0, 0}));
        EXPECT_FALSE(client.next(wait).has_value()) << "no abort when the server gives up";
        client.send({0xC1, 0, 0, 0, 0, 0, 0, 0});
        const std::optional<BusFrame> answer = client.next();
        ASSERT_TRUE(answer.has_value());
        const Bytes ended = {0xA1, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(answer->data, wait < sdo::kAnswerTimeout ? ended : unknown);
        EXPECT_EQ(values().back(), wait < sdo::kAnswerTimeout ? value : before);
    }
}

// The final segment received twice: dropped while the server has not yet acknowledged it; once it has, it is taken for
// a new request as any frame but the end frame in that wait, and the transfer fails. 0x82 reads as an abort.
TEST_F(SdoServer, AFinalSegmentReceivedTwiceAfterItsAcknowledgementEndsTheTransfer) {
    const Bytes value = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    const Bytes before = client.upload(0x2001, 0).data;
    const BusFrame final{0x603, false, false, {0x82, 8, 9, 10, 11, 12, 13, 14}};
    const Bytes refused = {0x80, 0x01, 0x20, 0x00, 0x01, 0x00, 0x04, 0x05};
    const Bytes ended = {0xA1, 0, 0, 0, 0, 0, 0, 0};
    for (const bool acknowledged : {true, false}) {
        SCOPED_TRACE(acknowledged);
        client.send({0xC2, 0x01, 0x20, 0x00, 14, 0, 0, 0});  // without CRC
        ASSERT_TRUE(client.next().has_value());
        client.send({0x01, 1, 2, 3, 4, 5, 6, 7});
        client.sendFrame(final);
        if (!acknowledged) client.sendFrame(final);
        const std::optional<BusFrame> ack = client.next();
        ASSERT_TRUE(ack.has_value());
        EXPECT_EQ(ack->data, (Bytes{0xA2, 2, 127, 0, 0, 0, 0, 0}));
        if (acknowledged) client.sendFrame(final);
        client.send({0xC1, 0, 0, 0, 0, 0, 0, 0});
        const std::optional<BusFrame> answer = client.next();
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->data, acknowledged ? refused : ended);
        EXPECT_FALSE(client.next(0.5).has_value());
        EXPECT_EQ(client.upload(0x2001, 0).data, acknowledged ? before : value);
    }
}

TEST_F(SdoServer, AWriteTheValueRefusesIsAbortedNotConfirmed) {
    // A variable that refuses remote writes: the check passes it, the write fails.
    class Refusing final : public IODVar<dict::DataType::U32> {
    public:
        canopen_errors canRead(const ODRequest&) override { return canopen_errors::Done; }
        canopen_errors canWrite(const ODRequest&, std::int32_t) override { return canopen_errors::Done; }
        std::uint32_t get(const ODRequest&) override { return 0; }
        void set(const ODRequest&, const std::uint32_t&) override { throw canopen_errors::WriteRefused; }
    };
    node.dictionary().getData(0x2000, 0).setValue(makeVarValue<dict::DataType::U32>(new Refusing, true), true);
    client.send({0x23, 0x00, 0x20, 0x00, 1, 2, 3, 4});
    expectAbort(0x06010002);
    EXPECT_FALSE(client.next(0.5).has_value()) << "no confirmation after the abort";
}

TEST_F(SdoServer, ANewRequestBreaksOffARunningSegmentedTransferWithoutAbort) {
    client.send({0x40, 0x08, 0x10, 0x00});
    const std::optional<BusFrame> initiate = client.next();
    ASSERT_TRUE(initiate.has_value());
    EXPECT_EQ(initiate->data, (Bytes{0x41, 0x08, 0x10, 0x00, 5, 0, 0, 0}));
    EXPECT_EQ(client.upload(0x2000, 0).data, (Bytes{0x78, 0x56, 0x34, 0x12}));

    client.send({0x21, 0x03, 0x20, 0x00, 10, 0, 0, 0});
    ASSERT_TRUE(client.next().has_value());
    EXPECT_EQ(client.upload(0x2000, 0).data, (Bytes{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(client.upload(0x2003, 0).data, (Bytes{'a', 'b', 'c'})) << "the broken-off download stored nothing";

    // An abort from a client with no transfer running is only logged: no answer.
    client.send({0x80, 0x00, 0x20, 0x00, 0, 0, 4, 5});
    EXPECT_FALSE(client.next(0.5).has_value());
}

TEST_F(SdoServer, ABlockUploadOfASmallValueMayBeAnsweredAsANormalOne) {
    ASSERT_TRUE(client.download(0x2003, 0, pattern(20)).ok());
    client.send({0xA4, 0x03, 0x20, 0x00, 127, 32});
    std::optional<BusFrame> answer = client.next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->data, (Bytes{0x41, 0x03, 0x20, 0x00, 20, 0, 0, 0})) << "threshold 32: segmented";
    client.send({0xA4, 0x03, 0x20, 0x00, 127, 0});
    answer = client.next();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->data, (Bytes{0xC6, 0x03, 0x20, 0x00, 20, 0, 0, 0})) << "threshold 0: block";
    client.send({0xA1});  // the client breaks off: the server treats what follows as a new request
    expectAbort(0x05040001);
}

TEST_F(SdoServer, AnEmptyValueTravelsByBlockBothWays) {
    node.dictionary().write(0x2001, 0, "", 0, dict::DataType::Any, ODSource::Local);
    const rig::SdoClient::Result read = client.blockUpload(0x2001, 0);
    ASSERT_TRUE(read.ok()) << std::hex << read.abort;
    EXPECT_TRUE(read.data.empty());

    ASSERT_TRUE(client.blockDownload(0x2001, 0, pattern(9)).ok());
    const rig::SdoClient::Result emptied = client.blockDownload(0x2001, 0, {});
    ASSERT_TRUE(emptied.ok()) << std::hex << emptied.abort;
    std::int32_t size = -1;
    std::uint8_t buffer[16];
    node.dictionary().read(0x2001, 0, buffer, 16, &size, dict::DataType::Any, ODSource::Local);
    EXPECT_EQ(size, 0);
}

TEST_F(SdoServer, TheClientsNextSegmentOrFirstBlockSegmentMayTakeAlmostFiveSeconds) {
    client.send({0x21, 0x03, 0x20, 0x00, 2, 0, 0, 0});
    ASSERT_TRUE(client.next().has_value());
    os::delay(4.9);
    client.send({0x0B, 'u', 'v'});  // toggle 0, 2 bytes, last
    const std::optional<BusFrame> confirm = client.next();
    ASSERT_TRUE(confirm.has_value());
    EXPECT_EQ(confirm->data[0], 0x20) << "a segment of a segmented download";

    client.send({0xC6, 0x03, 0x20, 0x00, 3, 0, 0, 0});
    ASSERT_TRUE(client.next().has_value());
    os::delay(4.9);
    client.send({0x81, 'x', 'y', 'z'});
    const std::optional<BusFrame> ack = client.next();
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(ack->data, (Bytes{0xA2, 1, 127, 0, 0, 0, 0, 0}));
    const Bytes data{'x', 'y', 'z'};
    const std::uint16_t crc = rig::sdoCrc(data);
    client.send({0xD1, static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8)});  // 4 bytes unused
    const std::optional<BusFrame> end = client.next();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->data[0], 0xA1);
    EXPECT_EQ(client.upload(0x2003, 0).data, data);
}

TEST_F(SdoServer, ABadCrcIsAbortedNothingIsStoredAndTheLogNamesADownload) {
    const Bytes data{'x', 'y', 'z'};
    logs::get(logs::Cosdo).setThreshold(logs::All);
    {
        kelvo::test::LogCapture log;
        ASSERT_TRUE(client.blockDownload(0x2002, 0, {0x34, 0x12}).ok());
        client.send({0xC6, 0x03, 0x20, 0x00, 3, 0, 0, 0});
        ASSERT_TRUE(client.next().has_value());
        client.send({0x81, 'x', 'y', 'z'});
        ASSERT_TRUE(client.next().has_value());
        client.send({0xD1, 0x12, 0x34});
        expectAbort(0x05040004);
        EXPECT_EQ(log.linesWith("Download SDO Block Segment Indication 2002h 00h seq: 1"), 1) << log.text();
        EXPECT_EQ(log.linesWith("Download SDO Block Segment Indication (ack) 2002h 00h"), 1);
        EXPECT_EQ(log.linesWith("End SDO Block Download (ack) 2002h 00h"), 1);
        EXPECT_EQ(log.linesWith(util::format("SDO Block download 3 2003h 00h invalid crc: 0x3412 instead 0x%.4X",
                                             unsigned{rig::sdoCrc(data)})),
                  1);
        EXPECT_EQ(log.linesWith("pload"), 0) << "no line of a download speaks of an upload";
    }
    logs::get(logs::Cosdo).setThreshold(logs::kDefaultThreshold);
    EXPECT_EQ(client.upload(0x2003, 0).data, (Bytes{'a', 'b', 'c'}));
}

// A stop within a segmented download waits for the server's wait for the client's next frame to end: 5 s after the
// client's last frame.
TEST_F(SdoServer, AStopWithinASegmentedDownloadWaitsForTheClientsNextFrame) {
    client.send({0x21, 0x01, 0x20, 0x00, 20, 0, 0, 0});
    const std::optional<BusFrame> response = client.next();
    ASSERT_TRUE(response.has_value());
    ASSERT_EQ(response->data[0], 0x60);
    const double lastFrame = os::time();
    os::delay(0.1);
    node.sdo.stop();
    EXPECT_NEAR(os::time() - lastFrame, sdo::kServerRequestTimeout, 0.05);
    expectAbort(0x05040000, 0.1);
}

TEST_F(SdoServer, StopIsPromptWhenIdleAndAStartAfterItServesAgain) {
    ASSERT_TRUE(client.upload(0x2000, 0).ok());
    const double before = os::time();
    node.sdo.stop();
    EXPECT_LT(os::time() - before, 0.05) << "an idle server holds nothing up";
    client.send({0x40, 0x00, 0x20, 0x00});
    EXPECT_FALSE(client.next(0.5).has_value()) << "stopped";
    node.sdo.start();
    const std::optional<BusFrame> answer = client.next();
    ASSERT_TRUE(answer.has_value()) << "the request queued while stopped is served";
    EXPECT_EQ(answer->data[0], 0x43);
    EXPECT_EQ(client.upload(0x2000, 0).data, (Bytes{0x78, 0x56, 0x34, 0x12}));
}

}  // namespace
}  // namespace canopen
