// The VEBR link's task against the rig's modem on a serial pair, on simulated time: the set-up dialogue after an
// activation and after the modem restarted, the frames that follow it, the measurements between messages, and
// data blocks to the partner locomotive, also over an air that loses frames.
#include <algorithm>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/time/clock.h"
#include "kernel/util/cp1251.h"
#include "links/transports/link_tuning.h"
#include "links/vebr/modem_lines.h"
#include "links/vebr/vebr_link.h"
#include "platform/simulation.h"
#include "rig/rt_peer.h"
#include "rig/vebr_modem.h"
#include "rt/connection/connection.h"
#include "support/fixture.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(VebrSlaveBlocks);
KELVO_TEST_IN_OWN_PROCESS(VebrCycle);
KELVO_TEST_IN_OWN_PROCESS(VebrBlocks);

namespace {

using Bytes = std::vector<std::uint8_t>;
using Heard = rig::VebrModem::Heard;

constexpr int kComputerPort = 31, kModemPort = 32;

class VebrCycle : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        platform::sim::connectPorts(kComputerPort, kModemPort);
        links::tuning().vebrPeriod = 0;
    }
    /// The link as the master of train `address`, on its modem, activated.
    void begin(CVebrLink& l, std::uint16_t address = 0) {
        link = &l;
        modem = std::make_unique<rig::VebrModem>(kModemPort, l.isCqpsk());
        modem->start();
        os::delay(0.05);  // the modem opens its port
        line = std::make_unique<kelvo::test::SerialModemLine>(kComputerPort);
        l.setNetAddress({{address, 1}, 1});
        l.activate();
    }
    void runFor(double seconds) {
        const double until = os::time() + seconds;
        while (os::time() < until) link->runStep(line.get());
    }
    template <class Done>
    bool runUntil(double seconds, Done done) {
        const double until = os::time() + seconds;
        while (os::time() < until && !done()) link->runStep(line.get());
        return done();
    }
    std::vector<std::string> commandTexts() const {
        std::vector<std::string> texts;
        for (const auto& h : modem->commands()) texts.push_back(h.text());
        return texts;
    }
    double firstCommandTime(const std::string& text) const {
        for (const auto& h : modem->commands())
            if (h.text() == text) return h.time;
        return -1.0;
    }

    CVebrLink* link = nullptr;
    std::unique_ptr<rig::VebrModem> modem;
    std::unique_ptr<kelvo::test::SerialModemLine> line;
};

TEST_F(VebrCycle, AfterActivationTheModemIsSetUpBeforeAnyFrameGoesOut) {
    begin(CVebrLink::instance());
    runFor(3.0);
    const auto commands = commandTexts();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], "+prot");
    EXPECT_EQ(commands[1], "+ch08");
    const auto frames = modem->frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_GT(frames.front().time, firstCommandTime("+ch08"));
    for (const auto& f : frames) {
        EXPECT_EQ(f.bytes.size(), 20u);
        EXPECT_EQ(f.bytes[0], 0x2B);
    }
}

TEST_F(VebrCycle, TheChannelFollowsTheAddress) {
    for (const auto& [address, command] :
         {std::pair<std::uint16_t, const char*>{1, "+ch05"}, {2, "+ch07"}, {3, "+ch06"}}) {
        CVebrLink::instance().setNetAddress({{address, 1}, 1});
        EXPECT_EQ(CVebrLink::channelCommand(address), command);
    }
    begin(CVebrLink::instance(), 6);
    runFor(1.0);
    EXPECT_EQ(commandTexts().at(1), "+ch07");
}

TEST_F(VebrCycle, TheCqpskModemIsPutIntoItsModeAndCarriesWideFrames) {
    begin(CVebrLink::cqpskInstance());
    runFor(3.0);
    const auto commands = commandTexts();
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], "+prxt");
    EXPECT_EQ(commands[1], "+cpmh");
    EXPECT_EQ(commands[2], "+ch08");
    const auto frames = modem->frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_GT(frames.front().time, firstCommandTime("+ch08"));
    for (const auto& f : frames) EXPECT_EQ(f.bytes.size(), 28u);
}

TEST_F(VebrCycle, AnUnansweredCommandIsRepeatedEverySecondAndNothingElseGoesOut) {
    begin(CVebrLink::instance());
    modem->setAnswering(false);
    runFor(5.0);
    const auto commands = modem->commands();
    ASSERT_GE(commands.size(), 4u);
    for (std::size_t i = 1; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].text(), "+prot");
        EXPECT_GT(commands[i].time - commands[i - 1].time, 1.0);
        EXPECT_LT(commands[i].time - commands[i - 1].time, 1.3);
    }
    EXPECT_TRUE(modem->frames().empty());
}

TEST_F(VebrCycle, AModemThatRestartsOnItsOwnIsSetUpAgain) {
    begin(CVebrLink::instance());
    runFor(3.0);
    const std::size_t before = modem->commands().size();
    modem->sendRaw({'M', 'D', 'M', ' ', 'R', 'S', 'T', '\r'});
    const double restart = os::time();
    runFor(2.0);
    const auto commands = modem->commands();
    ASSERT_GE(commands.size(), before + 2);
    EXPECT_EQ(commands[before].text(), "+prot");
    EXPECT_EQ(commands[before + 1].text(), "+ch08");
    // Frames wait for the channel again.
    for (const auto& f : modem->frames())
        EXPECT_FALSE(f.time > restart && f.time < commands[before + 1].time) << "frame at " << f.time;
}

TEST_F(VebrCycle, OffItsChannelTheLinkWritesNothingAndTheNextActivationSetsTheModemUpAfresh) {
    begin(CVebrLink::instance());
    runFor(3.0);
    link->deactivate();
    runFor(0.5);  // the pass under way ends
    const std::size_t before = modem->heard().size();
    runFor(6.0);
    EXPECT_EQ(modem->heard().size(), before);
    link->activate();
    runFor(1.0);
    const auto heard = modem->heard();
    ASSERT_GE(heard.size(), before + 2);
    EXPECT_EQ(heard[before].text(), "+prot");
    EXPECT_EQ(heard[before + 1].text(), "+ch08");
}

TEST_F(VebrCycle, WithTheVebrSwitchOffMessagesGoOutWithoutAnySetUp) {
    links::tuning().vebrOn = false;
    begin(CVebrLink::instance());
    const double activated = os::time();
    runFor(3.0);
    // The measurements still run; the set-up does not.
    for (const auto& command : commandTexts()) {
        EXPECT_NE(command, "+prot");
        EXPECT_FALSE(command.starts_with("+ch")) << command;
    }
    const auto frames = modem->frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_LT(frames.front().time - activated, 0.5);
}

TEST_F(VebrCycle, WithoutTheProtocolOnlyTheChannelIsSetAndInCqpskTheModeBeforeIt) {
    for (CVebrLink* l : {&CVebrLink::instance(), &CVebrLink::cqpskInstance()}) {
        l->setProt(false);  // a change: the modem is reset first
        begin(*l);
        runFor(2.0);
        auto commands = commandTexts();
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.front(), "+mrst");
        commands.erase(commands.begin());
        const std::vector<std::string> expected =
            l->isCqpsk() ? std::vector<std::string>{"+cpmh", "+ch08"} : std::vector<std::string>{"+ch08"};
        EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + expected.size()), expected);
        l->deactivate();
        modem.reset();
    }
}

TEST_F(VebrCycle, MeasurementsComeAtLeastElevenSecondsApartAndAQuietModemIsTested) {
    begin(CVebrLink::instance());
    modem->setVswrReply("SWR=1.5");
    runFor(80.0);
    std::vector<double> vswr, rssi;
    for (const auto& h : modem->commands()) {
        if (h.text() == "+vswr") vswr.push_back(h.time);
        if (h.text() == "+rssi") rssi.push_back(h.time);
    }
    ASSERT_GE(vswr.size(), 2u);
    ASSERT_GE(rssi.size(), 1u);
    EXPECT_GT(rssi[0] - vswr[0], 11.0);
    // "+rssi", "+test", "+vswr": a full cycle takes more than 33 s.
    EXPECT_GT(vswr[1] - vswr[0], 33.0);
    EXPECT_DOUBLE_EQ(link->vswr(), 1.5);
    EXPECT_EQ(link->noiseLevel(), 95);

    // Every gap of more than 5 s without a reply ends with a keep-alive test.
    const auto commands = modem->commands();
    for (std::size_t i = 1; i < commands.size(); ++i)
        EXPECT_LT(commands[i].time - commands[i - 1].time, 6.5) << "after " << commands[i - 1].text();
}

/// The intervals between the frames that a master without a partner sends over 30 s, the first one aside (it follows
/// the set-up), and their mean.
struct SendIntervals {
    std::vector<double> each;
    double mean = 0.0;
};

SendIntervals sendIntervals(const std::vector<Heard>& frames) {
    SendIntervals intervals;
    for (std::size_t i = 2; i < frames.size(); ++i) intervals.each.push_back(frames[i].time - frames[i - 1].time);
    if (frames.size() > 2)
        intervals.mean = (frames.back().time - frames[1].time) / static_cast<double>(frames.size() - 2);
    return intervals;
}

TEST_F(VebrCycle, WithoutThePartnerTheMasterSendsOnceAPeriodPlusItsJitter) {
    begin(CVebrLink::instance());
    runFor(30.0);
    const auto frames = modem->frames();
    ASSERT_GE(frames.size(), 20u);
    // The jitter lies between -0.05 and 0.15 s; a pass that writes a modem command, and the pass itself, may add
    // up to a quarter second more.
    const auto intervals = sendIntervals(frames);
    for (std::size_t i = 0; i < intervals.each.size(); ++i) {
        EXPECT_GT(intervals.each[i], 0.95) << i;
        EXPECT_LT(intervals.each[i], 1.4) << i;
    }
    EXPECT_GT(intervals.mean, 1.0);
    EXPECT_LT(intervals.mean, 1.2);
}

// At the slowest CQPSK rate the period is 1.5 s; at the others it stays 1 s.
TEST_F(VebrCycle, AtTheSlowestCqpskRateTheMasterSendsEveryOneAndAHalfSeconds) {
    for (const auto& [command, reply, period] : {std::tuple{"+cpml", "CPML OK", 1.5}, {"+cpmm", "CPMM OK", 1.0}}) {
        CVebrLink::cqpskInstance().setMode(command, reply);
        ASSERT_DOUBLE_EQ(CVebrLink::cqpskInstance().period(), period) << command;
    }
    CVebrLink::cqpskInstance().setMode("+cpml", "CPML OK");
    begin(CVebrLink::cqpskInstance());
    runFor(30.0);
    EXPECT_EQ(commandTexts().at(1), "+cpml");
    const auto frames = modem->frames();
    ASSERT_GE(frames.size(), 15u);
    // The jitter as above; at this rate a frame keeps 0.5 s from the own last write, so a measurement command
    // written just before the frame is due holds it back by up to that much.
    const auto intervals = sendIntervals(frames);
    for (std::size_t i = 0; i < intervals.each.size(); ++i) {
        EXPECT_GT(intervals.each[i], 1.45) << i;
        EXPECT_LT(intervals.each[i], 1.5 + 0.15 + 0.5 + 0.05) << i;
    }
    EXPECT_GT(intervals.mean, 1.5);
    EXPECT_LT(intervals.mean, 1.7);
}

TEST_F(VebrCycle, InAdaptiveModeTheModemIsNumberedAndASilentPartnerPolledEveryPeriodAndTwoSeconds) {
    CVebrLink::instance().setAdaptive(true);
    begin(CVebrLink::instance(), 1234);
    runFor(20.0);
    const auto commands = commandTexts();
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[0], "+mrst");  // the switch changed
    EXPECT_EQ(commands[1], "+prot");
    EXPECT_EQ(commands[2], "+numm1234123420");
    const auto frames = modem->frames();
    ASSERT_GE(frames.size(), 3u);
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i].time - frames[i - 1].time, 3.0) << i;
}

TEST_F(VebrCycle, ASlaveAnswersEachMessageOfTheMasterOnce) {
    begin(CVebrLink::instance(), 7);
    link->setNetAddress({{7, 2}, 0});
    runFor(2.0);  // the set-up
    const std::size_t before = modem->frames().size();
    // The master's syncro message every second, from kind 1 to every locomotive.
    std::vector<double> sent;
    for (int i = 0; i < 10; ++i) {
        Bytes frame = {0x2B, 0x0C, 0x07, 0x00, 0x1F, 0xFD};
        frame.resize(18, 0);
        const std::uint16_t crc = rig::modbusCrc(frame.data(), frame.size());
        frame.push_back(static_cast<std::uint8_t>(crc));
        frame.push_back(static_cast<std::uint8_t>(crc >> 8));
        modem->deliver(frame);
        sent.push_back(os::time());
        runFor(1.0);
    }
    const auto frames = modem->frames();
    ASSERT_EQ(frames.size() - before, sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const double delay = frames[before + i].time - sent[i];
        EXPECT_GT(delay, 0.0) << i;
        EXPECT_LT(delay, 0.7) << i;
    }
}

// Data blocks from the master to the partner behind the modem, in the work mode.
class VebrBlocks : public VebrCycle {
protected:
    void SetUp() override {
        VebrCycle::SetUp();
        begin(CVebrLink::instance(), kTrain);
        partner = std::make_unique<rig::VebrPartner>(*modem, kTrain);
        rt::CRTConnection::instance().forceWorkMode();
        ASSERT_TRUE(link->supportsDataBlocks());
        runFor(3.0);  // the set-up
    }
    static Bytes data(std::size_t size) {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
        return bytes;
    }
    bool transfer(const Bytes& bytes, double seconds) {
        link->sendDataBlock(5, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        runFor(0.1);
        return runUntil(seconds, [&] { return !link->isSendingBlock(); });
    }
    /// The data messages of the transfer as the partner read them: start character and index byte.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> dataMessages() const {
        std::vector<std::pair<std::uint8_t, std::uint8_t>> messages;
        for (const auto& f : partner->blockFrames())
            if (f[0] == 0x2E || f[0] == 0x3E) messages.emplace_back(f[0], f[4]);
        return messages;
    }

    static constexpr std::uint16_t kTrain = 0x0102;
    std::unique_ptr<rig::VebrPartner> partner;
};

TEST_F(VebrBlocks, ThirteenBytesTravelAsOneLastMessage) {
    const Bytes bytes = data(13);
    ASSERT_TRUE(transfer(bytes, 30.0));
    ASSERT_EQ(partner->blocks().size(), 1u);
    EXPECT_EQ(partner->blocks()[0].data, bytes);
    EXPECT_EQ(partner->blocks()[0].kind, 5);
    EXPECT_EQ(dataMessages(), (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0x3E, 0x00}}));
}

TEST_F(VebrBlocks, BeyondNinetySixMessagesTheNextBlockHasTheOtherNumber) {
    const Bytes bytes = data(1249);
    ASSERT_TRUE(transfer(bytes, 120.0));
    ASSERT_EQ(partner->blocks().size(), 1u);
    EXPECT_EQ(partner->blocks()[0].data, bytes);
    const auto messages = dataMessages();
    ASSERT_EQ(messages.size(), 97u);
    for (std::uint8_t i = 0; i < 95; ++i) EXPECT_EQ(messages[i], std::make_pair(std::uint8_t{0x2E}, i));
    EXPECT_EQ(messages[95], std::make_pair(std::uint8_t{0x3E}, std::uint8_t{95}));
    EXPECT_EQ(messages[96], std::make_pair(std::uint8_t{0x3E}, std::uint8_t{0x80}));
}

TEST_F(VebrBlocks, UnderFramesLostBothWaysTheDataArriveOnceAndWhole) {
    modem->setLoss(20);
    const Bytes bytes = data(5000);
    ASSERT_TRUE(transfer(bytes, 900.0));
    ASSERT_EQ(partner->blocks().size(), 1u);
    EXPECT_EQ(partner->blocks()[0].data, bytes);
    EXPECT_EQ(partner->blocks()[0].headerCrc, rig::modbusCrc(bytes.data(), bytes.size()));
}

TEST_F(VebrBlocks, ALostFinalAcknowledgementIsAnsweredAgain) {
    logs::get(logs::Vebr).setThreshold(logs::Info);
    kelvo::test::LogCapture log;
    partner->loseNextFinalAck();
    ASSERT_TRUE(transfer(data(30), 60.0));
    EXPECT_EQ(partner->blocks().size(), 1u);
    EXPECT_GE(partner->repeatedAcks(), 1);
    EXPECT_NE(log.text().find("All data received on remote"), std::string::npos);
}

TEST_F(VebrBlocks, AnEmptyBlockIsDelivered) {
    ASSERT_TRUE(transfer({}, 30.0));
    ASSERT_EQ(partner->blocks().size(), 1u);
    EXPECT_TRUE(partner->blocks()[0].data.empty());
}

// A data block from the partner master to this slave, in the work mode.
class VebrSlaveBlocks : public VebrCycle {
protected:
    void SetUp() override {
        VebrCycle::SetUp();
        begin(CVebrLink::instance(), kTrain);
        link->setNetAddress({{kTrain, 2}, 0});
        master = std::make_unique<rig::VebrMasterPeer>(*modem, kTrain);
        rt::CRTConnection::instance().forceWorkMode();
        runFor(3.0);  // the set-up
        master->start();
    }
    void TearDown() override {
        master.reset();
        VebrCycle::TearDown();
    }
    int delivered() const { return link->counters().get("[вх]бл.данных"_cp); }

    static constexpr std::uint16_t kTrain = 0x0203;
    std::unique_ptr<rig::VebrMasterPeer> master;
};

TEST_F(VebrSlaveBlocks, TheSlaveAcknowledgesEachBlockAndHandsTheWholeDataOn) {
    Bytes bytes(2000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    master->sendBlock(4, bytes);
    ASSERT_TRUE(runUntil(300.0, [&] { return master->isDone(); }));
    EXPECT_EQ(delivered(), 1);
    EXPECT_DOUBLE_EQ(link->receiveProgress(), 1.0);
    EXPECT_FALSE(link->isReceivingBlock());
    // Block 0 and block 1, each complete at its first acknowledgement.
    EXPECT_EQ(master->ackResults(), (std::vector<int>{0, 0}));
}

TEST_F(VebrSlaveBlocks, UnderFramesLostBothWaysTheBlockStillArrivesOnce) {
    modem->setLoss(20);
    Bytes bytes(3000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
    master->sendBlock(4, bytes);
    ASSERT_TRUE(runUntil(1200.0, [&] { return master->isDone(); }));
    runFor(5.0);
    EXPECT_EQ(delivered(), 1);
}

}  // namespace
