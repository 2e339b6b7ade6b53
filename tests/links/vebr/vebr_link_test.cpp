// The VEBR link's frames as they go to the modem, what its read path makes of the modem's lines and frames, the
// commands it composes, its status, the hang watch, and the receiving end of a data block.
#include "links/vebr/vebr_link.h"

#include <gtest/gtest.h>

#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "links/transports/link_tuning.h"
#include "links/transports/serial_frames.h"
#include "links/vebr/modem_lines.h"
#include "rig/rt_peer.h"
#include "rig/vebr_modem.h"
#include "rt/connection/connection.h"
#include "support/fixture.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(VebrBlockReceiver);
// Named apart from VebrBlockReceiver, although that suite derives from this fixture, because the
// two are separate test suites to googletest.
KELVO_TEST_IN_OWN_PROCESS(Vebr);

namespace {

using kelvo::test::ScriptedModemLine;
using Bytes = std::vector<std::uint8_t>;

// The two bytes differ, so a frame that carried them in the wrong order would show: on the wire
// they are 04, then 03.
constexpr std::uint16_t kTrain = 0x0304;

/// A working frame from the master to the slave, 20 bytes, with the length byte and the counter given.
Bytes masterFrame(std::uint8_t length = 12, std::uint8_t counter = 0xFD, std::size_t frameLength = 20) {
    // Six bytes precede the data: start byte, length, train number low byte first, the byte 0x12
    // and the counter. Twelve data bytes, 0x40 to 0x4B, follow.
    Bytes frame = {0x2B, length, static_cast<std::uint8_t>(kTrain), static_cast<std::uint8_t>(kTrain >> 8),
                   0x12, counter};
    for (std::uint8_t i = 0; i < 12; ++i) frame.push_back(static_cast<std::uint8_t>(0x40 + i));
    // Two bytes are kept back for the CRC. At 20 bytes this changes nothing, since 6 + 12 is
    // already 18; at 28 it adds eight zeros, and the CRC then covers them as well.
    frame.resize(frameLength - 2, 0);
    links::appendCrc(frame);
    return frame;
}

// Takes the characters without a terminating zero, so a modem line holds exactly what the test
// spells, carriage return included.
Bytes text(const std::string& s) {
    return {s.begin(), s.end()};
}

class Vebr : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        // Both links share one scripted line, so a test should read through one of them at a time
        // or the bytes meant for one go to the other.
        for (CVebrLink* l : {&link, &cqpsk}) {
            l->setNetAddress({{kTrain, 2}, 0});  // a slave
            l->setLine(&line);
        }
        links::tuning().vebrPeriod = 0;
    }
    // Counters are keyed by names in code page 1251, while the literals here are UTF-8; without
    // the conversion a Cyrillic name would not match.
    int counter(const char* utf8) { return link.counters().get(util::cp1251::fromUtf8(utf8)); }

    // These are references to the program's own link objects, not fresh ones, so whatever a test
    // sets on them outlasts the fixture object.
    CVebrLink& link = CVebrLink::instance();
    CVebrLink& cqpsk = CVebrLink::cqpskInstance();
    ScriptedModemLine line;
};

// The sums are 6 + 12 + 2 = 20 bytes, and 6 + 12 + 8 + 2 = 28 in CQPSK. Byte 5, the counter, is
// left out of the comparison for the shorter frame.
TEST_F(Vebr, AWorkingMessageFillsTwentyBytesAndInCqpskTwentyEightWithTheZerosUnderTheCrc) {
    // SetUp made both links slaves; as masters they address their frames to the slave.
    link.setNetAddress({{kTrain, 1}, 1});
    cqpsk.setNetAddress({{kTrain, 1}, 1});
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes vebr = link.frame(CRTMessage(0x2B, 0, 12, data.data(), 0));
    ASSERT_EQ(vebr.size(), 20u);
    // To the slave at protocol version 10, then the counter.
    EXPECT_EQ(Bytes(vebr.begin(), vebr.begin() + 5), (Bytes{0x2B, 0x0C, 0x04, 0x03, 0x12}));
    EXPECT_EQ(Bytes(vebr.begin() + 6, vebr.begin() + 18), data);
    EXPECT_TRUE(links::hasValidCrc(vebr.data(), 18));

    // The last argument is 1 here instead of 0, which makes this a syncro message and changes byte
    // 4 from 0x12 to 0x1F.
    const Bytes wide = cqpsk.frame(CRTMessage(0x2B, 0, 12, data.data(), 1));
    ASSERT_EQ(wide.size(), 28u);
    EXPECT_EQ(wide[4], 0x1F);  // a syncro message goes to every locomotive
    EXPECT_EQ(wide[5], 0xFD);
    EXPECT_EQ(Bytes(wide.begin() + 6, wide.begin() + 18), data);
    EXPECT_EQ(Bytes(wide.begin() + 18, wide.begin() + 26), Bytes(8, 0));
    EXPECT_TRUE(links::hasValidCrc(wide.data(), 26));
}

// One readInput call takes both the text line, which announces the frame's length, and the frame
// itself. Nothing may stay on the line, or the next read would begin in the middle of a frame.
TEST_F(Vebr, AFrameAfterItsRxpLineIsReceived) {
    line.add(text("RXP: 20\r"));
    line.add(masterFrame());
    EXPECT_EQ(link.readInput(), CVebrLink::kDone);
    EXPECT_EQ(counter("[вх]прием"), 1);
    EXPECT_EQ(counter("прин.от радио"), 1);
    EXPECT_EQ(link.modemState(), links::vebr::Receiving);
    EXPECT_GT(link.lastDataReceiveTime(), 0.0);
    EXPECT_EQ(line.left(), 0u);
}

// The second number of the line is decimal with leading zeros: 057 is read as 57, not as octal 47.
TEST_F(Vebr, ARxpLineInCqpskCarriesTheSignal) {
    line.add(text("RXP: 28 057\r"));
    line.add(masterFrame(12, 0xFD, 28));
    EXPECT_EQ(cqpsk.readInput(), CVebrLink::kDone);
    EXPECT_EQ(cqpsk.signalStrength(), 57);
    EXPECT_EQ(cqpsk.counters().get("[вх]прием"_cp), 1);
}

// Each case spoils one thing and leaves the rest valid, so a refusal can be put down to that one
// thing. The checks after the loop cover all the cases together.
TEST_F(Vebr, RefusedFramesAndLinesChangeNothing) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* counted;  // UTF-8; null for none
    };
    Bytes badCrc = masterFrame();
    // The last byte belongs to the CRC, so the contents stay right and the checksum alone is
    // wrong.
    badCrc[19] ^= 1;
    Bytes foreign = masterFrame();
    // The old CRC is cut off and computed anew after the train number changes from 0x0304 to
    // 0x0305. Otherwise the frame would be refused for its CRC before its address could matter.
    foreign.resize(18);
    foreign[2] ^= 1;
    links::appendCrc(foreign);
    const auto rxp = [](Bytes frame) {
        Bytes bytes = text("RXP: 20\r");
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        return bytes;
    };
    Bytes longLine = text("RXP: 20");
    longLine.resize(48, 'x');  // a full buffer without an end
    // The two length cases still send 20 bytes with a valid CRC; it is the length byte inside the
    // frame, 11 or 13 instead of 12, that is refused.
    const Case cases[] = {
        {"length byte 11", rxp(masterFrame(11)), nullptr},
        {"length byte 13", rxp(masterFrame(13)), nullptr},
        {"bad CRC", rxp(badCrc), "[вх]ош.CRC"},
        {"foreign train", rxp(foreign), "[вх]ош.адрес"},
        {"negative length", text("RXP: -5\r"), nullptr},
        {"no length", text("RXP\r"), nullptr},
        {"unterminated line", longLine, nullptr},
        {"a line cut short", text("TEST O"), nullptr},
        {"another rate's mode reply", text("CPMM OK\r"), nullptr},
        {"first byte of no frame kind", rxp(Bytes(20, 0x55)), nullptr},
    };
    for (const auto& c : cases) {
        // A line of its own for each case keeps bytes left over from one refusal out of the next
        // read.
        ScriptedModemLine bytes;
        bytes.add(c.bytes);
        link.setLine(&bytes);
        // The counters run on through the loop, so the check is for a rise of one, not for a fixed
        // value.
        const int before = c.counted ? counter(c.counted) : 0;
        EXPECT_EQ(link.readInput(), CVebrLink::kRefused) << c.what;
        if (c.counted) {
            EXPECT_EQ(counter(c.counted), before + 1) << c.what;
        }
    }
    EXPECT_EQ(counter("[вх]прием"), 0);
    EXPECT_EQ(link.lastDataReceiveTime(), 0.0);
    EXPECT_EQ(link.modemState(), links::vebr::Restarted);
}

// The first read gives up once 48 bytes have come without a carriage return, and uses them up. The
// second therefore starts cleanly at CH08.
TEST_F(Vebr, ReadingGoesOnAfterAnUnterminatedLine) {
    line.add(Bytes(48, 'x'));
    line.add(text("CH08\r"));
    EXPECT_EQ(link.readInput(), CVebrLink::kRefused);
    EXPECT_EQ(link.readInput(), CVebrLink::kDone);
    EXPECT_EQ(link.modemState(), links::vebr::ChannelSet);
}

// At 100 percent the outcome does not depend on chance. Each dropped frame must still be read
// whole, since the next read expects an RXP line; the result is kDropped, which is distinct from
// kRefused.
TEST_F(Vebr, EmulatedLossDropsEveryFrame) {
    link.setLossPercent(100);
    for (int i = 0; i < 3; ++i) {
        line.add(text("RXP: 20\r"));
        line.add(masterFrame());
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(link.readInput(), CVebrLink::kDropped);
    EXPECT_EQ(counter("[вх]эму.ош."), 3);
    EXPECT_EQ(counter("[вх]прием"), 0);
    // The link outlives this test, so the loss is switched off again here.
    link.setLossPercent(0);
}

// The signature 0xFE stands in the place of the counter, which is how the frame is told from a
// newer one.
TEST_F(Vebr, AVersionSixFrameIsTakenAsSuchWhateverTheAgreedVersion) {
    line.add(text("RXP: 20\r"));
    line.add(masterFrame(12, 0xFE));
    EXPECT_EQ(link.readInput(), CVebrLink::kDone);
    EXPECT_EQ(counter("[вх]прием"), 1);
    // The connection took it as a version-6 partner's, and the link's own frames now carry the signature.
    EXPECT_EQ(rt::CRTConnection::instance().protocolVersion(), 6);
    EXPECT_EQ(link.frame(CRTMessage(0x2B, 0, 12, nullptr, 0))[5], 0xFE);
}

// With no RXP line to give the length, the reader must not take the carriage return inside the
// data for the end of a text line.
TEST_F(Vebr, WithoutTheProtocolARawFrameWithACarriageReturnIsReadWhole) {
    link.setProt(false);
    Bytes frame = masterFrame();
    // Data starts at byte 6, so this replaces its third byte, 0x42. The CRC has to be made again
    // afterwards.
    frame[8] = 0x0D;  // a data byte
    frame.resize(18);
    links::appendCrc(frame);
    line.add(frame);
    EXPECT_EQ(link.readInput(), CVebrLink::kDone);
    EXPECT_EQ(counter("[вх]прием"), 1);
    EXPECT_EQ(line.left(), 0u);
}

// Each reply stores its own value, but the state is shared: after three replies it is that of the
// last one, RSSI.
TEST_F(Vebr, RepliesSetTheStateAndTheirValues) {
    line.add(text("SWR=1.5\r"));
    line.add(text("ERROR 12\r"));
    line.add(text("RSSI = 95\r"));
    kelvo::test::LogCapture log;
    logs::get(logs::Vebr).setThreshold(logs::Debug);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(link.readInput(), CVebrLink::kDone);
    EXPECT_DOUBLE_EQ(link.vswr(), 1.5);
    // The log gives the ratio in tenths, so 1.5 appears as 15.
    EXPECT_NE(log.text().find("SWR=15"), std::string::npos);
    EXPECT_EQ(link.testResult(), 12);
    EXPECT_EQ(link.noiseLevel(), 95);
    EXPECT_EQ(link.modemState(), links::vebr::RssiRead);
    EXPECT_EQ(counter("[вх]КСВ"), 1);
    EXPECT_EQ(counter("[вх]тест"), 1);
    EXPECT_EQ(counter("[вх]RSSI"), 1);
}

// The first three replies put in values other than the defaults, so the last three are seen to
// overwrite them and not just to leave them alone. A reply without a number still counts, hence
// two for the ratio.
TEST_F(Vebr, RepliesWithoutANumberStoreTheirDefaults) {
    for (const char* reply : {"SWR=1.5\r", "ERROR 12\r", "RSSI = 95\r", "SWR=\r", "ERROR x\r", "RSSI\r"})
        line.add(text(reply));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(link.readInput(), CVebrLink::kDone);
    EXPECT_DOUBLE_EQ(link.vswr(), 10.0);
    EXPECT_EQ(link.testResult(), 255);
    EXPECT_EQ(link.noiseLevel(), 0);
    EXPECT_EQ(counter("[вх]КСВ"), 2);
}

// Ten times this ratio is far beyond a 32-bit integer, so the logged tenths stop at 2147483647
// while the stored double keeps its full size.
TEST_F(Vebr, AHugeRatioIsKeptAndLoggedAtTheLargestTenth) {
    line.add(text("SWR=666666666666666661.5\r"));
    kelvo::test::LogCapture log;
    logs::get(logs::Vebr).setThreshold(logs::Debug);
    EXPECT_EQ(link.readInput(), CVebrLink::kDone);
    EXPECT_DOUBLE_EQ(link.vswr(), 666666666666666661.5);
    EXPECT_NE(log.text().find("SWR=2147483647"), std::string::npos);
}

// The addresses fit a choice by the remainder of division by four: 0 and 1236 leave 0 and share
// channel 08, while remainders 1, 2 and 3 give 05, 07 and 06.
TEST(VebrCommands, TheChannelFollowsTheAddressAndAdaptiveNumberingTheRole) {
    for (const auto& [address, command] : {std::pair<std::uint16_t, const char*>{0, "+ch08"},
                                           {1236, "+ch08"},
                                           {1237, "+ch05"},
                                           {1238, "+ch07"},
                                           {1239, "+ch06"}})
        EXPECT_EQ(CVebrLink::channelCommand(address), command) << address;
    // The address is written twice, each time in four digits with leading zeros, so 7 becomes
    // 00070007. The flag decides both the letter after "num" and the ending, 20 for true and 10
    // for false.
    EXPECT_EQ(CVebrLink::adaptiveCommand(1234, true), "+numm1234123420");
    EXPECT_EQ(CVebrLink::adaptiveCommand(1235, false), "+nums1235123510");
    EXPECT_EQ(CVebrLink::adaptiveCommand(7, false), "+nums0007000710");
}

// Four bytes, then the pairs, then one more: 4 + 2 * 7 + 1 = 19 and 4 + 2 * 11 + 1 = 27. A
// carriage return brings them to the frame sizes 20 and 28.
TEST(VebrCommands, TheTransmitterPatternFillsAFrameLessTheCarriageReturn) {
    const auto pattern = [](std::size_t pairs) {
        std::string p = "\x2A\x01\x01\x01";
        for (std::size_t i = 0; i < pairs; ++i) p += "\xFF\x01";
        return p + "\xFF";
    };
    EXPECT_EQ(CVebrLink::instance().transmitterOnCommand(), pattern(7));
    EXPECT_EQ(CVebrLink::instance().transmitterOnCommand().size(), 19u);
    EXPECT_EQ(CVebrLink::cqpskInstance().transmitterOnCommand(), pattern(11));
    EXPECT_EQ(CVebrLink::cqpskInstance().transmitterOnCommand().size(), 27u);
}

// Setting the value already held raises no event and queues no reset, so the first step writes the
// ordinary +prot. A real change raises the event flag, and +mrst is the next command written.
TEST_F(Vebr, ASwitchResetsTheModemOnlyWhenItChanges) {
    link.activate();
    link.setAdaptive(false);  // as it is
    link.runStep(&line);
    EXPECT_FALSE(link.takeEventFlag());
    EXPECT_EQ(line.written.front(), text("+prot\r"));
    os::delay(1.1);  // the command stays unanswered
    link.setAdaptive(true);
    link.runStep(&line);
    EXPECT_TRUE(link.takeEventFlag());
    EXPECT_EQ(line.written.back(), text("+mrst\r"));
    EXPECT_EQ(counter("[из]перезагр"), 1);
}

// The command arrives from inside write, before runStep has finished with the first one. Were the
// pending command cleared after the write, the new one would be lost.
TEST_F(Vebr, ACommandQueuedWhileAnotherIsWrittenGoesOutNext) {
    // The service screen queues a command while the task writes the one before.
    class QueueingLine final : public links::ModemLine {
    public:
        explicit QueueingLine(CVebrLink& link) : _link(link) {}
        links::ReadResult read(std::uint8_t*, std::uint32_t, double) override { return links::ReadResult::Timeout; }
        bool write(const std::uint8_t* bytes, std::size_t count) override {
            // The bytes are copied, because the pointer belongs to the caller and the test looks
            // at them after the step.
            written.emplace_back(bytes, bytes + count);
            // The condition limits this to the first write; otherwise the second write would queue
            // the command yet again.
            if (written.size() == 1) _link.queueModemCommand(7);
            return true;
        }
        std::vector<Bytes> written;

    private:
        CVebrLink& _link;
    } queueing(link);
    link.activate();
    link.runStep(&queueing);
    link.runStep(&queueing);
    ASSERT_EQ(queueing.written.size(), 2u);
    EXPECT_EQ(queueing.written[0], text("+prot\r"));
    EXPECT_EQ(queueing.written[1], text("+vswr\r"));
}

// The attempts fall at 7.4 s and 7.6 s after the last line read, on either side of the limit. Both
// fail and are counted as port errors, but the status changes at the second.
TEST_F(Vebr, WritingForSevenAndAHalfSecondsWithoutAnythingReadMeansNoModem) {
    line.add(text("TEST OK\r"));
    ASSERT_EQ(link.readInput(), CVebrLink::kDone);
    link.setLine(nullptr);
    os::delay(7.4);
    link.send(CRTMessage(0x2B, 0, 12, nullptr, 0));  // fails without a channel, but was tried
    EXPECT_NE(link.status(), CRTLink::kNoModem);
    os::delay(0.2);
    link.send(CRTMessage(0x2B, 0, 12, nullptr, 0));
    EXPECT_EQ(link.status(), CRTLink::kNoModem);
    EXPECT_EQ(counter("[из]ош.порт"), 2);
}

TEST_F(Vebr, SixEqualNoiseReadingsAfterFiveMinutesWithoutDataWarnOfAHungModem) {
    logs::get(logs::Vebr).setThreshold(logs::Warn);
    // Feeds the readings straight to the watch and counts its warnings. Each call captures a log
    // of its own, so warnings from earlier calls are not counted again, while the run of readings
    // carries on in the link.
    const auto warnings = [](CVebrLink& l, const std::vector<std::uint32_t>& readings) {
        kelvo::test::LogCapture log;
        for (const auto value : readings) l.checkHang(value);
        int n = 0;
        for (const auto& row : log.lines()) n += row.find("Mlink hang detected") != std::string::npos;
        return n;
    };
    // No data message has come since the program started, more than 300 s ago.
    ASSERT_GT(os::time(), 300.0);
    // Five equal readings are one short of a warning, and the 41 breaks the run and begins a new
    // one.
    EXPECT_EQ(warnings(cqpsk, {40, 40, 40, 40, 40, 41}), 0);
    EXPECT_EQ(warnings(cqpsk, {41, 41, 41, 41}), 0);  // five 41s held now
    EXPECT_EQ(warnings(cqpsk, {41, 41}), 2);          // and it repeats with every equal reading
    // A data message not long ago: the modem works.
    line.add(text("RXP: 28 000\r"));
    // The run of 41s is still unbroken when the next reading comes, so it is the recent data that
    // silences the warning.
    line.add(masterFrame(12, 0xFD, 28));
    ASSERT_EQ(cqpsk.readInput(), CVebrLink::kDone);
    EXPECT_EQ(warnings(cqpsk, {41}), 0);
    // The VEBR instance has no hang watch.
    ScriptedModemLine readings;
    // Seven equal readings would be enough for the other instance to warn, and this link has
    // received no data either.
    for (int i = 0; i < 7; ++i) readings.add(text("RSSI = 41\r"));
    link.setLine(&readings);
    kelvo::test::LogCapture log;
    for (int i = 0; i < 7; ++i) ASSERT_EQ(link.readInput(), CVebrLink::kDone);
    EXPECT_EQ(log.text().find("Mlink hang detected"), std::string::npos);
}

// The receiving end of a data block, on the master, against frames that the rig's partner packs.
class VebrBlockReceiver : public Vebr {
protected:
    void SetUp() override {
        // The base goes first, because it makes the link a slave and would undo the master's
        // address set below.
        Vebr::SetUp();
        link.setNetAddress({{kTrain, 1}, 1});
    }
    // Hands the frame to dispatchFrame directly, with no RXP line and no scripted input. The start
    // byte tells the kind of message: 0x2C a header, 0x2E data, 0x3E the last message.
    int take(std::uint8_t start, std::uint8_t index, const Bytes& payload) {
        const Bytes frame = rig::VebrPartner::blockFrame(kTrain, start, index, payload);
        return link.dispatchFrame(frame.data(), frame.size());
    }
    // Both numbers go low byte first: a size of 20 becomes 14 00 00 00 in hexadecimal, followed by
    // two CRC bytes and the number of messages per block.
    static Bytes header(std::uint32_t size, std::uint16_t crc, std::uint8_t perBlock) {
        return {static_cast<std::uint8_t>(size),
                static_cast<std::uint8_t>(size >> 8),
                static_cast<std::uint8_t>(size >> 16),
                static_cast<std::uint8_t>(size >> 24),
                static_cast<std::uint8_t>(crc),
                static_cast<std::uint8_t>(crc >> 8),
                perBlock};
    }
};

// The refused values lie outside 65536 bytes and 1 to 104 messages, and a refusal leaves no
// reception begun. The accepted header sits exactly on both upper limits.
TEST_F(VebrBlockReceiver, AHeaderBeyondTheLargestBlockOrTheBitmapIsRefused) {
    for (const auto& [size, perBlock] :
         {std::pair<std::uint32_t, int>{70000, 96}, {0xFFFFFFFF, 96}, {100, 0}, {100, 105}}) {
        EXPECT_EQ(take(0x2C, 1, header(size, 0, static_cast<std::uint8_t>(perBlock))), CVebrLink::kRefused)
            << size << " bytes, " << perBlock << " messages";
        EXPECT_FALSE(link.isReceivingBlock());
    }
    EXPECT_EQ(take(0x2C, 1, header(65536, 0, 104)), CVebrLink::kDone);
    EXPECT_EQ(link.receivingBlockKind(), 1);
}

TEST_F(VebrBlockReceiver, AnEmptyBlockIsAcknowledgedAndHandedOn) {
    // The CRC is 0xFFFF because that is the Modbus CRC's starting value, which no byte has
    // changed.
    ASSERT_EQ(take(0x2C, 7, header(0, 0xFFFF, 96)), CVebrLink::kDone);
    EXPECT_EQ(link.blockReceiveState(), CVebrLink::kHeaderAckDue);
    ASSERT_EQ(link.sendBlockFrame(CVebrLink::kHeaderAck), CVebrLink::kDone);
    ASSERT_EQ(take(0x3E, 0, {}), CVebrLink::kDone);
    EXPECT_EQ(link.blockReceiveState(), CVebrLink::kDataAckDue);
    ASSERT_EQ(link.sendBlockFrame(CVebrLink::kDataAck), CVebrLink::kDone);
    EXPECT_EQ(link.blockReceiveState(), CVebrLink::kRecvIdle);
    EXPECT_EQ(counter("[вх]бл.данных"), 1);
    // A block of no bytes must report full progress and not a division of zero by zero.
    EXPECT_DOUBLE_EQ(link.receiveProgress(), 1.0);
    // The acknowledgement: block 0, result 0, as the frame carries it after the whitening.
    ASSERT_EQ(line.written.size(), 2u);
    const Bytes ack = line.written.back();
    EXPECT_EQ(ack[0], 0x2F);
    // Whitening is an exclusive or, so applying the same byte again gives back the plain value.
    EXPECT_EQ(ack[4] ^ CVebrLink::kWhitening[0], 0x00);
}

// The second copy of message 0 is accepted but adds nothing: progress stays at 13 of 20 bytes and
// does not become 26 of 20.
TEST_F(VebrBlockReceiver, MessagesFillTheDataOnceEvenWhenRepeated) {
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    const std::uint16_t crc = rig::modbusCrc(data.data(), data.size());
    ASSERT_EQ(take(0x2C, 3, header(20, crc, 96)), CVebrLink::kDone);
    link.sendBlockFrame(CVebrLink::kHeaderAck);
    ASSERT_EQ(take(0x2E, 0, Bytes(data.begin(), data.begin() + 13)), CVebrLink::kDone);
    ASSERT_EQ(take(0x2E, 0, Bytes(data.begin(), data.begin() + 13)), CVebrLink::kDone);
    EXPECT_DOUBLE_EQ(link.receiveProgress(), 13.0 / 20.0);
    // Message 5 of block 1 does not belong to this block, which is not complete.
    EXPECT_EQ(take(0x2E, 0x85, Bytes(13, 0)), CVebrLink::kRefused);
    // The refused message does more than go unused: it ends the whole reception.
    EXPECT_FALSE(link.isReceivingBlock());
}

// The index byte holds the block in its top bit and the message below it, so 0x83 is message 3 of
// block 1. The answer is built the same way, with the result in the low bits.
TEST_F(VebrBlockReceiver, ALastMessageLongAfterTheLastReceptionIsAnsweredWithResultFive) {
    ASSERT_EQ(take(0x3E, 0x83, Bytes(13, 0)), CVebrLink::kRefused);  // nothing is being received
    EXPECT_EQ(link.blockReceiveState(), CVebrLink::kRepeatedAckDue);
    ASSERT_EQ(link.sendBlockFrame(CVebrLink::kRepeatedAck), CVebrLink::kDone);
    EXPECT_EQ(link.blockReceiveState(), CVebrLink::kRecvIdle);
    const Bytes ack = line.written.back();
    EXPECT_EQ(ack[4] ^ CVebrLink::kWhitening[0], 0x85);  // block 1, result 5
    // Whitening starts at byte 4 of the frame, so byte i pairs with entry i - 4. The thirteen
    // bytes after the result are all 0xFF once it is removed.
    for (std::size_t i = 5; i < 18; ++i) EXPECT_EQ(ack[i] ^ CVebrLink::kWhitening[i - 4], 0xFF) << i;
}

TEST_F(VebrBlockReceiver, TheWorkModeBeginningStopsBothDirectionsAndDropsAQueuedBlock) {
    logs::get(logs::Vebr).setThreshold(logs::Warn);
    kelvo::test::LogCapture log;
    ASSERT_EQ(take(0x2C, 1, header(100, 0, 96)), CVebrLink::kDone);
    const std::uint8_t block[] = {1, 2, 3};
    // Queued before the reset and not yet begun, so that the reset has both a reception to stop
    // and a waiting block to drop.
    link.sendDataBlock(2, block, sizeof block);
    link.reset({});
    EXPECT_FALSE(link.isReceivingBlock());
    EXPECT_NE(log.text().find("Stopping receiving (syncro evt)"), std::string::npos);
    rt::CRTConnection::instance().forceWorkMode();
    // The connection is in work mode by now, so a block that had survived the reset would begin
    // here.
    link.superviseBlocks();
    EXPECT_FALSE(link.isSendingBlock());
    // Outside the work mode a transfer does not even begin.
    link.sendDataBlock(2, block, sizeof block);
    rt::CRTConnection::instance().forceSyncroMode(true);
    link.superviseBlocks();
    EXPECT_FALSE(link.isSendingBlock());
    EXPECT_NE(log.text().find("Stopping transmission (syncro mode)"), std::string::npos);
}

}  // namespace
