// The SULR radio's frames as they go to the modem, and what its receive path does with the modem's frames: data
// received over the air, replies, and frames it refuses; the link status that follows from the traffic.
#include "links/transports/sulr_link.h"

#include <gtest/gtest.h>

#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "links/transports/link_tuning.h"
#include "links/transports/scripted_bytes.h"
#include "support/fixture.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(Sulr);

namespace {

using kelvo::test::ScriptedBytes;
using Bytes = std::vector<std::uint8_t>;

// The two bytes differ, so a frame with them swapped would fail: the low byte 0x04 goes out first,
// then 0x03.
constexpr std::uint16_t kTrain = 0x0304;

// Drives the one shared link object without a real port: received bytes come from `line`, and the
// tests read the outcome from the link's counters, states and times.
class Sulr : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        link.setNetAddress({{kTrain, 1}, 1});  // the master
        // Zero leaves the link at its own period of 2 s, which the expected send period of 60 s
        // rests on.
        links::tuning().sulrPeriod = 0;
    }
    /// What the modem hands over when it received a partner's data frame: kind 2, 12 data bytes and the counter.
    static Bytes received(std::uint16_t train, std::uint8_t destination, std::size_t length = 13) {
        // The third byte is the total length: 6 header bytes, the data and 2 checksum bytes, so 13
        // gives 21. The checksum is counted here but not appended, so the caller has to see to it.
        Bytes frame = {0x30,
                       0x02,
                       static_cast<std::uint8_t>(6 + length + 2),
                       static_cast<std::uint8_t>(train),
                       static_cast<std::uint8_t>(train >> 8),
                       static_cast<std::uint8_t>(0x20 | destination)};
        // With the default length the thirteenth byte, 0x4C, stands in the counter's place.
        for (std::size_t i = 0; i < length; ++i) frame.push_back(static_cast<std::uint8_t>(0x40 + i));
        return frame;
    }
    int counter(std::string_view name) { return link.counters().get(name); }

    CSulrLink& link = CSulrLink::instance();
    ScriptedBytes line;
};

TEST_F(Sulr, WorkingMessageCarriesItsCounterAfterTheData) {
    const Bytes data(12, 0x11);
    const Bytes frame = link.frame(CRTMessage(0x30, 1, 12, data.data(), 0));
    // 6 header bytes, 12 data bytes, 1 counter and 2 checksum bytes.
    ASSERT_EQ(frame.size(), 21u);
    // To the slave at protocol version 10.
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 6), (Bytes{0x30, 0x01, 0x15, 0x04, 0x03, 0x12}));
    EXPECT_EQ(Bytes(frame.begin() + 6, frame.begin() + 18), data);
    // The 19 bytes are the frame without its checksum, so the counter at index 18 is covered too.
    EXPECT_TRUE(links::hasValidCrc(frame.data(), 19));
}

TEST_F(Sulr, TheVersionSixSignatureNeverLeadsTheData) {
    logs::get(logs::Sulr).setThreshold(logs::Warn);
    kelvo::test::LogCapture log;
    Bytes data(12, 0);
    data[0] = 0xFE;
    const Bytes frame = link.frame(CRTMessage(0x30, 1, 12, data.data(), 0));
    // Index 6 is the first data byte after the header. Clearing the top bit turns 0xFE into 0x7E;
    // the log still shows the message as it was given, with its data length 0x0C.
    EXPECT_EQ(frame[6], 0x7E);
    EXPECT_NE(log.text().find("Try to send 0xFE (msg ver 6 signature) in first byte of { 30 01 0c  fe 00"),
              std::string::npos);
}

TEST_F(Sulr, ModemCommandsCarryNoAddress) {
    const std::uint8_t units = 30;
    const Bytes frame = link.frame(CRTMessage(0x30, CSulrLink::kKdgPause, 1, &units, 0));
    // The header is only three bytes here: 3 + 1 data byte + 2 for the checksum. Without data the
    // total is 5.
    ASSERT_EQ(frame.size(), 6u);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 4), (Bytes{0x30, 0x05, 0x06, 0x1E}));
    // The checksum of this keep-alive is the one the modem expects.
    EXPECT_EQ(link.frame(CRTMessage(0x30, CSulrLink::kTest, 0, nullptr, 0)), (Bytes{0x30, 0x03, 0x05, 0xB1, 0x3C}));
    EXPECT_EQ(Bytes(frame.begin() + 4, frame.end()), (Bytes{0x9C, 0x8D}));
}

TEST_F(Sulr, DataFromTheAirIsCountedAndMarksTheRadioReceiving) {
    line.addFrame(received(kTrain, 1));
    EXPECT_EQ(link.receive(line), CSulrLink::kDone);
    EXPECT_EQ(counter("[вх]прием"_cp), 1);
    EXPECT_EQ(counter("прин.от радио"_cp), 1);
    EXPECT_EQ(link.radioState(), CSulrLink::kReceived);
    EXPECT_GT(link.lastDataReceiveTime(), 0.0);
}

TEST_F(Sulr, ModemRepliesAreCountedAndChangeNothingElse) {
    // The length byte says 5 for these three bytes because it includes the checksum.
    line.addFrame({0x30, CSulrLink::kTest, 0x05});
    EXPECT_EQ(link.receive(line), CSulrLink::kDone);
    EXPECT_EQ(counter("[вх]тест"_cp), 1);
    EXPECT_EQ(link.lastDataReceiveTime(), 0.0);
}

// The checksum is valid in the first two cases, so only the length or the address can be the
// ground for refusing them.
TEST_F(Sulr, RefusedFrames) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes noCounter = received(kTrain, 1, 12);  // total length 20
    links::appendCrc(noCounter);
    // Only the low address byte changes, from 0x04 to 0x05.
    Bytes foreign = received(kTrain + 1, 1);
    links::appendCrc(foreign);
    Bytes badCrc = received(kTrain, 1);
    links::appendCrc(badCrc);
    badCrc.back() ^= 1;
    for (const auto& c : {Case{"twelve bytes without counter", noCounter}, Case{"foreign train", foreign},
                          Case{"bad checksum", badCrc}, Case{"another first byte", {0x9B}}}) {
        // A new source for each case, so that bytes left unread from a refused frame cannot run
        // into the next one.
        ScriptedBytes bytes;
        bytes.add(c.bytes);
        EXPECT_EQ(link.receive(bytes), CSulrLink::kBadFrame) << c.what;
    }
    // Four frames are refused, yet each of these counters rises once: the wrong length and the
    // wrong first byte appear in neither.
    EXPECT_EQ(counter("[вх]ош.адрес"_cp), 1);
    EXPECT_EQ(counter("[вх]ош.CRC"_cp), 1);
    EXPECT_EQ(counter("[вх]прием"_cp), 0);
    EXPECT_EQ(link.lastDataReceiveTime(), 0.0);
}

// The factors are 1 from a rate of 80 up, 2 from 79 down to 60, 5 from 50 down to 30, and 30 below
// that. Where between 60 and 50 the step lies is not pinned here.
TEST(SulrRhythm, ThePeriodStretchesAsTheDemandedRateFalls) {
    for (const auto& [rate, period] : {std::pair{100, 2.0},
                                       {80, 2.0},
                                       {79, 4.0},
                                       {70, 4.0},
                                       {60, 4.0},
                                       {50, 10.0},
                                       {30, 10.0},
                                       {29, 60.0},
                                       {10, 60.0},
                                       {0, 60.0}})
        EXPECT_EQ(CSulrLink::periodAtRate(2.0, rate), period) << "rate " << rate;
}

TEST(SulrRhythm, TheKdgPauseTellsTheDelayInTensOfMillisecondsInOneByte) {
    // The delay is divided by ten and cut to one byte: 2600 ms gives 260, which wraps to 260 - 256
    // = 4, and 9 ms gives 0.
    for (const auto& [delay, units] : {std::pair<std::int16_t, int>{300, 30}, {2600, 4}, {9, 0}}) {
        const CRTMessage pause = CSulrLink::kdgPause(delay);
        EXPECT_EQ(pause.id, CSulrLink::kKdgPause);
        ASSERT_EQ(pause.length(), 1);
        EXPECT_EQ(pause.data[0], units) << delay << " ms";
    }
}

TEST_F(Sulr, WithoutADemandForExchangeTheMasterSendsThirtyTimesMoreSeldom) {
    // No communicator demands any exchange: 30 periods of 2 s.
    EXPECT_EQ(link.sendPeriod(), 60.0);
    // The tuning value is in milliseconds and replaces the 2 s: 30 × 0.1 s = 3 s.
    links::tuning().sulrPeriod = 100;
    EXPECT_DOUBLE_EQ(link.sendPeriod(), 3.0);
}

TEST_F(Sulr, WritingForSevenAndAHalfSecondsWithoutAFrameMeansNoModem) {
    // The reply proves that the modem is there, and the silence is measured from it.
    line.addFrame({0x30, CSulrLink::kTest, 0x05});
    ASSERT_EQ(link.receive(line), CSulrLink::kDone);
    os::delay(7.4);
    link.send(CRTMessage(0x30, CSulrLink::kTest, 0, nullptr, 0));  // fails without a channel, but was tried
    EXPECT_NE(link.status(), CRTLink::kNoModem);
    // 7.4 s and 0.2 s make 7.6 s, just past the limit.
    os::delay(0.2);
    link.send(CRTMessage(0x30, CSulrLink::kTest, 0, nullptr, 0));
    EXPECT_EQ(link.status(), CRTLink::kNoModem);
    // Both failed attempts are counted as port errors, including the one made before the limit.
    EXPECT_EQ(counter("[из]ош.порт"_cp), 2);
}

}  // namespace
