// The node's SDO client against the rig's server node 5 on the test gateway, on simulated time: the transfer kinds,
// the command bytes and pacing on the wire, and what the client does with servers that misbehave.
#include <numeric>

#include <gtest/gtest.h>

#include "canopen/frame_log.h"
#include "canopen/sdo_node.h"
#include "kernel/time/clock.h"
#include "rig/sdo_peer.h"
#include "support/failure.h"

namespace canopen {
namespace {

using rig::abortCode;
using rig::BusFrame;
using rig::Bytes;
using rig::pattern;
using sdo::TransferKind;

// Node 5 answers on 580h + 5 = 585h. The bytes are the command, the index with its low byte first,
// and the sub-index, so 00 21 01 addresses 2100h sub-index 1.
BusFrame answer(std::initializer_list<std::uint8_t> bytes) {
    return rig::sdoFrame(0x585, bytes);
}

class SdoClient : public testing::Test {
protected:
    // The order matters: the clock runs before anything waits on it, and the port is known and the
    // server attached before the node starts. Both ends are then awaited, because the gateway can
    // see the connection before the adapter reports it, and a transfer needs both.
    void SetUp() override {
        os::startClock();
        setCanTcpPort(0, gateway.port());
        gateway.attach(&server);
        node.construct();
        node.start();
        ASSERT_TRUE(gateway.waitForConnections(1, 1.0));
        ASSERT_TRUE(test::eventually([&] { return node.adapter.isConnected(); }, 1.0));
    }
    void TearDown() override {
        // The node stops first, so no transfer is under way when the server leaves the gateway.
        node.stop();
        gateway.detach(&server);
    }

    /// The command bytes the server heard, in order.
    std::vector<std::uint8_t> commands() const {
        std::vector<std::uint8_t> out;
        for (const auto& heard : server.heard()) out.push_back(heard.frame.data[0]);
        return out;
    }
    /// The last frame the server heard, which must be an abort with this code.
    void expectAbortSent(std::uint32_t code) {
        // Polls because the client's call can return before its abort frame has reached the
        // server. A failed assertion here leaves this helper but not the calling test.
        ASSERT_TRUE(test::eventually(
            [&] { return !server.heard().empty() && server.heard().back().frame.data[0] == 0x80; }, 1.0));
        EXPECT_EQ(abortCode(server.heard().back().frame), code) << std::hex << abortCode(server.heard().back().frame);
    }

    // Members are destroyed in reverse order: the node, then the server, then the gateway they
    // both use.
    rig::CanGateway gateway;
    rig::SdoServerNode server{5};
    test::SdoNode node;
};

TEST_F(SdoClient, UploadsAndDownloadsOfEveryKindMatch) {
    struct Case {
        std::size_t size;
        TransferKind kind;
        std::uint8_t initiate;  ///< the first command byte on the wire
    };
    // Expedited commands carry the count of unused bytes in bits 2 and 3: 4 bytes give 0x23, 2
    // bytes give 0x23 | 2 << 2 = 0x2B. 0x21 opens a segmented download and 0xC6 a block download.
    // 31 and 32 bytes lie on either side of the size at which AutoBlock changes over.
    const Case cases[] = {
        {4, TransferKind::AutoNormal, 0x23}, {2, TransferKind::Expedited, 0x2B},  {5, TransferKind::AutoNormal, 0x21},
        {31, TransferKind::AutoBlock, 0x21}, {32, TransferKind::AutoBlock, 0xC6}, {14, TransferKind::Normal, 0x21},
        {1000, TransferKind::Block, 0xC6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes data = pattern(c.size);
        // The server's log grows over the whole test, so each transfer is found by the length of
        // the log before it.
        const std::size_t before = server.heard().size();
        ASSERT_EQ(node.download(0x2100, 1, data.data(), static_cast<std::int32_t>(c.size), c.kind),
                  canopen_errors::Done);
        EXPECT_EQ(server.heard()[before].frame.data[0], c.initiate);
        EXPECT_EQ(server.value(0x2100, 1), data);

        Bytes back(c.size);
        std::int32_t size = -1;
        const std::size_t uploadStart = server.heard().size();
        ASSERT_EQ(node.upload(0x2100, 1, back.data(), static_cast<std::int32_t>(c.size), &size, c.kind),
                  canopen_errors::Done);
        EXPECT_EQ(back, data);
        EXPECT_EQ(size, static_cast<std::int32_t>(c.size));
        // For an upload the client chooses between block and normal, and the server decides
        // whether its answer is expedited. So 2 and 4 bytes also start with 0x40.
        const bool block = c.kind == TransferKind::Block || (c.kind == TransferKind::AutoBlock && c.size >= 32);
        EXPECT_EQ(server.heard()[uploadStart].frame.data[0], block ? 0xA4 : 0x40);
    }
}

TEST_F(SdoClient, SegmentsCarryTheirLengthsAndToggles) {
    ASSERT_EQ(node.download(0x2100, 1, pattern(5).data(), 5, TransferKind::AutoNormal), canopen_errors::Done);
    // Five bytes leave 2 of the segment's 7 unused: 2 << 1, plus 1 for the last segment, is 0x05.
    EXPECT_EQ(commands(), (std::vector<std::uint8_t>{0x21, 0x05}));
    EXPECT_EQ(server.heard()[0].frame.data, (Bytes{0x21, 0x00, 0x21, 0x01, 5, 0, 0, 0}));
    ASSERT_EQ(node.download(0x2100, 1, pattern(14).data(), 14, TransferKind::Normal), canopen_errors::Done);
    // The log still holds the first transfer. 14 bytes fill two segments: 0x00, then toggle bit
    // 0x10 plus the last flag, 0x11. The toggle starts at 0 again for each transfer.
    EXPECT_EQ(commands(), (std::vector<std::uint8_t>{0x21, 0x05, 0x21, 0x00, 0x11}));
}

TEST_F(SdoClient, BlockSegmentsAreNumberedPacedAndEndedWithTheUnusedBytes) {
    ASSERT_EQ(node.download(0x2100, 1, pattern(20).data(), 20, TransferKind::Block), canopen_errors::Done);
    // 20 bytes make segments of 7, 7 and 6. The third carries the final flag, 0x80 | 3 = 0x83, and
    // the end frame reports its one unused byte: 0xC1 | 1 << 2 = 0xC5.
    EXPECT_EQ(commands(), (std::vector<std::uint8_t>{0xC6, 0x01, 0x02, 0x83, 0xC5}));
    const std::uint16_t crc = rig::sdoCrc(pattern(20));
    // The checksum covers the 20 data bytes without the padding of the last segment, and travels
    // low byte first.
    EXPECT_EQ(server.heard().back().frame.data[1] | server.heard().back().frame.data[2] << 8, crc);

    const std::size_t start = server.heard().size();
    ASSERT_EQ(node.download(0x2100, 1, pattern(14).data(), 14, TransferKind::Block), canopen_errors::Done);
    const std::vector<std::uint8_t> all = commands();
    // 14 bytes fill two segments exactly, so the end frame reports no unused bytes and stays 0xC1.
    EXPECT_EQ(std::vector(all.begin() + static_cast<std::ptrdiff_t>(start), all.end()),
              (std::vector<std::uint8_t>{0xC6, 0x01, 0x82, 0xC1}));

    // 1000 bytes: 143 segments paced 0.8 ms apart on average. Sleeps have the platform's millisecond, so the last
    // segment leaves within that of its mark.
    const std::size_t big = server.heard().size();
    ASSERT_EQ(node.download(0x2100, 1, pattern(1000).data(), 1000, TransferKind::Block), canopen_errors::Done);
    const auto heard = server.heard();
    // heard[big] is the initiate frame, so segment 1 is at big + 1 and segment 143 at big + 1 +
    // 142. With 127 segments in the first sub-block, it has number 143 - 127 = 16.
    ASSERT_EQ(heard[big + 1 + 142].frame.data[0], 0x80 + 16) << "segment 16 of the second sub-block, final";
    // 143 segments have 142 gaps, so the span should be 142 * 0.8 = 113.6 ms, with 1 ms allowed
    // either way.
    const double span = heard[big + 1 + 142].time - heard[big + 1].time;
    EXPECT_GT(span, 142 * 0.0008 - 0.001);
    EXPECT_LT(span, 142 * 0.0008 + 0.001);
}

TEST_F(SdoClient, UploadAnswersThatDoNotFitOrBreakTheProtocol) {
    struct Case {
        const char* what;
        std::vector<BusFrame> answers;  ///< to each request in turn
        std::int32_t buffer;
        bool withSize;
        canopen_errors result;
        // The test puts in -1 beforehand, so -1 here means that the client left it untouched.
        std::int32_t size;        ///< out-parameter afterwards
        std::uint32_t abortSent;  ///< 0: none
    };
    // 0x43 announces 4 expedited bytes, 0x4B 2, and 0x42 gives no length, so the buffer's size
    // counts. 0x41 opens a segmented upload with a 4-byte length. The second segment should have
    // toggle 0x10, which the toggle case leaves out. 0x0E means 7 unused bytes and no end, a
    // segment that would bring the client no further. A length of 2^32 - 1 does not fit the signed
    // size and is reported as its maximum.
    const Case cases[] = {
        {"expedited without size into 2 bytes",
         {answer({0x42, 0x00, 0x21, 0x01, 9, 8, 7, 6})},
         2,
         true,
         canopen_errors::Done,
         2,
         0},
        {"4 bytes into 2",
         {answer({0x43, 0x00, 0x21, 0x01, 9, 8, 7, 6})},
         2,
         true,
         canopen_errors::SizeDoesNotFit,
         4,
         0},
        {"2 bytes into 4 without size out",
         {answer({0x4B, 0x00, 0x21, 0x01, 9, 8})},
         4,
         false,
         canopen_errors::SizeDoesNotFit,
         -1,
         0},
        {"7 bytes in one segment",
         {answer({0x41, 0x00, 0x21, 0x01, 7, 0, 0, 0}), answer({0x01, 1, 2, 3, 4, 5, 6, 7})},
         7,
         true,
         canopen_errors::Done,
         7,
         0},
        {"toggle not alternated",
         {answer({0x41, 0x00, 0x21, 0x01, 14, 0, 0, 0}), answer({0x00, 1, 2, 3, 4, 5, 6, 7}),
          answer({0x01, 1, 2, 3, 4, 5, 6, 7})},
         14,
         true,
         canopen_errors::ProtocolError,
         -1,
         0x05030000},
        {"empty segments without end",
         {answer({0x41, 0x00, 0x21, 0x01, 14, 0, 0, 0}), answer({0x0E})},
         14,
         true,
         canopen_errors::ProtocolError,
         -1,
         0x06070010},
        {"an announced size of 2^32 - 1",
         {answer({0x41, 0x00, 0x21, 0x01, 0xFF, 0xFF, 0xFF, 0xFF})},
         64,
         true,
         canopen_errors::SizeDoesNotFit,
         0x7FFFFFFF,
         0x05040005},
        {"a silent segment",
         {answer({0x41, 0x00, 0x21, 0x01, 14, 0, 0, 0})},
         14,
         true,
         canopen_errors::ProtocolError,
         -1,
         0},
        {"an abort",
         {answer({0x80, 0x00, 0x21, 0x01, 0x00, 0x00, 0x02, 0x06})},
         4,
         true,
         canopen_errors::RemoteAccessDenied,
         -1,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t next = 0;
        // An empty list means that the server stays silent. Once the case's answers are used up,
        // further requests get no reply, which is what the silent segment case needs.
        server.script([&](const BusFrame&) -> std::optional<std::vector<BusFrame>> {
            if (next < c.answers.size()) return std::vector<BusFrame>{c.answers[next++]};
            return std::vector<BusFrame>{};
        });
        const std::size_t before = server.heard().size();
        // Zeros make a forbidden partial copy visible when the value is too large for the buffer.
        Bytes buffer(static_cast<std::size_t>(c.buffer), 0);
        std::int32_t size = -1;
        EXPECT_EQ(
            node.upload(0x2100, 1, buffer.data(), c.buffer, c.withSize ? &size : nullptr, TransferKind::AutoNormal),
            c.result);
        EXPECT_EQ(size, c.size);
        if (c.abortSent != 0) {
            expectAbortSent(c.abortSent);
        } else {
            // Looks just at frames from this case on, since aborts of earlier cases are still in
            // the log. An expedited answer that does not fit needs no abort: the server has
            // already finished the transfer.
            for (std::size_t i = before; i < server.heard().size(); ++i)
                EXPECT_NE(server.heard()[i].frame.data[0], 0x80) << "no abort";
        }
        if (std::string(c.what) == "4 bytes into 2") {
            EXPECT_EQ(buffer, (Bytes{0, 0})) << "nothing copied";
        }
        // The script refers to next, which ends with this iteration, so it must be taken out
        // first.
        server.script({});
        os::delay(0.5);  // late answers go
    }
}

TEST_F(SdoClient, AnAnswerForAnotherObjectIsPassedOverUntilTheDeadline) {
    server.script([&](const BusFrame&) -> std::optional<std::vector<BusFrame>> {
        // The index bytes 01 21 mean 2101h and not the 2100h asked for. The client must neither
        // take these 4 bytes as its value nor fail at once.
        return std::vector<BusFrame>{answer({0x43, 0x01, 0x21, 0x01, 1, 2, 3, 4})};
    });
    std::uint8_t buffer[4];
    const double start = os::time();
    EXPECT_EQ(node.upload(0x2100, 1, buffer, 4, nullptr, TransferKind::AutoNormal, 0.5), canopen_errors::Timeout);
    // The wrong answer does not shorten the wait: the call lasts 0.8 s of simulated time with 0.5
    // s passed in.
    EXPECT_NEAR(os::time() - start, 0.8, 0.005);
}

TEST_F(SdoClient, ABlockUploadLargerThanTheBufferIsAborted) {
    server.set(0x2100, 1, pattern(200));
    Bytes buffer(100);
    std::int32_t size = 0;
    EXPECT_EQ(node.upload(0x2100, 1, buffer.data(), 100, &size, TransferKind::Block), canopen_errors::SizeDoesNotFit);
    // The caller learns the size it would need even though the transfer failed. The server is told
    // by the abort, since it is still waiting to send its segments.
    EXPECT_EQ(size, 200);
    expectAbortSent(0x05040005);
}

TEST_F(SdoClient, ABlockUploadSwitchedToANormalOneCompletes) {
    // The client offers to switch at 32 bytes; the rig takes the offer for a value of 20.
    server.set(0x2100, 1, pattern(20));
    Bytes buffer(40);
    std::int32_t size = 0;
    ASSERT_EQ(node.upload(0x2100, 1, buffer.data(), 40, &size, TransferKind::Block), canopen_errors::Done);
    EXPECT_EQ(size, 20);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 20), pattern(20));
    // After the address come the block size of 127 and the threshold of 32 at or below which the
    // server may switch to a normal upload.
    EXPECT_EQ(server.heard().front().frame.data, (Bytes{0xA4, 0x00, 0x21, 0x01, 127, 32, 0, 0}));
    EXPECT_EQ(commands()[1], 0x60) << "segments of a normal upload";
}

// A block download receiver that the test controls frame by frame.
class BlockReceiver {
public:
    using Rule = std::function<std::vector<BusFrame>(std::uint8_t seq, bool final)>;
    // The size is sent to the client as it is, without a check, so tests can also pass 0 and 128.
    explicit BlockReceiver(std::uint8_t blockSize) : _blockSize(blockSize) {}
    // Phase 0 waits for the initiate frame and answers with the block size. Phase 1 hands each
    // segment to onSegment and, once the final one was seen, confirms the end frame. Anything else
    // gets silence.
    std::optional<std::vector<BusFrame>> operator()(const BusFrame& request) {
        const std::uint8_t b0 = request.data[0];
        if (b0 == 0x80) return std::vector<BusFrame>{};  // the client's abort
        if (_phase == 0 && b0 == 0xC6) {
            _phase = 1;
            // Index and sub-index are echoed from the request, because the client passes over
            // answers for another object.
            return std::vector<BusFrame>{answer({0xA4, request.data[1], request.data[2], request.data[3], _blockSize})};
        }
        // This must stand before the segment branch: 0xC1 also has the final bit set and would be
        // taken for segment 0x41. _ended is needed because before the final segment the same byte
        // really can be segment 65.
        if (_phase == 1 && (b0 & 0xE0) == 0xC0 && (b0 & 1) == 1 && _ended) return std::vector<BusFrame>{answer({0xA1})};
        if (_phase == 1) {
            const bool final = (b0 & 0x80) != 0;
            // Stays set while segments are repeated. A repeated 0x83 is still told apart from an
            // end frame by its upper three bits.
            if (final) _ended = true;
            return onSegment(static_cast<std::uint8_t>(b0 & 0x7F), final);
        }
        return std::vector<BusFrame>{};
    }
    // Must be set before the first segment arrives, as calling an empty function throws.
    Rule onSegment;

private:
    std::uint8_t _blockSize;
    int _phase = 0;
    bool _ended = false;
};

TEST_F(SdoClient, ABlockDownloadRepeatsWhatThePartialAcknowledgementMissed) {
    // Block size 5; the first acknowledgement takes 3 of 5, then all.
    BlockReceiver receiver(5);
    int acks = 0;
    receiver.onSegment = [&](std::uint8_t seq, bool final) {
        if (seq == 5 || final) {
            ++acks;
            // After "3 taken" the client repeats 4 and 5 under their old numbers, so the next
            // acknowledgement comes at segment 5 again and takes all of it.
            const std::uint8_t taken = acks == 1 ? 3 : seq;
            return std::vector<BusFrame>{answer({0xA2, taken, 5})};
        }
        return std::vector<BusFrame>{};
    };
    // The reference keeps one receiver with its phase; a plain argument would be copied into the
    // script.
    server.script(std::ref(receiver));
    ASSERT_EQ(node.download(0x2100, 1, pattern(70).data(), 70, TransferKind::Block), canopen_errors::Done);
    // 70 bytes: 10 segments in two sub-blocks of 5; segments 4 and 5 go twice.
    EXPECT_EQ(commands(), (std::vector<std::uint8_t>{0xC6, 1, 2, 3, 4, 5, 4, 5, 1, 2, 3, 4, 0x85, 0xC1}));
}

TEST_F(SdoClient, ASegmentLostInTheFinalSubBlockIsSentAgain) {
    BlockReceiver receiver(127);
    int acks = 0;
    receiver.onSegment = [&](std::uint8_t seq, bool final) {
        if (!final) return std::vector<BusFrame>{};
        // The first acknowledgement takes segment 1 of 3, so 2 and 3 go again with their numbers,
        // and 3 still carries the final flag: 0x02, 0x83. The second one takes all.
        return std::vector<BusFrame>{answer({0xA2, static_cast<std::uint8_t>(++acks == 1 ? 1 : seq), 127})};
    };
    server.script(std::ref(receiver));
    ASSERT_EQ(node.download(0x2100, 1, pattern(20).data(), 20, TransferKind::Block), canopen_errors::Done);
    EXPECT_EQ(commands(), (std::vector<std::uint8_t>{0xC6, 0x01, 0x02, 0x83, 0x02, 0x83, 0xC5}));
}

TEST_F(SdoClient, BadAcknowledgementsEndABlockDownload) {
    struct Case {
        const char* what;
        std::uint8_t blockSize;
        std::function<BusFrame(std::uint8_t seq)> ack;  ///< to the last segment of each sub-block
        std::uint32_t abort;
    };
    // The first byte after 0xA2 is the last segment taken, the second the next block size. Taking
    // 3 with a next size of 2 is refused, as are sizes outside 1 to 127. Taking 6 of 5 is
    // impossible. Taking 2 is a valid partial acknowledgement once, but the repeated segments get
    // the same answer, so the transfer makes no progress and ends.
    const Case cases[] = {
        {"a new block size not above the acknowledged", 5,
         [](std::uint8_t) {
             return answer({0xA2, 3, 2});
         },
         0x05040002},
        {"an acknowledgement above the block size", 5,
         [](std::uint8_t) {
             return answer({0xA2, 6, 5});
         },
         0x05040003},
        {"a next block size of 0", 5,
         [](std::uint8_t seq) {
             return answer({0xA2, seq, 0});
         },
         0x05040002},
        {"a next block size of 200", 5,
         [](std::uint8_t seq) {
             return answer({0xA2, seq, 200});
         },
         0x05040002},
        {"no progress", 5,
         [](std::uint8_t) {
             return answer({0xA2, 2, 5});
         },
         0x05040000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlockReceiver receiver(c.blockSize);
        receiver.onSegment = [&](std::uint8_t seq, bool final) {
            // 70 bytes are 10 segments, so the first sub-block is full at segment 5 and more data
            // is waiting when the bad acknowledgement comes.
            if (seq == c.blockSize || final) return std::vector<BusFrame>{c.ack(seq)};
            return std::vector<BusFrame>{};
        };
        server.script(std::ref(receiver));
        EXPECT_EQ(node.download(0x2100, 1, pattern(70).data(), 70, TransferKind::Block), canopen_errors::ProtocolError);
        expectAbortSent(c.abort);
        // Puts the server's normal behaviour back before the receiver, which the script refers to,
        // goes out of scope.
        server.script({});
    }
    {
        SCOPED_TRACE("an acknowledgement of segments not sent yet");
        BlockReceiver receiver(5);
        // Answers the very first segment with "5 taken". That is within the block size, so the
        // client has to compare it with what it has really sent, not just with the limit.
        receiver.onSegment = [](std::uint8_t, bool) { return std::vector<BusFrame>{answer({0xA2, 5, 5})}; };
        server.script(std::ref(receiver));
        EXPECT_EQ(node.download(0x2100, 1, pattern(70).data(), 70, TransferKind::Block), canopen_errors::ProtocolError);
        expectAbortSent(0x05040003);
        server.script({});
    }
    // These sizes come in the answer to the initiate frame. The client must give up before sending
    // a segment, so onSegment can stay unset here.
    for (const std::uint8_t blockSize : {0, 128}) {
        BlockReceiver receiver(blockSize);
        server.script(std::ref(receiver));
        EXPECT_EQ(node.download(0x2100, 1, pattern(40).data(), 40, TransferKind::Block), canopen_errors::ProtocolError);
        expectAbortSent(0x05040002);
        server.script({});
    }
}

TEST_F(SdoClient, SilenceAndRefusedSendsGiveTheirResults) {
    // The requests arrive but get no answer, so both transfers run into their time limit.
    server.script([](const BusFrame&) { return std::optional(std::vector<BusFrame>{}); });
    std::uint8_t data[40] = {};
    EXPECT_EQ(node.download(0x2100, 1, data, 4, TransferKind::Expedited), canopen_errors::Timeout);
    EXPECT_EQ(node.download(0x2100, 1, data, 40, TransferKind::Block), canopen_errors::Timeout);
    // The frame checked is the last one heard, so it belongs to the block download, which must
    // tell the server that it gave up.
    expectAbortSent(0x05040000);

    node.refuseSends = true;
    const double start = os::time();
    EXPECT_EQ(node.download(0x2100, 1, data, 4, TransferKind::Expedited), canopen_errors::CannotSend);
    EXPECT_NEAR(os::time() - start, 1.5, 0.005) << "3 tries, 0.5 s apart";
}

TEST_F(SdoClient, CallsOutsideTheProtocolFailTheirCheckWithItsKnownText) {
    std::uint8_t data[8] = {};
    // Returns the text of the failed check. It is built from the condition itself, so rewording
    // the condition in the client changes what is expected here.
    const auto failure = [&](TransferKind kind, std::int32_t size) {
        return kelvo::test::failureText([&] { node.download(0x2100, 1, data, size, kind); });
    };
    EXPECT_EQ(failure(TransferKind::Expedited, 5), "size<=4 failed");
    // Five is not a transfer kind the client handles, so the call ends in its catch-all check.
    EXPECT_EQ(failure(static_cast<TransferKind>(5), 4), "false failed");
    // The checks come before the first frame, so a wrong call leaves no half-open transfer on the
    // server.
    EXPECT_TRUE(server.heard().empty());
}

TEST_F(SdoClient, EachSegmentWaitCountsFromItsOwnRequest) {
    // 300 segments, each answered after 10 ms: 3 s in all, far beyond one 0.3 s limit.
    server.script([](const BusFrame&) -> std::optional<std::vector<BusFrame>> {
        // The delay passes on simulated time before the server replies. Returning nullopt then
        // leaves the answer to the server's normal handling, unlike an empty list, which means
        // silence.
        os::delay(0.01);
        return std::nullopt;
    });
    const Bytes data = pattern(2100);
    const double start = os::time();
    ASSERT_EQ(node.download(0x2100, 1, data.data(), 2100, TransferKind::Normal), canopen_errors::Done);
    // The initiate frame and 2100 / 7 = 300 segments are each delayed by 10 ms, about 3.01 s
    // together. A limit counted from the start of the transfer would have ended it long before.
    EXPECT_GT(os::time() - start, 3.0);
    EXPECT_EQ(server.value(0x2100, 1), data);
}

}  // namespace
}  // namespace canopen
