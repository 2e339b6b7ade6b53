// The null-modem link's task and the connection against the rig's slave on a serial pair, on simulated time: the
// handshake, the counted frames once a second with one answer each, and the status when the slave falls silent.
#include <string>

#include <gtest/gtest.h>

#include "facades/controller.h"
#include "facades/rt.h"
#include "kernel/log_capture.h"
#include "kernel/logs/log_stream.h"
#include "kernel/settings/ini_file.h"
#include "kernel/time/clock.h"
#include "links/transports/link_tuning.h"
#include "links/transports/null_modem_link.h"
#include "platform/simulation.h"
#include "rig/rt_peer.h"
#include "rt/communicators/communicator.h"
#include "rt/connection/connection.h"
#include "rt/role.h"
#include "support/fixture.h"
#include "support/own_process.h"

// What earlier tests of the process leave in the subsystem's singletons changes its tests: a process of its own.
KELVO_TEST_IN_OWN_PROCESS(NullModemCycle);

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kComputerPort = 41, kPeerPort = 42;

/// A communicator that sends twelve zero bytes and counts what it is given.
class Sending final : public rt::CRTCommunicator {
public:
    void applyNetAddress() override {}
    int linkHealth() override { return 100; }
    int neededLinkHealth() override { return 0; }
    int exchangeRate() override { return 100; }
    void processReceived() override {}
    void getMsgToSend(int, Bytes& bytes, std::uint8_t) override {
        if (buildTime > 0.0) os::delay(buildTime);
        bytes.assign(12, 0);
    }
    /// Handled at once, as the slave's communicator does: the link may answer.
    void storeMsgReceived(const Bytes&, int channel) override {
        ++stored;
        channelLink(channel).markReplyReady();
    }
    int sendCommandCount() override { return 1; }
    int recvCommandCount() override { return 1; }

    int stored = 0;
    double buildTime = 0.0;  ///< s that building a message takes
};

class NullModemCycle : public kelvo::test::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        logs::get(logs::Rt).setThreshold(logs::Info);
        platform::sim::connectPorts(kComputerPort, kPeerPort);
        kernel::mainSettings().setInt("RT", "PrimaryChannelCOMType", 0);
        kernel::mainSettings().setInt("RT", "PrimaryChannelCOM", kComputerPort);
        controller::readSettings();
        links::tuning().nullModemPeriod = 0;
    }
    /// This locomotive as the master (kind 1) or the slave (kind 2) of train 0, its link on channel 1.
    void begin(bool master) {
        if (master)
            rt::setMaster();
        else
            rt::setSlave();
        rt::setCommunicator(&communicator);
        link.setNetAddress({{0, std::uint8_t(master ? 1 : 2)}, std::uint8_t(master ? 1 : 0)});
        communicator.setChannelLink(link, 1);
        link.start();
        rt::CRTConnection::instance().start();
    }
    void TearDown() override {
        link.stop();
        rt::CRTConnection::instance().shutdown();
        rt::setCommunicator(nullptr);
        rt::setOff();
        Fixture::TearDown();
    }

    kelvo::test::LogCapture log;
    Sending communicator;
    CNullModemLink& link = CNullModemLink::instance(1);
};

TEST_F(NullModemCycle, TheMasterConfirmsItsSlaveThenCountsOncePerSecondWithOneAnswerEach) {
    rig::NullModemPeer slave(kPeerPort, rig::NullModemPeer::Role::Slave, rig::LocoId{5, 0, 2, 1}, 0);
    slave.start();
    begin(true);
    os::delay(12.0);

    const std::string text = log.text();
    const auto confirmed = text.find("Syncro msg confirmed by ");
    const auto working = text.find("Work mode on master");
    ASSERT_NE(confirmed, std::string::npos) << text;
    ASSERT_NE(working, std::string::npos) << text;
    EXPECT_LT(confirmed, working);
    EXPECT_EQ(text.find("exec time too large"), std::string::npos) << "every message was built at once";

    // Syncro frames while the slave is sought, then counted frames from 0; each of them 21 bytes.
    const auto frames = slave.heard();
    double lastSyncro = -1.0;
    std::vector<double> counted;
    for (const auto& frame : frames) {
        ASSERT_TRUE(frame.crcGood);
        ASSERT_EQ(frame.frame.size(), 21u);
        EXPECT_EQ(Bytes(frame.frame.begin(), frame.frame.begin() + 3), (Bytes{0x9B, 0x00, 0x15}));
        if (frame.counter() == 0xFD) {
            EXPECT_TRUE(counted.empty()) << "a syncro frame after the counted ones";
            lastSyncro = frame.time;
        } else {
            EXPECT_EQ(frame.counter(), counted.size());
            counted.push_back(frame.time);
        }
    }
    ASSERT_GE(counted.size(), 3u);
    EXPECT_GE(counted.front() - lastSyncro, 1.0) << "a period after the last syncro frame at least";
    // Answered, the master sends at the first pass of its cycle past the period; a pass that hears nothing ends
    // with the read time-out (0.1 s and 2 ms for the byte) and the idle pause (10 ms).
    constexpr double kPass = 0.1 + 0.002 + 0.01 + 0.005;  // s, with a little for the clock
    for (std::size_t i = 1; i < counted.size(); ++i) {
        EXPECT_GT(counted[i] - counted[i - 1], 1.0) << "counted frame " << i;
        EXPECT_LT(counted[i] - counted[i - 1], 1.0 + kPass) << "counted frame " << i;
    }
    // Every counted frame but perhaps the last is answered and handed to the communicator.
    EXPECT_GE(communicator.stored, static_cast<int>(counted.size()) - 1);
    EXPECT_LE(communicator.stored, static_cast<int>(counted.size()));
    EXPECT_EQ(link.status(), CRTLink::kConnected);

    // A silent slave: the line is lost 1.2 s (the period and 0.2 s) after the last frame heard.
    slave.mute();
    double lostAt = 0.0;
    while (os::timeSince(link.lastDataReceiveTime()) < 3.0 && lostAt == 0.0) {
        os::delay(0.01);
        if (link.status() == CRTLink::kConnectionLost) lostAt = os::time();
    }
    ASSERT_NE(lostAt, 0.0);
    EXPECT_GE(lostAt - link.lastDataReceiveTime(), 1.2);
    EXPECT_LT(lostAt - link.lastDataReceiveTime(), 1.2 + 0.02);
}

TEST_F(NullModemCycle, AWorkModeMessageBuiltInMoreThanATenthOfASecondIsLogged) {
    rig::NullModemPeer slave(kPeerPort, rig::NullModemPeer::Role::Slave, rig::LocoId{5, 0, 2, 1}, 0);
    slave.start();
    communicator.buildTime = 0.15;
    begin(true);
    os::delay(12.0);
    const std::string text = log.text();
    ASSERT_NE(text.find("Work mode on master"), std::string::npos) << text;
    EXPECT_NE(text.find("rt::retrieveMsgToSend exec time too large: 150ms\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("rt::retrieveSyncroMsgToSend exec time too large"), std::string::npos)
        << "the syncro messages do not come from the communicator";
}

TEST_F(NullModemCycle, TheSlaveRefusesCountedFramesUntilTheMasterWasHeardForMoreThanOneAndAHalfSeconds) {
    rig::NullModemPeer master(kPeerPort, rig::NullModemPeer::Role::Master, rig::LocoId{5, 0, 1, 1}, 0);
    master.setSwitchDelay(1.0);  // too soon for the slave
    master.start();
    begin(false);
    os::delay(8.0);

    const std::string text = log.text();
    const auto refused = text.find("Nonsyncro msg in syncro mode");
    const auto working = text.find("Work mode on slave");
    ASSERT_NE(refused, std::string::npos) << text;
    ASSERT_NE(working, std::string::npos) << text;
    EXPECT_LT(refused, working);
    EXPECT_TRUE(rt::CRTConnection::instance().isWorkMode());
    EXPECT_EQ(text.find("Sending response before received msg handled"), std::string::npos)
        << "each counted frame is answered once it is handled";

    // The slave counts its own answers from 0, one for each counted frame of the master.
    std::vector<std::uint8_t> counters;
    for (const auto& frame : master.heard())
        if (frame.counter() != 0xFD) counters.push_back(frame.counter());
    ASSERT_GE(counters.size(), 3u);
    for (std::size_t i = 0; i < counters.size(); ++i) EXPECT_EQ(counters[i], i);
    EXPECT_EQ(communicator.stored, static_cast<int>(counters.size()));
}

}  // namespace
