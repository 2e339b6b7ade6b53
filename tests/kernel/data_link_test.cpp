/*
 * Tests a block protocol over a serial line held in memory. The link sends and receives single
 * frames of fixed size and answers each received one; the transfer on top sends a block with the
 * total size first, then the data in numbered blocks, and repeats rejected ones. Most receiving
 * tests first record the bytes of a real sender with sentFrames, alter them where needed, and
 * replay them as the receiver's input. The expected bytes therefore depend on the sending side
 * being right, which FrameLayout checks separately.
 */
#include "kernel/link/data_link.h"

#include <deque>
#include <string>

#include <gtest/gtest.h>

#include "kernel/error.h"
#include "kernel/util/crc.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

/// One end of a line in memory: reads come from `incoming` (a read past its end times out), writes go to
/// `written`. As the far receiver it can answer each whole frame it is sent.
struct LineEnd : os::IComDevice {
    // A short read discards what was there before it times out, so a partial frame is lost to
    // later reads. Timed-out reads count too, which lets a test measure when the link gives up.
    void read(void* buffer, std::uint32_t count, double) override {
        ++reads;
        if (incoming.size() < count) {
            incoming.clear();
            throw os::EComPortTimeout();
        }
        std::copy_n(incoming.begin(), count, static_cast<std::uint8_t*>(buffer));
        incoming.erase(incoming.begin(), incoming.begin() + count);
    }
    void write(const void* buffer, std::uint32_t count) override {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        written.insert(written.end(), p, p + count);
        // Answers are three bytes long, so the length tells a frame from an answer. A frame gets
        // 00 FF FF when accepted and 00 00 00 when rejected; rejections counts down, so the first
        // few frames fail and later ones pass.
        if (answerFrames && count > 3) {
            const bool accept = rejections == 0;
            if (!accept) --rejections;
            for (std::uint8_t b : {std::uint8_t{0}, std::uint8_t(accept ? 0xFF : 0), std::uint8_t(accept ? 0xFF : 0)})
                incoming.push_back(b);
        }
    }
    void purge() override {}
    bool open(int, os::CComPortSettings) override { return true; }
    void close() override {}
    int port() const override { return 1; }

    std::deque<std::uint8_t> incoming;
    Bytes written;
    bool answerFrames = false;
    int rejections = 0;
    int reads = 0;
};

// The factor 31 is odd, so the values repeat only after 256 bytes (7, 38, 69 and so on), and
// shifted or swapped bytes show up.
Bytes pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return b;
}

/// Sends `data` through an end that accepts every frame, and returns what went on the line.
Bytes sentFrames(const Bytes& data, std::int32_t blockSize) {
    LineEnd end;
    end.answerFrames = true;
    CDataLink link(&end, blockSize);
    CDataTransfer transfer(&link);
    EXPECT_TRUE(transfer.sendData(data.data(), static_cast<std::uint32_t>(data.size())));
    return end.written;
}

TEST(DataLink, FrameLayout) {
    LineEnd end;
    end.answerFrames = true;
    CDataLink link(&end, 1024);
    const Bytes payload = pattern(10);
    EXPECT_EQ(link.SendBlock(payload.data(), 10, 0x0102), CDataLink::Done);
    // One start byte, 8 header bytes and the full block of 1024 make 1033, although the payload is
    // just 10 bytes.
    ASSERT_EQ(end.written.size(), 1033u);
    EXPECT_EQ(end.written[0], 0xFF);
    // The checksum runs over the payload first, then over length and block number with their high
    // bytes first: 0, 10, 1, 2. The header carries the same fields low byte first: 10, 0, 2, 1.
    std::uint32_t crc = util::crc16Block(payload.data(), 10);
    for (std::uint8_t b : {0, 10, 1, 2}) crc = util::crc16Step(crc, b);
    EXPECT_EQ(Bytes(end.written.begin() + 1, end.written.begin() + 9),
              (Bytes{std::uint8_t(crc), std::uint8_t(crc >> 8), std::uint8_t(crc >> 16), std::uint8_t(crc >> 24), 10, 0,
                     0x02, 0x01}));
    EXPECT_EQ(Bytes(end.written.begin() + 9, end.written.begin() + 19), payload);
    // The rest of the block is filled with 0xAA, which the checksum does not cover.
    EXPECT_TRUE(std::all_of(end.written.begin() + 19, end.written.end(), [](std::uint8_t b) { return b == 0xAA; }));
    EXPECT_THROW(link.SendBlock(payload.data(), 1025, 0), kernel::Error);
}

TEST(DataLink, ReceiverSkipsNoiseAndAcknowledges) {
    const Bytes frame = sentFrames({}, 16);  // the size block alone: 1 + 8 + 16 bytes
    // The receiver finds the start of a frame behind up to 26 bytes of noise; one more and the
    // attempt fails. The noise value 0x55 differs from the start byte 0xFF.
    for (const auto& [noise, result] : {std::pair{26, CDataLink::Done}, {27, CDataLink::Failed}}) {
        LineEnd end;
        end.incoming.assign(noise, 0x55);
        end.incoming.insert(end.incoming.end(), frame.begin(), frame.end());
        CDataLink link(&end, 16);
        std::uint8_t into[4];
        std::int32_t length = -1, number = -1;
        EXPECT_EQ(link.ReceiveBlock(into, 4, length, number), result) << noise << " bytes of noise";
        if (result == CDataLink::Done) {
            EXPECT_EQ(end.written, (Bytes{0x00, 0xFF, 0xFF}));
            // Even an empty transfer sends its size as a 4-byte payload in block 0.
            EXPECT_EQ(length, 4);
            EXPECT_EQ(number, 0);
        }
    }
}

TEST(DataLink, DamagedOrOversizedFramesAreRejected) {
    const Bytes data = pattern(40);
    const Bytes frames = sentFrames(data, 64);
    // 40 bytes fit one block of 64, so the line carries two frames of 73 bytes and the second
    // holds all the data.
    const Bytes dataFrame(frames.begin() + 73, frames.end());  // after the size block
    struct Case {
        std::size_t offset;  ///< in the frame
        std::uint8_t value;
        const char* what;
    };
    // Offset 0 is the start byte, 1-4 the checksum, 5-6 the length, 7-8 the block number, and the
    // payload begins at 9. Payload byte 5 was 5 * 31 + 7 = 162, so writing 0 changes it; the
    // length grows from 40 to 255, beyond the block of 64.
    for (const auto& c : {Case{9 + 5, 0x00, "a payload byte"},
                          {5, 0xFF, "the length beyond the block"},
                          {7, 0x09, "the block number"},
                          {2, 0x00, "the checksum"}}) {
        Bytes bad = dataFrame;
        bad[c.offset] = c.value;
        LineEnd end;
        end.incoming.assign(bad.begin(), bad.end());
        CDataLink link(&end, 64);
        std::uint8_t into[64];
        std::int32_t length = 0, number = 0;
        EXPECT_EQ(link.ReceiveBlock(into, 40, length, number), CDataLink::Failed) << c.what;
        EXPECT_EQ(end.written, (Bytes{0x00, 0x00, 0x00})) << c.what;
        EXPECT_EQ(link.failedBlocks(), 1u);
        EXPECT_EQ(link.errorRatio(), 0.0);  // no good block yet
    }
}

TEST(DataLink, ChecksumCoversTheLengthModulo256) {
    const Bytes data = pattern(256);
    const Bytes frames = sentFrames(data, 256);
    // Skips the size block's frame, again start byte, header and block.
    Bytes frame(frames.begin() + 1 + 8 + 256, frames.end());
    frame[9 + 100] ^= 0x01;  // not covered: both ends check 256 mod 256 = 0 payload bytes
    LineEnd end;
    end.incoming.assign(frame.begin(), frame.end());
    CDataLink link(&end, 256);
    std::uint8_t into[256];
    std::int32_t length = 0, number = 0;
    EXPECT_EQ(link.ReceiveBlock(into, 256, length, number), CDataLink::Done);
}

TEST(DataLink, SenderRetriesAndCountsRuns) {
    LineEnd end;
    end.answerFrames = true;
    // Two rejections leave the third and last attempt to succeed: one good block, two failures, a
    // ratio of 2 / 1. That one success is counted in entry 0 as well as in entry 2, the number of
    // failures before it.
    end.rejections = 2;
    CDataLink link(&end, 8);
    CDataTransfer transfer(&link);
    EXPECT_TRUE(transfer.sendBlock("abc", 3, 1));
    EXPECT_EQ(link.goodBlocks(), 1u);
    EXPECT_EQ(link.failedBlocks(), 2u);
    EXPECT_EQ(link.goodAfterFailures()[0], 1u);
    EXPECT_EQ(link.goodAfterFailures()[2], 1u);
    EXPECT_DOUBLE_EQ(link.errorRatio(), 2.0);
    // Three rejections use up all attempts and raise the failures from 2 to 5.
    end.rejections = 3;
    EXPECT_FALSE(transfer.sendBlock("abc", 3, 2));  // three attempts in all
    EXPECT_EQ(link.failedBlocks(), 5u);
}

TEST(DataLink, SilentLineEndsAtTheFifthTimeout) {
    LineEnd end;
    CDataLink link(&end, 8);
    CDataTransfer transfer(&link);
    std::uint8_t into[8];
    std::int32_t length = 0, number = 0;
    EXPECT_FALSE(transfer.receiveBlock(into, 8, length, number));
    // Timeouts end the call after five reads but do not count as failed blocks, so the failure
    // count reflects rejected frames and not a silent line.
    EXPECT_EQ(end.reads, 5);
    EXPECT_EQ(link.failedBlocks(), 0u);
    EXPECT_FALSE(transfer.sendBlock("x", 1, 0));  // no answer ever comes
    EXPECT_EQ(link.failedBlocks(), 0u);
}

// The parameters are the data size and the block size.
struct Transfer : testing::TestWithParam<std::pair<std::size_t, std::int32_t>> {};

TEST_P(Transfer, WholeBuffersGoThroughInNumberedBlocks) {
    const auto [size, blockSize] = GetParam();
    const Bytes data = pattern(size);
    const Bytes line = sentFrames(data, blockSize);
    const std::size_t frame = 1 + 8 + static_cast<std::size_t>(blockSize);
    // Rounds up: 1000 bytes in blocks of 64 give 15 full blocks and one of 40 bytes. With the size
    // block that makes 17 frames of 73 bytes.
    const std::size_t blocks = size / blockSize + (size % blockSize ? 1 : 0);
    EXPECT_EQ(line.size(), frame * (1 + blocks));
    LineEnd end;
    end.incoming.assign(line.begin(), line.end());
    CDataLink link(&end, blockSize);
    CDataTransfer transfer(&link);
    // The buffer and the size start with leftovers, so the test also shows that receiveData
    // replaces both, even for an empty transfer.
    Bytes received{1, 2, 3};
    std::uint32_t got = 99;
    ASSERT_TRUE(transfer.receiveData(received, got));
    EXPECT_EQ(got, size);
    EXPECT_EQ(received, data);
}

// Covers an exact multiple of the block size, no data, a partly filled last block and a single
// byte.
INSTANTIATE_TEST_SUITE_P(Sizes, Transfer,
                         testing::Values(std::pair{2048u, 1024}, std::pair{0u, 1024}, std::pair{1000u, 64},
                                         std::pair{1u, 16}));

TEST(DataTransfer, RefusesWhatCannotBeCarried) {
    LineEnd end;
    end.answerFrames = true;
    CDataLink link(&end, 16);
    CDataTransfer noBlocks;
    noBlocks.setLink(&link);  // keeps its block size 0
    EXPECT_FALSE(noBlocks.sendData("abc", 3));
    std::vector<std::uint8_t> buffer;
    std::uint32_t size = 0;
    EXPECT_FALSE(noBlocks.receiveData(buffer, size));
    EXPECT_TRUE(end.written.empty());

    // Blocks too small for the 4-byte size block (the fuzzer's first find: block size 1).
    for (const std::int32_t tiny : {1, 3}) {
        LineEnd line;
        line.incoming = {0, 0, 0, 0, 0, 0, 0, 0, 0x19, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        CDataLink small(&line, tiny);
        CDataTransfer t(&small);
        // The nested macros require a plain false: an exception from the link must not reach the
        // caller.
        EXPECT_NO_THROW(EXPECT_FALSE(t.receiveData(buffer, size))) << tiny;
        EXPECT_NO_THROW(EXPECT_FALSE(t.sendData("abcd", 4))) << tiny;
    }

    CDataTransfer transfer(&link);
    // 16 * 65535 + 1 bytes would need 65536 blocks, one more than the numbers can count. The null
    // data shows that the refusal comes before any byte is read.
    EXPECT_FALSE(transfer.sendData(nullptr, 16u * 65535 + 1));  // block numbers are 16 bits
    EXPECT_TRUE(end.written.empty());

    // An announced size beyond 65535 blocks is refused before anything is allocated.
    const std::uint32_t huge = 0xFFFFFFF0;
    // The size goes low byte first, as the receiver expects it. At 16 bytes a block it would take
    // 268435455 blocks.
    const std::uint8_t sizeBytes[4] = {std::uint8_t(huge), std::uint8_t(huge >> 8), std::uint8_t(huge >> 16),
                                       std::uint8_t(huge >> 24)};
    LineEnd sender;
    sender.answerFrames = true;
    CDataLink sendLink(&sender, 16);
    // Sending it through a real link gives a well-formed frame, so the refusal below comes from
    // the announced size and not from a bad checksum.
    ASSERT_EQ(sendLink.SendBlock(sizeBytes, 4, 0), CDataLink::Done);
    LineEnd receiver;
    receiver.incoming.assign(sender.written.begin(), sender.written.end());
    CDataLink receiveLink(&receiver, 16);
    CDataTransfer receiving(&receiveLink);
    EXPECT_FALSE(receiving.receiveData(buffer, size));
    EXPECT_TRUE(buffer.empty());
}

TEST(DataTransfer, BlockOutOfOrderEndsTheTransfer) {
    const Bytes data = pattern(40);
    Bytes line = sentFrames(data, 16);
    const std::size_t frame = 1 + 8 + 16;
    // The line holds the size block and data blocks 1 to 3, each in a frame of 25 bytes; this cuts
    // out the second frame.
    line.erase(line.begin() + frame, line.begin() + 2 * frame);  // block 1 lost: block 2 comes next
    LineEnd end;
    end.incoming.assign(line.begin(), line.end());
    CDataLink link(&end, 16);
    CDataTransfer transfer(&link);
    std::vector<std::uint8_t> buffer;
    std::uint32_t size = 0;
    EXPECT_FALSE(transfer.receiveData(buffer, size));
    EXPECT_EQ(buffer.size(), 40u);  // allocated and handed over all the same
    // The size stays 0 on failure, so callers must go by the result and the size, not by the
    // buffer's length.
    EXPECT_EQ(size, 0u);
}

}  // namespace
