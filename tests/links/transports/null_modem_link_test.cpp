// The null-modem line's frames as they go out, and what its receive path does with the partner's frames, good and
// bad: which are handed on, which are counted, which change the link's times and status.
#include "links/transports/null_modem_link.h"

#include <gtest/gtest.h>

#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "links/transports/link_tuning.h"
#include "links/transports/scripted_bytes.h"
#include "support/fixture.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(NullModem);

namespace {

using kelvo::test::ScriptedBytes;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kTrain = 0x0102;

class NullModem : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        link.setNetAddress({{kTrain, 2}, 0});  // a slave
        link.setLossPercent(0);
        links::tuning().nullModemPeriod = 0;
    }
    /// A data frame from the master with 12 data bytes, or as many as given.
    static Bytes dataFrame(std::uint16_t train, std::uint8_t destination, std::size_t length = 12) {
        Bytes frame = {0x9B,
                       0x00,
                       static_cast<std::uint8_t>(7 + length + 2),
                       static_cast<std::uint8_t>(train),
                       static_cast<std::uint8_t>(train >> 8),
                       static_cast<std::uint8_t>(0x10 | destination),
                       0xFD};
        for (std::size_t i = 0; i < length; ++i) frame.push_back(static_cast<std::uint8_t>(0xA0 + i));
        return frame;
    }
    int counter(std::string_view name) { return link.counters().get(name); }

    CNullModemLink& link = CNullModemLink::instance(1);
    ScriptedBytes line;
};

TEST_F(NullModem, WorkingMessageOfTwelveBytesIsTwentyOneBytesOnTheLine) {
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes frame = link.frame(CRTMessage(0x9B, 0, 12, data.data(), 0));
    ASSERT_EQ(frame.size(), 21u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), (Bytes{0x9B, 0x00, 0x15, 0x02, 0x01, 0x21}));
    EXPECT_EQ(Bytes(frame.begin() + 7, frame.begin() + 19), data);
    EXPECT_TRUE(links::hasValidCrc(frame.data(), 19));
}

TEST_F(NullModem, SyncroMessageGoesToEveryLocomotiveWithoutCounter) {
    link.setNetAddress({{kTrain, 1}, 1});
    const Bytes frame = link.frame(CRTMessage(0x9B, 0, 12, nullptr, 1));
    EXPECT_EQ(frame[5], 0x1F);
    EXPECT_EQ(frame[6], 0xFD);
}

TEST_F(NullModem, TestFramesCarryNoAddress) {
    const Bytes frame = link.frame(CRTMessage(0x9B, 1, 2, nullptr, 0));
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 5), (Bytes{0x9B, 0x01, 0x07, 0x00, 0x00}));
}

TEST_F(NullModem, AGoodMessageIsCountedAndTimed) {
    line.addFrame(dataFrame(kTrain, 2));
    const double before = os::time();
    EXPECT_EQ(link.receive(line), CNullModemLink::kDone);
    EXPECT_GE(link.lastDataReceiveTime(), before);
    EXPECT_EQ(counter("[вх]передача"_cp), 1);
    EXPECT_EQ(counter("прин.от радио"_cp), 1);
    EXPECT_EQ(link.status(), CRTLink::kConnected);
    EXPECT_EQ(line.left(), 0u);
}

TEST_F(NullModem, StatusIsLostOnePeriodAndAFifthAfterTheLastFrame) {
    line.addFrame(dataFrame(kTrain, 15));
    ASSERT_EQ(link.receive(line), CNullModemLink::kDone);
    // The receive itself pauses 10 ms after a data message.
    os::delay(1.17);
    EXPECT_EQ(link.status(), CRTLink::kConnected);
    os::delay(0.04);
    EXPECT_EQ(link.status(), CRTLink::kConnectionLost);
    links::tuning().nullModemPeriod = 500;
    line.addFrame(dataFrame(kTrain, 15));
    ASSERT_EQ(link.receive(line), CNullModemLink::kDone);
    os::delay(0.67);
    EXPECT_EQ(link.status(), CRTLink::kConnected);
    os::delay(0.04);
    EXPECT_EQ(link.status(), CRTLink::kConnectionLost);
}

TEST_F(NullModem, BadFramesAreCountedAndHandNothingOn) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* counted;  // the counter that grows, in UTF-8; null for none
        bool refreshesFrameTime;
    };
    Bytes badCrc = dataFrame(kTrain, 2);
    links::appendCrc(badCrc);
    badCrc[20] ^= 0xFF;
    Bytes foreign = dataFrame(kTrain + 1, 2);
    links::appendCrc(foreign);
    Bytes otherKind = dataFrame(kTrain, 3);
    links::appendCrc(otherKind);
    Bytes shortMessage = dataFrame(kTrain, 2, 11);  // 20 bytes with its checksum
    links::appendCrc(shortMessage);
    const Case cases[] = {
        {"bad checksum", badCrc, "[вх]ош.CRC", false},
        {"foreign train", foreign, "[вх]ош.адрес", true},
        {"another locomotive", otherKind, "[вх]ош.адрес", true},
        {"eleven data bytes", shortMessage, nullptr, false},
        {"length 5", {0x9B, 0x00, 0x05, 0x02, 0x01, 0x12, 0x00}, nullptr, false},
        {"another first byte", {0x55}, nullptr, false},
    };
    for (const auto& c : cases) {
        ScriptedBytes bytes;
        bytes.add(c.bytes);
        const int before = c.counted ? counter(util::cp1251::fromUtf8(c.counted)) : 0;
        const int framesBefore = counter("[вх]передача"_cp);
        os::delay(2.0);  // the status tells whether the frame time moved
        EXPECT_EQ(link.receive(bytes), CNullModemLink::kBadFrame) << c.what;
        EXPECT_EQ(link.lastDataReceiveTime(), 0.0) << c.what;
        if (c.counted) {
            EXPECT_EQ(counter(util::cp1251::fromUtf8(c.counted)), before + 1) << c.what;
        }
        // A frame of a foreign address still shows that the line works.
        EXPECT_EQ(counter("[вх]передача"_cp), framesBefore + (c.refreshesFrameTime ? 1 : 0)) << c.what;
        EXPECT_EQ(link.status() == CRTLink::kConnected, c.refreshesFrameTime) << c.what;
    }
}

TEST_F(NullModem, ReadingGoesOnAfterADroppedFrame) {
    line.addFrame(dataFrame(kTrain, 2, 11));
    line.addFrame(dataFrame(kTrain, 2));
    EXPECT_EQ(link.receive(line), CNullModemLink::kBadFrame);
    EXPECT_EQ(link.receive(line), CNullModemLink::kDone);
    EXPECT_EQ(counter("[вх]передача"_cp), 1);
}

TEST_F(NullModem, AnOversizedBlockIsRefusedBeforeAnythingIsAllocated) {
    // Source kind 1, for every locomotive, kind 1, size FF FF FF FF; then a test frame.
    line.add({0x42, 0x02, 0x01, 0x1F, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
    line.addFrame({0x9B, 0x01, 0x05});
    EXPECT_EQ(link.receive(line), CNullModemLink::kBadFrame);
    EXPECT_EQ(link.receive(line), CNullModemLink::kDone);
    EXPECT_EQ(counter("[вх]тест"_cp), 1);
    EXPECT_EQ(counter("[вх] данные"_cp), 0);
}

TEST_F(NullModem, BlocksAreCheckedForAddressAndChecksum) {
    const auto block = [](std::uint8_t field2) {
        Bytes bytes = {0x42, 0x02, 0x01, field2, 0x01, 0x03, 0x00, 0x00, 0x00, 7, 8, 9};
        links::appendCrc(bytes);
        return bytes;
    };
    line.add(block(0x12));  // from the master to this slave
    line.add(block(0x2F));  // from another locomotive of the own kind
    Bytes corrupted = block(0x1F);
    corrupted[10] ^= 1;
    line.add(corrupted);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(link.receive(line), CNullModemLink::kDone);
    EXPECT_EQ(counter("[вх] данные"_cp), 1);
    EXPECT_EQ(counter("[вх]ош.адрес"_cp), 1);
    EXPECT_EQ(counter("[вх]ош.CRC"_cp), 1);
    // A block is no frame of the line: the status keeps waiting for one.
    EXPECT_EQ(counter("[вх]передача"_cp), 0);
}

TEST_F(NullModem, EmulatedLossDropsEveryAcceptedMessage) {
    link.setLossPercent(100);
    for (int i = 0; i < 3; ++i) line.addFrame(dataFrame(kTrain, 2));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(link.receive(line), CNullModemLink::kNothing);
    EXPECT_EQ(counter("[вх]эму.ош."_cp), 3);
    EXPECT_EQ(link.lastDataReceiveTime(), 0.0);
}

TEST_F(NullModem, NothingOnTheLineIsNothingReceived) {
    EXPECT_EQ(link.receive(line), CNullModemLink::kNothing);
}

TEST_F(NullModem, WithoutAChannelNothingGoesOutAndThePortErrorIsCounted) {
    EXPECT_EQ(link.send(CRTMessage(0x9B, 0, 12, nullptr, 0)), CNullModemLink::kFailed);
    EXPECT_EQ(counter("[из]ош.порт"_cp), 1);
    EXPECT_EQ(link.receive(), CNullModemLink::kNoChannel);
}

}  // namespace
